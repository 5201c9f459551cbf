/*
 * Fills free text with a user's data and lists the placeholders that can be offered for that user.
 * ReplacePlaceholders only finds the names between braces and asks its callback for each value, so
 * it knows nothing of users; UserPlaceholderValue answers such a name for one user. The list is
 * built from fixed names followed by the custom fields.
 */
#include "card/Placeholders.h"

#include "server_api/BS2_API_CustomTypes.h"

QString ReplacePlaceholders(const QString &text, const TPlaceholderValue &valueOf)
{
    QString result;
    qsizetype rest = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), rest);
        const qsizetype close = text.indexOf(QLatin1Char('}'), rest);
        if (open < 0 || close < 0 || open > close)
            break;
        result += QStringView(text).mid(rest, open - rest);
        // In "Hi {name}!" open is 3 and close is 8, so the name is the 4 characters from 4, and
        // scanning goes on at 9, behind the brace.
        result += valueOf(text.mid(open + 1, close - open - 1));
        rest = close + 1;
    }
    result += QStringView(text).mid(rest);
    return result;
}

QString UserPlaceholderValue(const TUser &user, const QString &name)
{
    if (name == QLatin1String("user_id"))
        return user.UserId();
    if (name == QLatin1String("name"))
        return user.Name();
    if (name == QLatin1String("email"))
        return user.Email();
    if (name == QLatin1String("phone"))
        return user.PhoneNumber();
    if (name == QLatin1String("user_group"))
        return user.UserGroup ? user.UserGroup->Name() : QString();
    if (name == QLatin1String("photo"))
        return QStringLiteral("<show photo>");
    // Reached only by names not matched above, so a custom field called "email" cannot replace the
    // user's own address.
    QString value;
    for (const auto &field : user.CampsAfegits)
        if (field->Id() == name)
            value = field->Name();
    return value;
}

QStringList UserCustomFieldNames(const TUser &user, const QStringList &defined)
{
    QStringList names;
    const auto add = [&](const QString &name) {
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    };
    for (const QString &name : defined)
        add(name);
    for (const auto &field : user.CampsAfegits)
        add(field->Id());
    return names;
}

QStringList UserPlaceholderList(const TUser &user, const QStringList &defined)
{
    QStringList list{"{user_id}", "{name}", "{email}", "{phone}", "{user_group}"};
    for (const QString &name : UserCustomFieldNames(user, defined))
        list << "{" + name + "}";
    return list;
}
