/*
 * Supplies the parts of settings access that need no backend: a default way to write several
 * strings, and the failure texts.
 */
#include "base/RegistryAccessor.h"

// Writes through the virtual WriteString in the given order, so a throw part way leaves the
// earlier values stored; a name given twice ends with its later value.
void TRegistryAccessor::WriteStrings(const TNamedStrings &values)
{
    for (const auto &[name, value] : values)
        WriteString(name, value);
}

const char *ValueKindName(TValueKind kind)
{
    switch (kind) {
    case TValueKind::Missing:
        return "nothing";
    case TValueKind::String:
        return "a string";
    case TValueKind::Integer:
        return "an integer";
    case TValueKind::Float:
        return "a float";
    case TValueKind::Other:
        break;
    }
    return "a value of another type";
}

std::string MissingIntegerMessage(const std::string &name)
{
    return "\"" + name + "\" integer don't exists.";
}

std::string MissingFloatMessage(const std::string &name)
{
    return "The float setting \"" + name + "\" does not exist.";
}

std::string WrongKindMessage(const std::string &name, TValueKind stored, TValueKind wanted)
{
    return "The setting \"" + name + "\" holds " + ValueKindName(stored) + ", not " + ValueKindName(wanted) +
           ". Delete the value or store it again with the right type.";
}
