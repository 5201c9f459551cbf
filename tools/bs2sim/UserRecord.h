#pragma once

#include "Envelope.h"
#include "GroupTree.h"

#include <optional>
#include <string>

namespace bs2sim {

// The user record in the server's stored form: every scalar a JSON string, members in the
// order the server lists them.
Json blankUserRecord(const std::string &userId, const UserGroup &group);
Json groupReference(const UserGroup &group);

// An integer given as its decimal text, or as a JSON number or such a text.
std::optional<int> integerText(const std::string &text);
std::optional<int> integerValue(const Json &value);

// A stored member value turned into the stored form: numbers and Booleans become their text,
// inside objects and arrays too.
Json toStoredForm(const Json &value);

// A stored row (JSON text) as the v2 resources send it: counters and ids as JSON numbers, flags
// as Booleans. Works on the text, as a v2 list of a large site converts every row.
std::string toV2Text(const std::string &json);

} // namespace bs2sim
