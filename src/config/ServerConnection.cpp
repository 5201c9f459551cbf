/*
 * Moves the database server settings between the store and TServerSettings. Both directions go
 * through TCrypt for the password, with the key that the store holds at that moment, so a changed
 * key makes an older stored password unreadable or wrong. Load reports an undecodable password by
 * throwing, and then returns none of the other values either.
 */
#include "config/ServerConnection.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/SettingNames.h"
#include "config/Crypt.h"

#include <QSysInfo>

namespace {

// The default stands in for a missing value alone; one stored as empty text comes back empty.
QString StringOr(TAPIRegistry &reg, const TSettingKey &key)
{
    return reg.ValueExists(key.Name) ? reg.ReadString(key.Name) : QString::fromLatin1(key.Default);
}

} // namespace

TServerSettings ServerConnection::Load(TAPIRegistry &reg)
{
    TServerSettings settings;
    settings.Host = StringOr(reg, Setting::DbServerHost).trimmed();
    settings.Port = StringOr(reg, Setting::DbServerPort).trimmed();
    settings.Database = StringOr(reg, Setting::DbServerDatabase).trimmed();
    settings.User = StringOr(reg, Setting::DbServerUser).trimmed();
    settings.CaFile = StringOr(reg, Setting::DbServerCaFile);
    settings.VerifyCertificate =
        reg.ValueExists(Setting::DbServerVerify.Name) ? reg.ReadBool(Setting::DbServerVerify.Name) : true;
    settings.Desk = StringOr(reg, Setting::DeskName).trimmed();
    if (settings.Desk.isEmpty())
        settings.Desk = QSysInfo::machineHostName();
    // An empty password skips decoding and so does not need a valid key.
    if (const QString stored = reg.ReadString(Setting::DbServerPassword.Name); !stored.isEmpty()) {
        settings.Password = TCrypt::DecodeStoredPassword(stored, TCrypt::PasswordSecurityString());
        // Without this check the failure marker would be passed on as the password.
        if (settings.Password == TCrypt::DecodeFailure())
            throw Exception(
                QStringLiteral("The stored password of the database server cannot be read. Enter it "
                               "again on the configuration page."));
    }
    return settings;
}

void ServerConnection::Save(TAPIRegistry &reg, const TServerSettings &settings)
{
    // Encoding may throw, so it comes before the writes and the store keeps its old values. An
    // empty password is stored as empty text, which Load takes as none.
    const QString password =
        settings.Password.isEmpty()
            ? QString()
            : TCrypt::EncodeStoredPassword(settings.Password, TCrypt::PasswordSecurityString());
    // The computer's name is the default, so a desk that keeps it follows a rename.
    const QString desk = settings.Desk == QSysInfo::machineHostName() ? QString() : settings.Desk;
    reg.WriteStrings({{Setting::DbServerHost.Name, settings.Host.trimmed()},
                      {Setting::DbServerPort.Name, settings.Port.trimmed()},
                      {Setting::DbServerDatabase.Name, settings.Database.trimmed()},
                      {Setting::DbServerUser.Name, settings.User.trimmed()},
                      {Setting::DbServerPassword.Name, password},
                      {Setting::DbServerCaFile.Name, settings.CaFile},
                      {Setting::DeskName.Name, desk.trimmed()}});
    reg.WriteBool(Setting::DbServerVerify.Name, settings.VerifyCertificate);
}
