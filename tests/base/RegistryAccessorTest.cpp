// Qt-free cases for the settings folder backend: built natively against the JSON
// file and under mingw against the Windows registry, from this one source.
#include "base/RegistryAccessor.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#ifdef _WIN32
#include "base/WinRegistry.h"
#endif

namespace {

using TValue = std::variant<std::string, std::int32_t, double>;

// Checks a settings folder by writing typed values and reading them back through the same opening
// or a second one, so that kind, content and failure text are all tested against the real store.
// The helpers turn a variant of the three storable types into the matching call, which lets one
// table mix texts, integers and floats. The fixture gives each test a location of its own and
// removes it afterwards. On Windows, further cases go past the accessor with raw registry calls,
// to check the stored types and how machine-wide defaults combine with the user's values.
TValueKind KindOf(const TValue &value)
{
    // The index follows the order of the alternatives in TValue: 0 is the text, 1 the integer, and
    // the double falls to the default. Reordering the variant without this switch would mislabel
    // the values.
    switch (value.index()) {
    case 0:
        return TValueKind::String;
    case 1:
        return TValueKind::Integer;
    default:
        return TValueKind::Float;
    }
}

// std::get_if gives null for an alternative the variant does not hold, so the value falls through
// to its own branch. A fourth type added to TValue without a branch here would end in std::get
// throwing.
void Write(TRegistryAccessor &folder, const std::string &name, const TValue &value)
{
    if (auto *text = std::get_if<std::string>(&value))
        folder.WriteString(name, *text);
    else if (auto *number = std::get_if<std::int32_t>(&value))
        folder.WriteInteger(name, *number);
    else
        folder.WriteFloat(name, std::get<double>(value));
}

// Reads as the kind the caller asks for, whatever is stored, which is how a test provokes a
// mismatch. Kinds other than String and Integer go to ReadFloat.
TValue Read(const TRegistryAccessor &folder, const std::string &name, TValueKind kind)
{
    switch (kind) {
    case TValueKind::String:
        return folder.ReadString(name);
    case TValueKind::Integer:
        return folder.ReadInteger(name);
    default:
        return folder.ReadFloat(name);
    }
}

// A fresh settings folder per test, removed afterwards.
class RegistryAccessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        // The process id keeps test runs side by side apart, and the counter does the same for the
        // tests within one process: the first test of process 4242 gets PictoraTest_4242_1.
        static int counter = 0;
        FLocation = "PictoraTest_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
#else
        // The fixture makes FRoot but not this folder below it, so a test that opens without the
        // right to create finds nothing there.
        FLocation = (FRoot.Path() / "BS2_Test").string();
#endif
    }

    void TearDown() override
    {
#ifdef _WIN32
        // The results are ignored, because a test need not have created any of these keys.
        RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKeyPath(FLocation).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, SettingsKeyPath(FLocation).c_str());
        // The 64-bit and the 32-bit view can hold separate keys under one path, and one test fills
        // both, so the deletion names each view. RegDeleteKeyExW refuses a key that has subkeys;
        // MachineDefaults puts nothing but values into its key.
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, MachineDefaultsKeyPath(FLocation).c_str(), view, 0);
#endif
    }

    // A failed opening is recorded with its reason but does not end the test, and the null pointer
    // is still returned. That is why the tests that keep the folder assert it before using it.
    std::unique_ptr<TRegistryAccessor> Open(bool canCreate = true)
    {
        std::string whyNot;
        auto folder = OpenSettingsFolder(FLocation, canCreate, whyNot);
        EXPECT_TRUE(folder) << whyNot;
        return folder;
    }

    std::string FLocation;
#ifndef _WIN32
    // GoogleTest builds a new fixture object for each test, so destroying this member is what
    // removes the settings file; TearDown has nothing to do outside Windows.
    TTempFolder FRoot;
#endif
};

