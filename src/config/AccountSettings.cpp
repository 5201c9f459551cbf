/*
 * Builds numbered settings keys and walks them: Key joins the three parts, Count probes the
 * numbers upward until one is empty, and Names reads that same range.
 */
#include "config/AccountSettings.h"

#include "base/APIRegistry.h"
#include "base/SettingNames.h"

namespace AccountSettings {

QString Key(const QString &nom, const QString &suffix, int account)
{
    return nom + suffix + QString::number(account);
}

int Count(const TAPIRegistry &reg, const QString &nom, const QString &countingSuffix)
{
    // Account 1 is not looked up, and the first gap ends the count: with values stored at 2 and 4,
    // the answer is 2.
    int count = 1;
    while (!reg.ReadString(Key(nom, countingSuffix, count + 1)).isEmpty())
        ++count;
    return count;
}

QStringList Names(const TAPIRegistry &reg, const QString &nom)
{
    const int count = Count(reg, nom, Setting::ApiName.Name);
    QStringList names;
    for (int account = 1; account <= count; ++account)
        names << reg.ReadString(Key(nom, Setting::ApiName.Name, account));
    return names;
}

void MigrateSingleAccount(TAPIRegistry &reg, const QString &nom)
{
    const QString url = nom + Setting::ApiUrlSuffix.Name;
    const QString firstUrl = Key(url, "-", 1);
    // A stored URL 1 ends it here, so a later run overwrites nothing.
    if (!reg.ReadString(firstUrl).isEmpty() || reg.ReadString(url).isEmpty())
        return;
    for (const char *suffix : {Setting::ApiUrlSuffix.Name, Setting::ApiBasicAuthUsername.Name,
                               Setting::ApiBasicAuthPassword.Name}) {
        const QString single = nom + suffix;
        reg.WriteString(Key(single, "-", 1), reg.ReadString(single));
    }
}

} // namespace AccountSettings
