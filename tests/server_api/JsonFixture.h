#pragma once

#include <simdjson.h>
#include <string>

// Parses JSON text for tests of the record loaders; the values stay valid as
// long as the fixture lives and parses nothing else.
class TJsonFixture
{
public:
    simdjson::dom::object Object(const std::string &text)
    {
        FText = simdjson::padded_string(text);
        return FParser.parse(FText).get_object().value();
    }

private:
    simdjson::padded_string FText;
    simdjson::dom::parser FParser;
};
