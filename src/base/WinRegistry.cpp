/*
 * Reads and writes typed settings as values of a registry key, turning UTF-8 names and texts into
 * UTF-16 and back. A read goes through QueryTyped, Lookup and QueryValue: the user's key first,
 * then the machine's defaults, then a check of the stored type. Writes and deletes touch the
 * user's key alone. Failure codes become std::runtime_error, except for an absent value and for a
 * folder that cannot be opened, which OpenSettingsFolder reports through whyNot.
 */
#include "base/WinRegistry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

// FormatMessageW allocates the text itself, and the text is copied before LocalFree releases it;
// on failure the buffer stays null, which LocalFree accepts. The line break and full stop at the
// end are cut because RegistryFailure puts the text inside a sentence of its own. A code without a
// text is shown by its number.
std::string SystemErrorMessage(unsigned long code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "system error " + std::to_string(code) : WideToUtf8(text);
}

namespace {

std::runtime_error RegistryFailure(const char *action, const std::string &name, LONG code)
{
    return std::runtime_error(std::string(action) + " the setting \"" + name +
                              "\" failed: " + SystemErrorMessage(code) + ".");
}

// A float has no registry type of its own: WriteFloat stores the 8 bytes of a double as
// REG_BINARY, so binary data of another length counts as Other.
TValueKind KindOfType(DWORD type, DWORD size)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return TValueKind::String;
    case REG_DWORD:
        return TValueKind::Integer;
    case REG_BINARY:
        return size == sizeof(double) ? TValueKind::Float : TValueKind::Other;
    default:
        return TValueKind::Other;
    }
}

struct TRawValue
{
    TValueKind kind = TValueKind::Missing;
    std::vector<BYTE> data;
};

// Asks for the size first, then for the data. An absent value is no failure: the result keeps kind
// Missing, and a value deleted between the two calls is reported the same way.
TRawValue QueryValue(HKEY key, const std::string &name)
{
    const std::wstring wideName = Utf8ToWide(name);
    TRawValue raw;
    // A value can grow between the size query and the read; ask again then.
    for (;;) {
        DWORD type = 0;
        DWORD size = 0;
        LONG code = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
        if (code == ERROR_FILE_NOT_FOUND)
            return raw;
        if (code != ERROR_SUCCESS)
            throw RegistryFailure("Reading", name, code);
        raw.data.resize(size);
        code = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, raw.data.data(), &size);
        if (code == ERROR_MORE_DATA)
            continue;
        if (code == ERROR_FILE_NOT_FOUND)
            return TRawValue();
        if (code != ERROR_SUCCESS)
            throw RegistryFailure("Reading", name, code);
        // The second call sets size to the bytes it really copied, which can be fewer than the
        // buffer holds if the value shrank meanwhile.
        raw.data.resize(size);
        raw.kind = KindOfType(type, size);
        return raw;
    }
}

// The user's value, else the machine's default.
TRawValue Lookup(HKEY key, HKEY machineDefaults, const std::string &name)
{
    TRawValue raw = QueryValue(key, name);
    // A user's value of the wrong type counts as present, so it hides the machine's default and
    // QueryTyped rejects it.
    return raw.kind == TValueKind::Missing && machineDefaults ? QueryValue(machineDefaults, name) : raw;
}

TRawValue QueryTyped(HKEY key, HKEY machineDefaults, const std::string &name, TValueKind wanted)
{
    TRawValue raw = Lookup(key, machineDefaults, name);
    if (raw.kind != TValueKind::Missing && raw.kind != wanted)
        throw std::runtime_error(WrongKindMessage(name, raw.kind, wanted));
    return raw;
}

} // namespace

// The conversion runs twice, first for the length and then for the text. Empty text returns early,
// since the conversion fails for a length of 0.
std::wstring Utf8ToWide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string WideToUtf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring SettingsKeyPath(const std::string &folder)
{
    return L"SYSTEM\\CurrentControlSet\\Services\\" + Utf8ToWide(folder);
}

std::wstring MachineDefaultsKeyPath(const std::string &folder)
{
    return L"SOFTWARE\\" + Utf8ToWide(folder);
}

