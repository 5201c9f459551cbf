/*
 * Reads single values out of a parsed JSON document, accepting the several forms a server may use
 * for the same thing, such as a number sent as text. Strict readers throw an Exception naming the
 * member and quoting the value, while Find and TryInt32 return nothing, so the caller can go on
 * without it. Text is the common base: Boolean and the slower date path first turn the value into
 * text and then interpret that. The text pool hands out shared copies of short strings, and dates
 * end up in UTC whichever path read them.
 */
#include "server_api/BS2_JSON.h"

#include "base/Exception.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

QString MemberName(std::string_view member)
{
    return TJSONPath::FromUtf8(member);
}

QString NumberText(element value)
{
    // The value must already be known to be a number: the unsafe reads do not check, and any type
    // but the two integers is read as a double.
    switch (value.type()) {
    case element_type::INT64:
        return QString::number(static_cast<qlonglong>(value.get_int64().value_unsafe()));
    case element_type::UINT64:
        return QString::number(static_cast<qulonglong>(value.get_uint64().value_unsafe()));
    default:
        // The shortest text that reads back as the same number: 3.3, not 3.2999999999999998.
        return QString::number(value.get_double().value_unsafe(), 'g', QLocale::FloatingPointShortest);
    }
}

// A text of digits, with a sign and blanks around it at most.
bool IsDigitsText(element value)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return false;
    // Used only to choose the wording of Int32's message. " +12 " passes; "12.5" and "-" do not.
    const QString trimmed = TJSONPath::FromUtf8(text).trimmed();
    const QStringView digits = trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QLatin1Char('+'))
                                   ? QStringView(trimmed).mid(1)
                                   : QStringView(trimmed);
    // all_of is true for an empty range, so a lone sign or a blank text needs its own test.
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<element> TJSONPath::Find(element root, std::string_view path)
{
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    return Find(object, path);
}

std::optional<element> TJSONPath::Find(simdjson::dom::object root, std::string_view path)
{
    // For "card_type.id", the first round finds "card_type" and steps into it, the second returns
    // "id". A value on the way that is not an object ends the search, but the last one is returned
    // whatever its type, null included. A key that itself contains a dot cannot be reached.
    simdjson::dom::object current = root;
    while (true) {
        const size_t dot = path.find('.');
        element value;
        if (current.at_key(path.substr(0, dot)).get(value) != simdjson::SUCCESS)
            return std::nullopt;
        if (dot == std::string_view::npos)
            return value;
        if (value.get_object().get(current) != simdjson::SUCCESS)
            return std::nullopt;
        path.remove_prefix(dot + 1);
    }
}

QString TJSONPath::Text(element value, std::string_view member)
{
    // Null becomes an empty text rather than an error; only lists and objects are refused.
    switch (value.type()) {
    case element_type::STRING:
        return FromUtf8(value.get_string().value_unsafe());
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return NumberText(value);
    case element_type::BOOL:
        return value.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case element_type::NULL_VALUE:
        return QString();
    default:
        throw Exception(QStringLiteral("The server sent \"%1\" as %2 where a single value was expected.")
                            .arg(MemberName(member), Excerpt(value)));
    }
}

bool TJSONPath::Boolean(element value, std::string_view member)
{
    // Going through Text lets true, "TRUE", 1 and "1" all count as true, and 0 as false. Null
    // gives an empty text, which is neither word nor number, and so throws.
    const QString text = Text(value, member).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber)
        return number != 0;
    throw Exception(QStringLiteral("The server sent \"%1\" as \"%2\", which is neither true nor false.")
                        .arg(MemberName(member), Exception::Excerpt(text)));
}

