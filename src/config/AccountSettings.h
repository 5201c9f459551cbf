#pragma once

#include <QString>
#include <QStringList>

class TAPIRegistry;

// The numbered accounts (or devices) that a settings item keeps under one name: account i has its
// values under name + suffix + i, and one of those values tells whether account i exists.
namespace AccountSettings {

// name + suffix + account, the key of one value of one account.
QString Key(const QString &nom, const QString &suffix, int account);

// Account 1 always counts; account i + 1 counts while its counting value is not empty.
int Count(const TAPIRegistry &reg, const QString &nom, const QString &countingSuffix);

// The stored account names, from account 1 on; the first is always there, even empty.
QStringList Names(const TAPIRegistry &reg, const QString &nom);

// An old installation kept one account without a number: it becomes account 1, unless that exists.
void MigrateSingleAccount(TAPIRegistry &reg, const QString &nom);

} // namespace AccountSettings
