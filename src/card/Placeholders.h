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

// The value of a placeholder for the shown user: its properties, its custom fields by name (the
// last of several with one name), "<show photo>" for the photo, and the empty text for anything else.
QString UserPlaceholderValue(const TUser &user, const QString &name);

// The custom fields offered for the user, each once: the ones the server defines, in its order,
// then those only the user's record names.
QStringList UserCustomFieldNames(const TUser &user, const QStringList &defined = {});

// The placeholders the free-text editor offers for the user, in the order shown.
QStringList UserPlaceholderList(const TUser &user, const QStringList &defined = {});