TEST_F(RegistryAccessorTest, ValuesComeBackAsWritten)
{
    // The escaped bytes are UTF-8 sequences of two, three and four bytes; the longest needs a
    // surrogate pair once the registry holds it as UTF-16. Quotes, backslashes and control
    // characters would break a JSON file written without escaping, and the numbers sit at the
    // edges of their types.
    const std::vector<std::pair<std::string, TValue>> cases = {
        {"language", std::string("ENG")},
        {"empty", std::string()},
        {"unicode name \xC3\xB1", std::string("\xC3\x9Cn\xC3\xAF \xE2\x82\xAC \xF0\x9D\x84\x9E")},
        {"escapes", std::string("quote \" backslash \\ newline \n tab \t")},
        {"help", std::string("[{\"caption\": \"Manual\", \"url\": \"C:\\\\docs\\\\m.pdf\"}]")},
        {"nDevice", std::int32_t(-1)},
        {"zero", std::int32_t(0)},
        {"max", std::numeric_limits<std::int32_t>::max()},
        {"min", std::numeric_limits<std::int32_t>::min()},
        {"RCapture.Position.X", 49.0},
        {"Contrast", 1.5},
        {"tenth", 0.1},
        {"huge", -1e300},
        {"denormal", std::numeric_limits<double>::denorm_min()},
    };
    auto folder = Open();
    ASSERT_TRUE(folder);
    for (const auto &[name, value] : cases)
        Write(*folder, name, value);

    // Read through a second opening, so nothing comes from a cache.
    auto again = Open(false);
    ASSERT_TRUE(again);
    for (const auto &[name, value] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(again->ValueExists(name));
        EXPECT_EQ(again->ValueKind(name), KindOf(value));
        const TValue back = Read(*again, name, KindOf(value));
        // Comparing doubles with == would take 0.0 and -0.0 for the same, so the bytes are
        // compared. The other types are compared as whole variants, which checks the alternative
        // together with the content.
        if (auto *number = std::get_if<double>(&value))
            EXPECT_EQ(std::memcmp(number, &std::get<double>(back), sizeof(double)), 0); // bit for bit
        else
            EXPECT_EQ(back, value);
    }
}

TEST_F(RegistryAccessorTest, ReadingAnotherTypeThanStoredFails)
{
    // All three stand for twelve, so a reader that converted between types would succeed, and
    // FailureText would return "(no failure)" in place of the expected message.
    const std::vector<TValue> stored = {std::string("12"), std::int32_t(12), 12.0};
    auto folder = Open();
    ASSERT_TRUE(folder);
    for (const TValue &value : stored) {
        Write(*folder, "value", value);
        for (TValueKind wanted : {TValueKind::String, TValueKind::Integer, TValueKind::Float}) {
            if (wanted == KindOf(value))
                continue;
            // Three stored kinds with two other wanted kinds each make six refusals; the trace
            // names the pair that failed.
            SCOPED_TRACE(std::string(ValueKindName(KindOf(value))) + " read as " + ValueKindName(wanted));
            EXPECT_EQ(FailureText([&] { Read(*folder, "value", wanted); }),
                      WrongKindMessage("value", KindOf(value), wanted));
        }
    }
}

TEST_F(RegistryAccessorTest, MissingValues)
{
    auto folder = Open();
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->ValueExists("nDevice"));
    EXPECT_EQ(folder->ValueKind("nDevice"), TValueKind::Missing);
    // A missing text reads as empty, while a missing number throws. To tell an absent text from an
    // empty one, a caller has to ask ValueExists.
    EXPECT_EQ(folder->ReadString("nDevice"), "");
    EXPECT_EQ(FailureText([&] { folder->ReadInteger("nDevice"); }), "\"nDevice\" integer don't exists.");
    EXPECT_EQ(FailureText([&] { folder->ReadFloat("Contrast"); }), MissingFloatMessage("Contrast"));
    EXPECT_NO_THROW(folder->DeleteValue("nDevice"));
}

TEST_F(RegistryAccessorTest, WriteReplacesTheTypeAndDeleteRemovesOneValue)
{
    auto folder = Open();
    ASSERT_TRUE(folder);
    // Both writes of this name say ten, so the kind is what shows that the integer took the place
    // of the text.
    folder->WriteString("Left", "10");
    folder->WriteInteger("Left", 10);
    folder->WriteInteger("Top", 20);
    EXPECT_EQ(folder->ValueKind("Left"), TValueKind::Integer);
    EXPECT_EQ(folder->ReadInteger("Left"), 10);

    folder->DeleteValue("Left");
    EXPECT_FALSE(folder->ValueExists("Left"));
    EXPECT_EQ(folder->ReadInteger("Top"), 20);
}

