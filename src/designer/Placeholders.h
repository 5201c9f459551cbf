#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TUser;

// The value that stands for a placeholder name ("name" for "{name}").
using TPlaceholderValue = std::function<QString(const QString &name)>;

// A free text with every "{name}" replaced by its value, scanning left to right; text outside
// placeholders, an unmatched brace and the replacement values themselves are copied unchanged.
QString ReplacePlaceholders(const QString &text, const TPlaceholderValue &valueOf);

// The value of a placeholder for the shown user: its properties, its custom fields by name,
// "<show photo>" for the photo, and the empty text for anything else.
QString UserPlaceholderValue(const TUser &user, const QString &name);

// The placeholders the free-text editor offers for the user, in the order shown.
QStringList UserPlaceholderList(const TUser &user);
