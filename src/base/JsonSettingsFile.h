#pragma once

#include "base/RegistryAccessor.h"

// The settings folder as a typed JSON file, for systems without a registry:
//   { "name": { "type": "string" | "integer" | "float", "value": ... }, ... }
// Every operation reads the file afresh, and every write holds a lock file next to it
// from reading to replacing, so several open folders, in one process or several, never
// undo each other's writes. Every write replaces the file atomically; a file or folder
// made read-only is never written.
class TJsonSettingsFile : public TRegistryAccessor
{
public:
    static constexpr const char *FileName = "settings.json";

    // `folder` must exist; throws when the file in it is damaged.
    explicit TJsonSettingsFile(const std::string &folder);

    const std::string &FilePath() const { return FPath; }

    TValueKind ValueKind(const std::string &name) const override;
    std::string ReadString(const std::string &name) const override;
    void WriteString(const std::string &name, const std::string &value) override;
    std::int32_t ReadInteger(const std::string &name) const override;
    void WriteInteger(const std::string &name, std::int32_t value) override;
    double ReadFloat(const std::string &name) const override;
    void WriteFloat(const std::string &name, double value) override;
    void DeleteValue(const std::string &name) override;
    void WriteStrings(const TNamedStrings &values) override; // all in one save

private:
    std::string FFolder;
    std::string FPath;
};
