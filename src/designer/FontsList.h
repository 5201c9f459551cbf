#pragma once

#include <QStringList>

// The installed font families, each once. A sorted list keeps them in alphabetical order
// (without regard to case) and ignores a name it already holds.
class TFontsList
{
public:
    // Filled from the font database.
    explicit TFontsList(bool isSorted);
    // Filled from the families as a system reports them, in that order.
    TFontsList(bool isSorted, const QStringList &reported);

    const QStringList &Names() const { return FNames; }
    int Count() const { return int(FNames.size()); }
    // The position of family, compared without regard to case, or -1.
    int IndexOf(const QString &family) const;

private:
    void Add(const QString &name);

    bool FSorted;
    QStringList FNames;
};
