/*
 * Collects font family names, in the order reported or sorted without regard to case, and finds a
 * name's position. Both constructors feed Add, which drops empty names and repeats in a row.
 */
#include "designer/FontsList.h"

#include <QFontDatabase>
#include <algorithm>

TFontsList::TFontsList(bool isSorted) : TFontsList(isSorted, QFontDatabase::families()) {}

TFontsList::TFontsList(bool isSorted, const QStringList &reported) : FSorted(isSorted)
{
    for (const QString &name : reported)
        Add(name);
}

void TFontsList::Add(const QString &name)
{
    if (name.isEmpty())
        return;
    // A family reported once per character set comes in a row.
    if (!FNames.isEmpty() && FNames.constLast().compare(name, Qt::CaseInsensitive) == 0)
        return;
    if (!FSorted) {
        FNames << name;
        return;
    }
    const auto less = [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    // The first name not less than the new one is the only place an equal name can stand: with
    // Arial and Verdana held, Tahoma goes in at 1.
    const auto at = std::lower_bound(FNames.begin(), FNames.end(), name, less);
    if (at != FNames.end() && at->compare(name, Qt::CaseInsensitive) == 0)
        return;
    FNames.insert(at, name);
}

int TFontsList::IndexOf(const QString &family) const
{
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames.at(i).compare(family, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
