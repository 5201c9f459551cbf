#pragma once

#include <QString>
#include <optional>

class TAPIRegistry;

// Address and port recovered from the single URL setting of old installations.
struct TLegacyUrl
{
    QString IP;
    std::optional<QString> Port;

    static TLegacyUrl Parse(const QString &url);
};

// The server connection as the configuration page edits it, with the rules for
// reading it from and writing it to the settings store.
struct TConnectionSettings
{
    bool Https = true;
    QString IP;
    QString Port;
    QString TAPort;
    QString UserId;
    QString Password;
    QString CAFile;

    // Applies the defaults and migrates an old URL setting; a migrated port is
    // stored at once, the address only by the next Save.
    static TConnectionSettings Load(TAPIRegistry &reg);
    // All values at once, or none when anything fails (the password's encoding included).
    void Save(TAPIRegistry &reg) const;

    QString Protocol() const { return Https ? "https" : "http"; }
    QString ApiUrl() const;
    QString TAUrl() const;
    static QString DefaultPort(bool https) { return https ? "443" : "80"; }
    static QString DefaultTAPort(bool https) { return https ? "3002" : "3000"; }
};

#include <QHostAddress>
#include <QList>

// The first IPv4 address of this computer other than loopback, else "127.0.0.1".
QString IPLocal();

// Where IPLocal takes the computer's addresses from (the network interfaces by
// default). Tests keep the program's first-start login on loopback with it.
using TAddressLister = QList<QHostAddress> (*)();
void SetAddressLister(TAddressLister lister);

// Seconds a request may stay silent, from the settings ("bs2-api-timeout", 30 when missing or not positive).
int TransferTimeoutSetting(TAPIRegistry &reg);
// Seconds a whole answer may take ("bs2-api-request-limit", 60 when missing or not positive).
int RequestTimeLimitSetting(TAPIRegistry &reg);