TEST_F(RegistryAccessorTest, StringsWrittenTogetherAllArriveInOrder)
{
    auto folder = Open();
    ASSERT_TRUE(folder);
    // Stored as an integer first, so that writing the strings together has to replace the type of
    // an existing value too.
    folder->WriteInteger("bs2-api-port", 443);
    folder->WriteStrings({{"bs2-api-ip", "10.0.0.1"}, {"bs2-api-port", "8443"}, {"bs2-api-ip", "10.0.0.2"}});

    auto again = Open(false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ReadString("bs2-api-ip"), "10.0.0.2") << "the later of two values for one name wins";
    EXPECT_EQ(again->ValueKind("bs2-api-port"), TValueKind::String);
    EXPECT_EQ(again->ReadString("bs2-api-port"), "8443");
}

TEST_F(RegistryAccessorTest, TwoOpeningsOfOneFolderKeepEachOthersWrites)
{
    // Both are opened before either writes. An opening that saved its own earlier view of the
    // folder would lose the other's values: Width is written by the second, then Height by the
    // first, and Width must still be there.
    auto first = Open();
    auto second = Open();
    ASSERT_TRUE(first && second);
    first->WriteString("bs2-api-ip", "10.0.0.1");
    second->WriteInteger("Width", 800);
    first->WriteInteger("Height", 600);
    EXPECT_EQ(second->ReadString("bs2-api-ip"), "10.0.0.1");
    EXPECT_EQ(first->ReadInteger("Width"), 800);
    EXPECT_EQ(second->ReadInteger("Height"), 600);
}

TEST_F(RegistryAccessorTest, OpeningWithoutCreateNeedsAnExistingFolder)
{
    std::string whyNot;
    EXPECT_EQ(OpenSettingsFolder(FLocation, false, whyNot), nullptr);
    EXPECT_FALSE(whyNot.empty());

    // The accessor returned here is destroyed at the end of the statement, so the next opening has
    // to find the folder in the store and not through a live object.
    ASSERT_TRUE(Open(true));
    EXPECT_TRUE(Open(false));
}

#ifdef _WIN32
// Asks the registry directly, with no data buffer, so that the query yields just the type and the
// size in bytes. A key that cannot be opened leaves REG_NONE and a size of 0.
DWORD RawType(const std::string &location, const std::string &name, DWORD &size)
{
    HKEY key = nullptr;
    DWORD type = REG_NONE;
    size = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKeyPath(location).c_str(), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        RegQueryValueExW(key, Utf8ToWide(name).c_str(), nullptr, &type, nullptr, &size);
        RegCloseKey(key);
    }
    return type;
}

TEST_F(RegistryAccessorTest, RegistryKeepsTheProgramsValueTypes)
{
    auto folder = Open();
    ASSERT_TRUE(folder);
    folder->WriteString("s", "ab");
    folder->WriteInteger("i", 1);
    folder->WriteFloat("f", 1.5);

    // The size of a text includes its terminating null: "ab" takes three wide characters of 2
    // bytes, 6 in all. A float is kept as the 8 raw bytes of the double.
    const struct
    {
        const char *name;
        DWORD type;
        DWORD size;
    } expected[] = {{"s", REG_SZ, 3 * sizeof(wchar_t)}, {"i", REG_DWORD, 4}, {"f", REG_BINARY, 8}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        DWORD size = 0;
        EXPECT_EQ(RawType(FLocation, e.name, size), e.type);
        EXPECT_EQ(size, e.size);
    }
}

// An administrator's machine-wide defaults, written as reg.exe or the installer would.
class MachineDefaults
{
public:
    // The view is combined with the access rights and stays with the handle, so Set and Text work
    // in the view chosen here. EXPECT is used because a fatal assertion returns from the function,
    // which a constructor does not allow. Writing below HKEY_LOCAL_MACHINE normally needs
    // administrator rights.
    MachineDefaults(const std::string &location, REGSAM view = KEY_WOW64_64KEY)
    {
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, MachineDefaultsKeyPath(location).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | view, nullptr, &FKey, nullptr),
                  ERROR_SUCCESS);
    }
    ~MachineDefaults() { RegCloseKey(FKey); }

    // The registry wants the size in bytes with the terminating null included: L"8443" is (4 + 1)
    // * 2 = 10 bytes.
    void Set(const wchar_t *name, const std::wstring &text)
    {
        RegSetValueExW(FKey, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t)));
    }
    void Set(const wchar_t *name, DWORD number)
    {
        RegSetValueExW(FKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof(number));
    }
    std::wstring Text(const wchar_t *name) const
    {
        wchar_t text[256] = {};
        // One element of the zeroed array is kept out of the size, so the text ends in a null even
        // if the stored data has none.
        DWORD size = sizeof(text) - sizeof(wchar_t);
        RegQueryValueExW(FKey, name, nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size);
        return text;
    }

