#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable Qt values in failure messages (found by GoogleTest through argument lookup).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(", ").toStdString() << ']';
}

inline void PrintTo(const QColor &color, std::ostream *os)
{
    *os << color.name(QColor::HexArgb).toStdString();
}
