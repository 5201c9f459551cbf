#pragma once

// Qt-free access to one open settings folder: the registry key on Windows, a typed
// JSON file elsewhere. Names and texts are UTF-8. Failures are std::runtime_error
// with a readable message; the Qt layer (TAPIRegistry) turns them into Exception.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Named string values, in the order they are to be written.
using TNamedStrings = std::vector<std::pair<std::string, std::string>>;

enum class TValueKind
{
    Missing,
    String,
    Integer,
    Float,
    Other // a value this program never writes (another registry type)
};

class TRegistryAccessor
{
public:
    virtual ~TRegistryAccessor() = default;

    virtual TValueKind ValueKind(const std::string &name) const = 0;
    virtual std::string ReadString(const std::string &name) const = 0; // missing: ""
    virtual void WriteString(const std::string &name, const std::string &value) = 0;
    virtual std::int32_t ReadInteger(const std::string &name) const = 0;
    virtual void WriteInteger(const std::string &name, std::int32_t value) = 0;
    virtual double ReadFloat(const std::string &name) const = 0;
    virtual void WriteFloat(const std::string &name, double value) = 0;
    virtual void DeleteValue(const std::string &name) = 0; // missing: nothing happens
    // Writes the values one after the other; a backend that can replace its whole
    // store in one step writes all of them or none.
    virtual void WriteStrings(const TNamedStrings &values);

    bool ValueExists(const std::string &name) const { return ValueKind(name) != TValueKind::Missing; }
};

// Opens the settings folder at `location` (Windows: the folder name under
// HKEY_CURRENT_USER\SYSTEM\CurrentControlSet\Services; elsewhere: the folder's path),
// creating it when `canCreate`. Answers nullptr with the reason in `whyNot` when the
// folder cannot be opened or created; throws std::runtime_error for other failures.
std::unique_ptr<TRegistryAccessor> OpenSettingsFolder(const std::string &location, bool canCreate,
                                                      std::string &whyNot);

// Texts shared by both backends, so callers see the same failures everywhere.
const char *ValueKindName(TValueKind kind);
std::string MissingIntegerMessage(const std::string &name);
std::string WrongKindMessage(const std::string &name, TValueKind stored, TValueKind wanted);
std::string MissingFloatMessage(const std::string &name);
