/*
 * Builds user records and converts JSON between two forms: one in which single values are text,
 * and one in which known numbers and flags stand without quotes. Data enters the first form
 * through toStoredForm, which works on parsed JSON, and blankUserRecord starts out in it. toV2Text
 * works on the serialized text instead, so member order and spacing stay as they were. It decides
 * by member name, using the two name sets, at whatever depth the member appears.
 */
#include "UserRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace bs2sim {

namespace {

// A name listed here loses its quotes wherever it occurs, provided its text is an integer.
// "user_id" is absent, so a user id such as "0042" keeps its zeros.
const std::set<std::string> &numericMembers()
{
    static const std::set<std::string> members{"id",
                                               "depth",
                                               "total",
                                               "status",
                                               "type",
                                               "last_modified",
                                               "card_count",
                                               "qr_count",
                                               "mobile_count",
                                               "face_count",
                                               "visual_face_count",
                                               "fingerprint_template_count",
                                               "security_level"};
    return members;
}

const std::set<std::string> &flagMembers()
{
    static const std::set<std::string> members{"disabled",    "expired",         "photo_exists",
                                               "pin_exists",  "password_exists", "is_blocked",
                                               "is_assigned", "mobile_card"};
    return members;
}

// The text of an integer in canonical JSON form ("0042" gives "42"), or "" when it is none.
std::string canonicalInteger(const std::string &text)
{
    // Text of at most 18 characters fits a 64-bit integer, so strtoll cannot overflow.
    if (text.empty() || text.size() > 18)
        return {};
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll would also accept leading spaces and a plus sign, which the first-character test
    // refuses. The last-character test refuses a lone "-".
    const bool digitsOnly = std::isdigit(static_cast<unsigned char>(text.back())) &&
                            (text[0] == '-' || std::isdigit(static_cast<unsigned char>(text[0])));
    return *end == '\0' && digitsOnly ? std::to_string(value) : std::string();
}

// The end of the string token that starts with the quote at `start` (one past its closing quote).
std::size_t stringEnd(const std::string &json, std::size_t start)
{
    std::size_t index = start + 1;
    // A backslash is skipped together with the character after it, so an escaped quote does not
    // end the token.
    while (index < json.size() && json[index] != '"')
        index += json[index] == '\\' ? 2 : 1;
    // The limit matters for an unterminated string, where the index may run past the end of the
    // text.
    return std::min(index + 1, json.size());
}

std::string v2Value(const std::string &member, const std::string &content)
{
    // An empty result tells toV2Text to keep the quoted token. An "id" of "V-001" is no integer
    // and therefore stays a string.
    if (numericMembers().count(member)) {
        const std::string number = canonicalInteger(content);
        if (!number.empty())
            return number;
    }
    if (flagMembers().count(member) && (content == "true" || content == "false"))
        return content;
    return {};
}

} // namespace

std::optional<int> integerText(const std::string &text)
{
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol stops at once at its terminator and it would
    // pass as 0. Trailing characters, as in "7a", give no value.
    if (text.empty() || *end != '\0')
        return std::nullopt;
    return int(value);
}

std::optional<int> integerValue(const Json &value)
{
    // Accepts both forms, so 7 and "7" give 7, while 1.5, true and null give nothing.
    if (value.is_number_integer())
        return value.get<int>();
    return value.is_string() ? integerText(value.get<std::string>()) : std::nullopt;
}

Json groupReference(const UserGroup &group)
{
    return {{"id", std::to_string(group.id)}, {"name", group.name}};
}

Json blankUserRecord(const std::string &userId, const UserGroup &group)
{
    // Counts, flags and dates are text here, matching what toStoredForm produces; the two lists
    // start as empty arrays for the caller to fill.
    return {{"user_id", userId},
            {"name", ""},
            {"user_group_id", groupReference(group)},
            {"disabled", "false"},
            {"start_datetime", "2001-01-01T00:00:00.00Z"},
            {"expiry_datetime", "2030-12-31T23:59:00.00Z"},
            {"expired", "false"},
            {"security_level", "0"},
            {"email", ""},
            {"phone", ""},
            {"user_title", ""},
            {"department", ""},
            {"photo_exists", "false"},
            {"pin_exists", "false"},
            {"password_exists", "false"},
            {"last_modified", "0"},
            {"card_count", "0"},
            {"qr_count", "0"},
            {"mobile_count", "0"},
            {"face_count", "0"},
            {"visual_face_count", "0"},
            {"fingerprint_template_count", "0"},
            {"user_custom_fields", Json::array()},
            {"cards", Json::array()}};
}

Json toStoredForm(const Json &value)
{
    // Containers are rebuilt member by member through recursion, so {"a":5,"b":[true,null]}
    // becomes {"a":"5","b":["true",""]}.
    if (value.is_object()) {
        Json stored = Json::object();
        for (const auto &member : value.items())
            stored[member.key()] = toStoredForm(member.value());
        return stored;
    }
    if (value.is_array()) {
        Json stored = Json::array();
        for (const Json &element : value)
            stored.push_back(toStoredForm(element));
        return stored;
    }
    // Strings must be returned before dump() is reached, as it would add quotes and escapes to
    // them.
    if (value.is_string())
        return value;
    // Without this case dump() would turn null into the text "null".
    if (value.is_null())
        return "";
    return value.dump();
}

std::string toV2Text(const std::string &json)
{
    std::string converted;
    // Conversion only drops quotes, leading zeros or the sign of "-0", so the result is never
    // longer than the input.
    converted.reserve(json.size());
    std::string member; // the name whose value comes next; empty inside arrays
    for (std::size_t index = 0; index < json.size();) {
        const char c = json[index];
        if (c != '"') {
            // Forgetting the name on entering a container keeps strings directly inside an array
            // quoted: in "id":["1"] the "1" is not converted.
            if (c == '{' || c == '[')
                member.clear();
            converted += c;
            ++index;
            continue;
        }
        const std::size_t end = stringEnd(json, index);
        const std::string token = json.substr(index, end - index);
        // A string followed by a colon, with or without white space between, is a member name; any
        // other string is a value.
        const std::size_t next = json.find_first_not_of(" \t\r\n", end);
        if (next != std::string::npos && json[next] == ':') {
            member = token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string();
            converted += token;
        } else {
            const std::string value =
                token.size() >= 2 ? v2Value(member, token.substr(1, token.size() - 2)) : "";
            // For example {"id":"0042","name":"7"} becomes {"id":42,"name":"7"}: "id" is a known
            // number, "name" is not.
            converted += value.empty() ? token : value;
        }
        // Jumping past the whole token keeps braces and colons inside strings from being read as
        // structure.
        index = end;
    }
    return converted;
}

} // namespace bs2sim
