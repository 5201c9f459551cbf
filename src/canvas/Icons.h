#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// One of the program's own SVG pictures (images/icones/<name>.svg; on Windows rendered to PNG).
QIcon PictoraIcon(const QString &name);

// Pictures addressed by index or by name, in the order they were given.
class TImageList
{
public:
    explicit TImageList(const QStringList &names);

    int Count() const { return FNames.size(); }
    int IndexOf(const QString &name) const { return FNames.indexOf(name); }
    const QString &Name(int index) const { return FNames.at(index); }
    QIcon Icon(int index) const;
    QIcon Icon(const QString &name) const { return Icon(IndexOf(name)); }

private:
    QStringList FNames;
};
