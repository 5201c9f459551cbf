/*
 * Loads the server connection from the settings store, fills gaps with defaults and writes it
 * back. Load prefers the stored address, then the host cut out of an old URL, then this computer's
 * own address; the protocol is settled first because the default ports hang on it. Save stores the
 * connection values together with the two URLs built from them. The address source is one variable
 * shared by the whole program, so a replacement counts only for calls made after it is set.
 */
#include "config/ConnectionSettings.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/SettingNames.h"
#include "config/Crypt.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

TAddressLister addressLister = &QNetworkInterface::allAddresses;

// Cuts the text wherever it first occurs, not just at the start, in any letter case; without a
// match the text stays as it is.
void RemoveFirst(QString &text, const QString &what)
{
    const int at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.remove(at, what.size());
}

// A count of seconds from the settings; its default when missing, not an integer or not positive.
int PositiveSecondsSetting(TAPIRegistry &reg, const TSettingKey &key)
{
    // The default is kept as text, so it is converted here; toInt gives 0 for text that is no
    // integer.
    const int fallback = QByteArray(key.Default).toInt();
    try {
        const int seconds = reg.ReadInteger(key.Name);
        return seconds > 0 ? seconds : fallback;
    } catch (const Exception &) {
        return fallback;
    }
}

} // namespace

TLegacyUrl TLegacyUrl::Parse(const QString &url)
{
    QString rest = url;
    RemoveFirst(rest, "https:");
    RemoveFirst(rest, "http:");
    // Only the authority counts: dropping the path keeps an "api" inside a host name intact.
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    const int pathStart = rest.indexOf('/');
    if (pathStart >= 0)
        rest.truncate(pathStart);

    TLegacyUrl result;
    const int colon = rest.indexOf(':');
    if (colon < 0) {
        result.IP = rest;
    } else {
        result.IP = rest.left(colon);
        result.Port = rest.mid(colon + 1);
    }
    return result;
}

TConnectionSettings TConnectionSettings::Load(TAPIRegistry &reg)
{
    TConnectionSettings s;
    const QString protocol = reg.ReadString(Setting::ApiProtocol.Name);
    // Just the exact lower-case "http" turns TLS off; any other stored value, a misspelt one
    // included, means https.
    s.Https = (protocol.isEmpty() ? QString::fromLatin1(Setting::ApiProtocol.Default) : protocol) != "http";

    s.IP = reg.ReadString(Setting::ApiIp.Name);
    if (s.IP.isEmpty()) {
        const QString url = reg.ReadString(Setting::ApiUrl.Name);
        if (!url.isEmpty()) {
            const TLegacyUrl legacy = TLegacyUrl::Parse(url);
            s.IP = legacy.IP;
            // Has to come before ApiPort is read below, so that this Load already returns the
            // migrated port.
            if (legacy.Port)
                reg.WriteString(Setting::ApiPort.Name, *legacy.Port);
        }
    }
    // Also covers an old URL without a host.
    if (s.IP.isEmpty())
        s.IP = IPLocal();

    s.Port = reg.ReadString(Setting::ApiPort.Name);
    if (s.Port.isEmpty())
        s.Port = DefaultPort(s.Https);
    s.TAPort = reg.ReadString(Setting::ApiTaPort.Name);
    if (s.TAPort.isEmpty())
        s.TAPort = DefaultTAPort(s.Https);

    s.UserId = reg.ReadString(Setting::UserId.Name);
    const QString scrambled = reg.ReadString(Setting::Password.Name);
    if (!scrambled.isEmpty())
        s.Password = TCrypt::DecodeStoredPassword(scrambled, TCrypt::PasswordSecurityString());
    s.CAFile = reg.ReadString(Setting::ApiCaFile.Name);
    return s;
}

void TConnectionSettings::Save(TAPIRegistry &reg) const
{
    // Whatever can fail comes before the one write, so a failure leaves the old connection whole.
    const QString scrambled = TCrypt::EncodeStoredPassword(Password, TCrypt::PasswordSecurityString());
    reg.WriteStrings({
        {Setting::ApiProtocol.Name, Protocol()},
        {Setting::ApiIp.Name, IP},
        {Setting::ApiPort.Name, Port},
        {Setting::ApiUrl.Name, ApiUrl()},
        {Setting::ApiTaPort.Name, TAPort},
        {Setting::ApiTaUrl.Name, TAUrl()},
        {Setting::UserId.Name, UserId},
        {Setting::Password.Name, scrambled},
        {Setting::ApiCaFile.Name, CAFile},
    });
}

QString TConnectionSettings::ApiUrl() const
{
    return Protocol() + "://" + IP + ":" + Port + "/api/";
}

QString TConnectionSettings::TAUrl() const
{
    return Protocol() + "://" + IP + ":" + TAPort + "/tna/";
}

void SetAddressLister(TAddressLister lister)
{
    addressLister = lister;
}

QString IPLocal()
{
    const QList<QHostAddress> addresses = addressLister();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return "127.0.0.1";
}

int TransferTimeoutSetting(TAPIRegistry &reg)
{
    return PositiveSecondsSetting(reg, Setting::ApiTimeout);
}

int RequestTimeLimitSetting(TAPIRegistry &reg)
{
    return PositiveSecondsSetting(reg, Setting::ApiRequestLimit);
}