std::optional<int> TJSONPath::TryInt32(element value)
{
    qint64 number = 0;
    switch (value.type()) {
    case element_type::INT64:
        number = value.get_int64().value_unsafe();
        break;
    case element_type::UINT64:
        return std::nullopt; // beyond any 64-bit signed value
    case element_type::DOUBLE: {
        const double d = value.get_double().value_unsafe();
        // 3.0 is taken as 3 and 3.5 refused. The size limit keeps the cast to 64 bits defined; the
        // check at the end narrows it to 32.
        if (std::trunc(d) != d || std::fabs(d) > 1e10)
            return std::nullopt;
        number = static_cast<qint64>(d);
        break;
    }
    case element_type::STRING: {
        // Most counters arrive as text: read the digits where they lie.
        std::string_view text = value.get_string().value_unsafe();
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        // from_chars accepts a minus but no plus, so the plus is removed first.
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
        // The whole text must be used: "12a" stops at the "a" and is refused, as is a number too
        // large for 64 bits, which comes back as an error.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    // 2147483647 is the largest value accepted; 2147483648 gives nothing.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

int TJSONPath::Int32(element value, std::string_view member)
{
    // Null is not a number here, so unlike in Text it throws.
    if (const std::optional<int> number = TryInt32(value))
        return *number;
    // A whole number too large for 32 bits says so, rather than that it is no number.
    const bool whole = value.is_int64() || value.is_uint64() || IsDigitsText(value);
    throw Exception(QStringLiteral("The server sent \"%1\" as %2, which is %3.")
                        .arg(MemberName(member), Excerpt(value),
                             whole ? QStringLiteral("beyond the range of a 32-bit whole number")
                                   : QStringLiteral("not a whole number")));
}

simdjson::dom::object TJSONPath::Object(element value, std::string_view member)
{
    // The object returned is a view into the parser's document and must not be used after that
    // parser is destroyed or parses again. The same holds for Array.
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        throw Exception(QStringLiteral("The server sent \"%1\" as %2 where an object was expected.")
                            .arg(MemberName(member), Excerpt(value)));
    return object;
}

simdjson::dom::array TJSONPath::Array(element value, std::string_view member)
{
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS)
        throw Exception(QStringLiteral("The server sent \"%1\" as %2 where a list was expected.")
                            .arg(MemberName(member), Excerpt(value)));
    return array;
}

QString TJSONPath::Excerpt(element value)
{
    return Exception::Excerpt(simdjson::minify(value));
}

QString TJSONPath::ToJSON(element value)
{
    return QString::fromStdString(simdjson::minify(value));
}

QString TTextPool::Text(element value, std::string_view member)
{
    // Each text has one slot, chosen by its hash, and a different text landing there replaces the
    // old one. A collision therefore costs only some sharing, never a wrong result, because the
    // stored text is compared first. Strings handed out earlier keep their own hold on the data.
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return TJSONPath::Text(value, member);
    if (text.size() > LongestShared)
        return TJSONPath::FromUtf8(text);
    // The table is made at the first short text, so a pool that never meets one stays small.
    if (FEntries.empty())
        FEntries.resize(Slots);
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : text)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    // The mask picks a slot evenly only if Slots is a power of two.
    TEntry &entry = FEntries[hash & (Slots - 1)];
    // A fresh entry's text is empty and would match an empty value, so the null test makes sure it
    // is filled first.
    if (entry.text != text || entry.shared.isNull()) {
        entry.text.assign(text);
        entry.shared = TJSONPath::FromUtf8(text);
    }
    return entry.shared;
}

namespace {

// The decimal number in text[from, from + count), or -1.
int Digits(std::string_view text, size_t from, size_t count)
{
    // Checked first so that the loop cannot read past the end; a text that is too short gives -1,
    // just like one with other characters.
    if (from + count > text.size())
        return -1;
    int number = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

} // namespace

QDateTime TJSONDate::ReadIsoQuickly(std::string_view text)
{
    // The length test must come first, as it guards the fixed positions after it: 19 characters
    // reach the end of the seconds in "2024-05-01T08:30:00". An invalid result here means only
    // that this form was not met; Read then tries the others.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return QDateTime();
    // QDate takes a negative year, so a part that is not all digits must end here.
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return QDateTime();
    const QDate date(year, month, day);
    size_t at = 19;
    int milliseconds = 0;
    if (at < text.size() && text[at] == '.') {
        size_t digits = 0;
        int scale = 100;
        // The scale runs 100, 10, 1, 0, so ".25" gives 250 and digits after the third add nothing:
        // ".1239" gives 123.
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            milliseconds += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0)
            return QDateTime();
    }
    // No separate test for -1 is needed here, since QTime is invalid with any negative part.
    const QTime time(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2), milliseconds);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // A text without a zone keeps offset 0 and is thus taken as UTC.
    int offsetSeconds = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        const int hours = Digits(text, at + 1, 2);
        // Both "+02:00" and "+0200" are read. Minutes start 4 or 3 places after the sign, and the
        // whole offset is 6 or 5 long.
        const bool colon = at + 3 < text.size() && text[at + 3] == ':';
        const int minutes = Digits(text, at + (colon ? 4 : 3), 2);
        if (hours < 0 || minutes < 0 || minutes > 59)
            return QDateTime();
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
        if (!IsOffsetInRange(offsetSeconds))
            return QDateTime();
        at += colon ? 6 : 5;
    }
    // Anything left over, such as a trailing blank, means the text is not in this form.
    if (at != text.size())
        return QDateTime();
    // The offset is subtracted to reach UTC: 10:00 with +02:00 is 7200 seconds ahead and becomes
    // 08:00.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QDateTime TJSONDate::Read(element value, std::string_view member)
{
    std::string_view raw;
    // The common form is read straight from the document's bytes; the text conversion and Qt's
    // slower parser below run only when that fails.
    if (value.get_string().get(raw) == simdjson::SUCCESS) {
        const QDateTime quick = ReadIsoQuickly(raw);
        if (quick.isValid())
            return quick;
    }
    const QString text = TJSONPath::Text(value, member).trimmed();
    const QDateTime date = FromIsoText(text);
    if (date.isValid())
        return date;
    bool isNumber = false;
    const qint64 milliseconds = text.toLongLong(&isNumber, 10);
    if (!isNumber)
        throw Exception(QStringLiteral("The server sent \"%1\" as \"%2\", which is not a date and time.")
                            .arg(TJSONPath::FromUtf8(member), Exception::Excerpt(text)));
    // A plain number counts as milliseconds since 1970 in UTC, cut to whole seconds: 1700000000999
    // becomes second 1700000000. Null arrives as an empty text, which is no number, and has thrown
    // above.
    return QDateTime::fromSecsSinceEpoch(milliseconds / 1000, Qt::UTC);
}

QDateTime TJSONDate::FromIsoText(const QString &text)
{
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid() || !IsOffsetInRange(date.offsetFromUtc()))
        return QDateTime();
    // Qt takes a text without a zone as local time. Changing the label before toUTC keeps the
    // clock reading, so 10:00 stays 10:00 UTC on any machine instead of shifting by its time zone.
    if (date.timeSpec() == Qt::LocalTime)
        date.setTimeSpec(Qt::UTC);
    return date.toUTC();
}

QString TJSONDate::UtcText(const QDateTime &date)
{
    // The quoted T and Z are literal, so the conversion to UTC must come first for the Z to be
    // true. ReadIsoQuickly can read the result back to the millisecond.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}
