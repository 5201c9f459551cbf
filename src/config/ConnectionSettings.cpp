#include "config/ConnectionSettings.h"

#include "config/Crypt.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

const int DefaultTransferTimeout = 30;

TAddressLister addressLister = &QNetworkInterface::allAddresses;

void RemoveFirst(QString &text, const QString &what)
{
    const int at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.remove(at, what.size());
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
    s.Https = reg.ReadString("bs2-api-protocol") != "http";

    s.IP = reg.ReadString("bs2-api-ip");
    if (s.IP.isEmpty()) {
        const QString url = reg.ReadString("bs2-api-url");
        if (!url.isEmpty()) {
            const TLegacyUrl legacy = TLegacyUrl::Parse(url);
            s.IP = legacy.IP;
            if (legacy.Port)
                reg.WriteString("bs2-api-port", *legacy.Port);
        }
    }
    if (s.IP.isEmpty())
        s.IP = IPLocal();

    s.Port = reg.ReadString("bs2-api-port");
    if (s.Port.isEmpty())
        s.Port = DefaultPort(s.Https);
    s.TAPort = reg.ReadString("bs2-api-ta-port");
    if (s.TAPort.isEmpty())
        s.TAPort = DefaultTAPort(s.Https);

    s.UserId = reg.ReadString("bs2-userid");
    const QString scrambled = reg.ReadString("bs2-password");
    if (!scrambled.isEmpty())
        s.Password = TCrypt::DecodePWDEx(scrambled, TCrypt::PasswordSecurityString());
    s.CAFile = reg.ReadString("bs2-api-ca-file");
    return s;
}

void TConnectionSettings::Save(TAPIRegistry &reg) const
{
    reg.WriteString("bs2-api-protocol", Protocol());
    reg.WriteString("bs2-api-ip", IP);
    reg.WriteString("bs2-api-port", Port);
    reg.WriteString("bs2-api-url", ApiUrl());
    reg.WriteString("bs2-api-ta-port", TAPort);
    reg.WriteString("bs2-api-ta-url", TAUrl());
    reg.WriteString("bs2-userid", UserId);
    reg.WriteString("bs2-password", TCrypt::EncodePWDEx(Password, TCrypt::PasswordSecurityString(), 0, 5));
    reg.WriteString("bs2-api-ca-file", CAFile);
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
    try {
        const int seconds = reg.ReadInteger("bs2-api-timeout");
        return seconds > 0 ? seconds : DefaultTransferTimeout;
    } catch (const Exception &) {
        return DefaultTransferTimeout; // missing or not an integer
    }
}
