/*
 * Turns the JSON text of the help setting into caption and link pairs for one language.
 */
#include "shell/HelpLinks.h"

#include <simdjson.h>

namespace {

std::optional<QString> StringMember(simdjson::dom::object object, const QByteArray &key)
{
    std::string_view value;
    // A missing key and a value that is not a string both end here as an error, so both give
    // nullopt.
    if (object[std::string_view(key.constData(), size_t(key.size()))].get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

} // namespace

std::optional<std::vector<THelpLink>> ParseHelpLinks(const QString &setting, const QString &language)
{
    if (setting.trimmed().isEmpty())
        return std::nullopt;
    const QByteArray text = setting.toUtf8();
    // The parser owns the parsed document. Elements and string views are valid only while it
    // lives, which is why StringMember copies the text.
    simdjson::dom::parser parser;
    simdjson::dom::array elements;
    if (parser.parse(text.constData(), size_t(text.size())).get(elements) != simdjson::SUCCESS)
        return std::nullopt;

    // Language "en" looks up "name_en" and "url_en".
    const QByteArray nameKey = ("name_" + language).toUtf8();
    const QByteArray urlKey = ("url_" + language).toUtf8();
    std::vector<THelpLink> links;
    for (simdjson::dom::element element : elements) {
        simdjson::dom::object object;
        if (element.get(object) != simdjson::SUCCESS)
            continue;
        const std::optional<QString> caption = StringMember(object, nameKey);
        const std::optional<QString> link = StringMember(object, urlKey);
        if (caption && link)
            links.push_back({*caption, *link});
    }
    // An array without usable elements gives an empty vector, not nullopt.
    return links;
}