TWinRegistry::~TWinRegistry()
{
    RegCloseKey(FKey);
    if (FMachineDefaults)
        RegCloseKey(FMachineDefaults);
}

TValueKind TWinRegistry::ValueKind(const std::string &name) const
{
    return Lookup(FKey, FMachineDefaults, name).kind;
}

std::string TWinRegistry::ReadString(const std::string &name) const
{
    const TRawValue raw = QueryTyped(FKey, FMachineDefaults, name, TValueKind::String);
    // Rounds down to whole characters: 7 stored bytes give 3, and the odd byte is dropped.
    std::wstring text(raw.data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), raw.data.data(), text.size() * sizeof(wchar_t));
    // Stored strings end with a terminator, but the registry does not enforce it.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return WideToUtf8(text);
}

void TWinRegistry::WriteString(const std::string &name, const std::string &value)
{
    const std::wstring wide = Utf8ToWide(value);
    // The registry counts bytes and wants the terminator included: "card-1" has 6 characters and
    // is stored as (6 + 1) * 2 = 14 bytes.
    Write(name, REG_SZ, wide.c_str(), DWORD((wide.size() + 1) * sizeof(wchar_t)));
}

std::int32_t TWinRegistry::ReadInteger(const std::string &name) const
{
    const TRawValue raw = QueryTyped(FKey, FMachineDefaults, name, TValueKind::Integer);
    if (raw.kind == TValueKind::Missing)
        throw std::runtime_error(MissingIntegerMessage(name));
    std::int32_t value = 0;
    // Copies no more than 4 bytes, and no more than were stored; missing bytes stay 0 from the
    // line above.
    std::memcpy(&value, raw.data.data(), std::min(raw.data.size(), sizeof(value)));
    return value;
}

void TWinRegistry::WriteInteger(const std::string &name, std::int32_t value)
{
    Write(name, REG_DWORD, &value, sizeof(value));
}

double TWinRegistry::ReadFloat(const std::string &name) const
{
    const TRawValue raw = QueryTyped(FKey, FMachineDefaults, name, TValueKind::Float);
    if (raw.kind == TValueKind::Missing)
        throw std::runtime_error(MissingFloatMessage(name));
    double value = 0;
    // No length check is needed: KindOfType calls binary data a Float only when it is exactly this
    // size.
    std::memcpy(&value, raw.data.data(), sizeof(value));
    return value;
}

void TWinRegistry::WriteFloat(const std::string &name, double value)
{
    Write(name, REG_BINARY, &value, sizeof(value));
}

// Only the user's value goes. If the machine's defaults hold the same name, later reads and
// ValueKind answer with that one; a value already absent is not an error.
void TWinRegistry::DeleteValue(const std::string &name)
{
    const LONG code = RegDeleteValueW(FKey, Utf8ToWide(name).c_str());
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND)
        throw RegistryFailure("Deleting", name, code);
}

void TWinRegistry::Write(const std::string &name, DWORD type, const void *data, DWORD size)
{
    const LONG code =
        RegSetValueExW(FKey, Utf8ToWide(name).c_str(), 0, type, static_cast<const BYTE *>(data), size);
    if (code != ERROR_SUCCESS)
        throw RegistryFailure("Writing", name, code);
}

std::unique_ptr<TRegistryAccessor> OpenSettingsFolder(const std::string &location, bool canCreate,
                                                      std::string &whyNot)
{
    const std::wstring path = SettingsKeyPath(location);
    HKEY key = nullptr;
    const LONG code = canCreate
                          ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                          : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    if (code != ERROR_SUCCESS) {
        whyNot = SystemErrorMessage(code);
        return nullptr;
    }
    // Read only, and in the 64-bit view that the administrator's tools and the installer write.
    HKEY machineDefaults = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, MachineDefaultsKeyPath(location).c_str(), 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &machineDefaults) != ERROR_SUCCESS)
        machineDefaults = nullptr; // none preset, or not readable: the user's values alone
    // The object owns both handles from here on and closes them in its destructor.
    return std::make_unique<TWinRegistry>(key, machineDefaults);
}
