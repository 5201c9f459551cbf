#pragma once

#include "base/RegistryAccessor.h"

#include <windows.h>

// The settings folder as the registry key
// HKEY_CURRENT_USER\SYSTEM\CurrentControlSet\Services\<folder>, opened for read and write. A value
// the user has not got is read from the machine's defaults, HKEY_LOCAL_MACHINE\SOFTWARE\<folder>
// (64-bit view), which an administrator presets for every user of the computer; the program never
// writes there.
class TWinRegistry : public TRegistryAccessor
{
public:
    // Takes both keys over; `machineDefaults` may be null (no defaults on this computer).
    TWinRegistry(HKEY key, HKEY machineDefaults) : FKey(key), FMachineDefaults(machineDefaults) {}
    ~TWinRegistry() override;
    TWinRegistry(const TWinRegistry &) = delete;
    TWinRegistry &operator=(const TWinRegistry &) = delete;

    TValueKind ValueKind(const std::string &name) const override;
    std::string ReadString(const std::string &name) const override;
    void WriteString(const std::string &name, const std::string &value) override;
    std::int32_t ReadInteger(const std::string &name) const override;
    void WriteInteger(const std::string &name, std::int32_t value) override;
    double ReadFloat(const std::string &name) const override;
    void WriteFloat(const std::string &name, double value) override;
    void DeleteValue(const std::string &name) override;

private:
    void Write(const std::string &name, DWORD type, const void *data, DWORD size);

    HKEY FKey;
    HKEY FMachineDefaults;
};

// The key path of a settings folder, relative to HKEY_CURRENT_USER.
std::wstring SettingsKeyPath(const std::string &folder);
// The key path of a settings folder's machine-wide defaults, relative to HKEY_LOCAL_MACHINE.
std::wstring MachineDefaultsKeyPath(const std::string &folder);

std::wstring Utf8ToWide(const std::string &text);
// The system's text for a Win32 error code, without its closing full stop.
std::string SystemErrorMessage(unsigned long code);
std::string WideToUtf8(const std::wstring &text);
