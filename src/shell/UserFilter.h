#pragma once

#include <QString>
#include <QStringView>

// The user list's filter: a user is shown when the filter text occurs in its id,
// name or group name. Only the capitals A to Z fold to lower case; accented and
// other letters must match exactly, as the operators are used to.
class TUserFilter
{
public:
    explicit TUserFilter(const QString &text);

    bool IsEmpty() const { return FText.isEmpty(); }
    bool Matches(QStringView userId, QStringView name, QStringView groupName) const;

    static QString LowerAscii(const QString &text);

private:
    bool OccursIn(QStringView text) const;

    QString FText; // already lower-cased
};