private:
    HKEY FKey = nullptr;
};

TEST_F(RegistryAccessorTest, MachineDefaultsFillInWhatTheUserHasNot)
{
    MachineDefaults machine(FLocation);
    machine.Set(L"bs2-api-ip", L"10.0.0.9");
    machine.Set(L"bs2-api-port", L"8443");
    machine.Set(L"Width", 1024);

    auto folder = Open();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->ReadString("bs2-api-ip"), "10.0.0.9");
    EXPECT_EQ(folder->ValueKind("Width"), TValueKind::Integer);
    EXPECT_EQ(folder->ReadInteger("Width"), 1024);
    // A default is checked for its type like a value of the user's own: this port was set as text
    // and is refused as an integer.
    EXPECT_EQ(FailureText([&] { folder->ReadInteger("bs2-api-port"); }),
              WrongKindMessage("bs2-api-port", TValueKind::String, TValueKind::Integer));
    EXPECT_FALSE(folder->ValueExists("bs2-userid"));

    // The user's own value wins and goes to the user's key only.
    folder->WriteString("bs2-api-ip", "192.168.1.5");
    folder->WriteStrings({{"bs2-api-port", "443"}});
    EXPECT_EQ(folder->ReadString("bs2-api-ip"), "192.168.1.5");
    EXPECT_EQ(Open(false)->ReadString("bs2-api-port"), "443");
    // Looks at the machine's key itself, since reading through the folder could not show whether a
    // write had also reached the default.
    EXPECT_EQ(machine.Text(L"bs2-api-ip"), L"10.0.0.9");
    EXPECT_EQ(machine.Text(L"bs2-api-port"), L"8443");

    // Deleting the user's value brings the default back; the default itself stays.
    folder->DeleteValue("bs2-api-ip");
    EXPECT_EQ(folder->ReadString("bs2-api-ip"), "10.0.0.9");
    // The user never wrote Width, so there is nothing of the user's to delete, and the machine's
    // value must not be taken in its place.
    folder->DeleteValue("Width");
    EXPECT_EQ(folder->ReadInteger("Width"), 1024);
}

TEST_F(RegistryAccessorTest, MachineDefaultsAreReadFromThe64BitView)
{
    // The temporary closes its key at the end of the statement, but the value stays in the
    // registry until TearDown.
    MachineDefaults(FLocation, KEY_WOW64_32KEY).Set(L"bs2-api-ip", L"10.3.2.1");
    auto folder = Open();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->ReadString("bs2-api-ip"), "");

    MachineDefaults(FLocation, KEY_WOW64_64KEY).Set(L"bs2-api-ip", L"10.6.4.1");
    // Opened anew, so the test does not demand that a folder already open notices a default added
    // later.
    EXPECT_EQ(Open()->ReadString("bs2-api-ip"), "10.6.4.1");
}

TEST_F(RegistryAccessorTest, RegistryValuesOfForeignTypesAreRefused)
{
    auto folder = Open();
    ASSERT_TRUE(folder);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKeyPath(FLocation).c_str(), 0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    // REG_QWORD is not a type the accessor writes, and REG_BINARY stands for a float at a size of
    // 8 bytes, so these 4 bytes are expected to count as foreign as well.
    const unsigned long long wide = 5;
    const unsigned char shortBinary[4] = {1, 2, 3, 4};
    RegSetValueExW(key, L"qword", 0, REG_QWORD, reinterpret_cast<const BYTE *>(&wide), sizeof(wide));
    RegSetValueExW(key, L"binary4", 0, REG_BINARY, shortBinary, sizeof(shortBinary));
    RegCloseKey(key);

    for (const char *name : {"qword", "binary4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder->ValueKind(name), TValueKind::Other);
        EXPECT_EQ(FailureText([&] { folder->ReadInteger(name); }),
                  WrongKindMessage(name, TValueKind::Other, TValueKind::Integer));
        EXPECT_EQ(FailureText([&] { folder->ReadFloat(name); }),
                  WrongKindMessage(name, TValueKind::Other, TValueKind::Float));
    }
}
#endif

} // namespace
