#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <simdjson.h>
#include <string>
#include <vector>

// Small reading helpers over simdjson DOM values, shared by the server client
// and the server records. Every mistyped value ends in an Exception whose text
// names the member, so a bad answer is reported and never crashes.
class TJSONPath
{
public:
    // The value at a dotted path such as "UserCollection.total", or nothing
    // when a step is missing or is not an object.
    static std::optional<simdjson::dom::element> Find(simdjson::dom::element root, std::string_view path);
    static std::optional<simdjson::dom::element> Find(simdjson::dom::object root, std::string_view path);

    // The text of a scalar: strings unchanged, numbers in decimal, Booleans as
    // "true"/"false", null as the empty text. Objects and arrays fail.
    static QString Text(simdjson::dom::element value, std::string_view member);

    // A scalar read as a decimal 32-bit integer (a number or a text holding
    // one); anything else fails.
    static int Int32(simdjson::dom::element value, std::string_view member);

    // True or false in any letter case, or a number where 0 is false; anything else fails.
    static bool Boolean(simdjson::dom::element value, std::string_view member);

    // As Int32, but answers nothing instead of failing.
    static std::optional<int> TryInt32(simdjson::dom::element value);

    // The value as an object or an array; anything else fails.
    static simdjson::dom::object Object(simdjson::dom::element value, std::string_view member);
    static simdjson::dom::array Array(simdjson::dom::element value, std::string_view member);

    // A short, marked excerpt of a value's compact JSON text, for messages.
    static QString Excerpt(simdjson::dom::element value);

    // The compact JSON text of a value.
    static QString ToJSON(simdjson::dom::element value);

    static QString FromUtf8(std::string_view text)
    {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
};

// Shares one copy of texts that repeat across the records of one answer (group
// and custom field names, flags, titles), so a large user list stays small and
// quick to build and to free. A small cache, not a map: a text whose slot is
// taken by another is copied afresh and takes the slot over.
class TTextPool
{
public:
    QString Text(simdjson::dom::element value, std::string_view member);

private:
    struct TEntry
    {
        std::string text;
        QString shared;
    };
    static constexpr size_t Slots = 256;        // a power of two
    static constexpr size_t LongestShared = 64; // longer texts are rarely repeated
    std::vector<TEntry> FEntries;               // made on first use
};

// Reads the server's dates: ISO 8601 (a text without offset counts as UTC),
// otherwise a count of milliseconds since 1970 taken to the whole second below.
class TJSONDate
{
public:
    static QDateTime Read(simdjson::dom::element value, std::string_view member);
    // An ISO 8601 text (without offset it counts as UTC) in UTC; an invalid date when it is none.
    static QDateTime FromIsoText(const QString &text);
    // The form the server is sent dates in: UTC, yyyy-mm-ddThh:nn:ss.zzzZ.
    static QString UtcText(const QDateTime &date);

private:
    // The usual yyyy-MM-ddTHH:mm:ss[.fff][Z|+hh:mm] form without Qt's general parser.
    static QDateTime ReadIsoQuickly(std::string_view text);
    // Offsets from UTC run from -18:00 to +18:00; anything beyond is a malformed date.
    static bool IsOffsetInRange(int seconds) { return seconds >= -18 * 3600 && seconds <= 18 * 3600; }
};
