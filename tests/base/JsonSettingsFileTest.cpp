// The JSON settings file's own promises: a readable typed layout, damaged files
// reported and never overwritten, failed writes leaving the old file in place.
#include "base/JsonSettingsFile.h"

#include "FileSizeCap.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Answers an empty string for a file that cannot be opened, as for one that is empty.
std::string Contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so a
// reader that follows sees the whole text.
void Put(const fs::path &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Gives each test a folder of its own inside a temporary root. SetUp creates the folder but not
// FFile, so a test starts without settings until it writes some.
class JsonSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFolder = FRoot.Path() / "BS2_Test";
        fs::create_directory(FFolder);
        FFile = FFolder / TJsonSettingsFile::FileName;
    }

    // Sorted; the lock file stays once made, so only the file and its lock are expected.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(FFolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Listed in the order FolderEntries sorts them: the shorter name is a prefix of the longer one
    // and so comes first.
    static std::vector<std::string> FileAndLock() { return {"settings.json", "settings.json.lock"}; }

    TTempFolder FRoot;
    fs::path FFolder, FFile;
};

TEST_F(JsonSettingsFileTest, FileHoldsTypedEntriesAnAdminCanRead)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteString("bs2-api-ip", "10.0.0.1");
    folder.WriteInteger("nDevice", 3);
    folder.WriteFloat("Contrast", 1.5);

    // Comparing parsed documents leaves key order and spacing out of it; the layout is checked
    // separately by looking for a line break.
    const auto doc = nlohmann::json::parse(Contents(FFile));
    EXPECT_EQ(doc, nlohmann::json::parse(R"({
        "bs2-api-ip": {"type": "string", "value": "10.0.0.1"},
        "nDevice": {"type": "integer", "value": 3},
        "Contrast": {"type": "float", "value": 1.5}})"));
    EXPECT_NE(Contents(FFile).find('\n'), std::string::npos) << "one line per entry, not one long line";
    EXPECT_EQ(FolderEntries(), FileAndLock()) << "no temporary file left behind";
}

TEST_F(JsonSettingsFileTest, ValuesAnAdminWroteByHandAreRead)
{
    // The float is written as a plain 2, which JSON parses as an integer number; the entry's
    // "type" must make it a float all the same.
    Put(FFile, R"({"Brightness": {"type": "float", "value": 2}, "Left": {"type": "integer", "value": -5}})");
    TJsonSettingsFile folder(FFolder.string());
    EXPECT_EQ(folder.ReadFloat("Brightness"), 2.0);
    EXPECT_EQ(folder.ReadInteger("Left"), -5);
}

TEST_F(JsonSettingsFileTest, DamagedFileIsReportedAndNeverOverwritten)
{
    // Each text breaks the format in its own way: nothing at all, a cut-off document, an array at
    // the top, a bare value, an unknown type, digits in quotes, a number too large for 32 bits
    // (4294967296 is 2^32), a fraction, and an unexpected extra key.
    const std::vector<std::string> damaged = {
        "",
        "{\"language\": {\"type\": \"string\", \"value\": \"ENG\"",
        "[1, 2]",
        R"({"language": "ENG"})",
        R"({"language": {"type": "text", "value": "ENG"}})",
        R"({"nDevice": {"type": "integer", "value": "3"}})",
        R"({"nDevice": {"type": "integer", "value": 4294967296}})",
        R"({"nDevice": {"type": "integer", "value": 1.5}})",
        R"({"nDevice": {"type": "integer", "value": 1, "extra": 2}})",
    };
    for (const std::string &text : damaged) {
        SCOPED_TRACE(text);
        Put(FFile, text);
        const std::string message = FailureText([&] { TJsonSettingsFile folder(FFolder.string()); });
        EXPECT_NE(message.find(FFile.string()), std::string::npos) << message;
        EXPECT_NE(message.find("Repair it or move it away"), std::string::npos) << message;
        EXPECT_EQ(Contents(FFile), text);
    }
}

TEST_F(JsonSettingsFileTest, FileDamagedAfterOpeningStopsReadsAndWrites)
{
    // The object is opened while all is well and the file is damaged behind its back. The calls
    // below can notice that only by reading the file again, not by relying on what was loaded
    // earlier.
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteString("language", "ENG");
    const std::string damaged = "{ not json";
    Put(FFile, damaged);

    EXPECT_NE(FailureText([&] { folder.ReadString("language"); }).find("is damaged"), std::string::npos);
    EXPECT_NE(FailureText([&] { folder.WriteString("language", "CAT"); }).find("is damaged"),
              std::string::npos);
    EXPECT_NE(FailureText([&] { folder.DeleteValue("language"); }).find("is damaged"), std::string::npos);
    EXPECT_EQ(Contents(FFile), damaged);
}

TEST_F(JsonSettingsFileTest, UncreatableFolderIsReported)
{
    // The first attempt fails on the parent, since nothing can be created inside a plain file; the
    // second asks for the plain file itself as the folder.
    Put(FRoot.Path() / "blocked", "a file where a folder should be");
    std::string whyNot;
    EXPECT_EQ(OpenSettingsFolder((FRoot.Path() / "blocked" / "BS2_Test").string(), true, whyNot), nullptr);
    EXPECT_NE(whyNot.find((FRoot.Path() / "blocked").string()), std::string::npos) << whyNot;

    // Cleared so that the last check cannot pass on the text left by the first attempt.
    whyNot.clear();
    EXPECT_EQ(OpenSettingsFolder((FRoot.Path() / "blocked").string(), true, whyNot), nullptr);
    EXPECT_FALSE(whyNot.empty());
}

TEST_F(JsonSettingsFileTest, SomethingElseInPlaceOfTheFileIsReported)
{
    // A directory under the file's name exists but cannot be read as settings, and must not be
    // taken for a missing file.
    fs::create_directory(FFile);
    EXPECT_NE(FailureText([&] { TJsonSettingsFile folder(FFolder.string()); }).find("is not a file"),
              std::string::npos);
}

TEST_F(JsonSettingsFileTest, FailedWriteKeepsTheOldFile)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteString("bs2-userid", "admin");
    const std::string before = Contents(FFile);

    std::string message;
    {
        // 16 bytes are far too few for the 200 characters to be saved, so the write fails. The cap
        // goes out of scope before the checks, which do their own file access.
        TFileSizeCap cap(16);
        message = FailureText([&] { folder.WriteString("bs2-api-url", std::string(200, 'x')); });
    }
    EXPECT_NE(message.find("Cannot write the settings file \"" + FFile.string() + "\""), std::string::npos)
        << message;
    EXPECT_NE(message.find("previous settings are kept"), std::string::npos) << message;
    EXPECT_EQ(Contents(FFile), before);
    EXPECT_EQ(FolderEntries(), FileAndLock()) << "temporary file removed";
    EXPECT_EQ(folder.ReadString("bs2-userid"), "admin");
}

TEST_F(JsonSettingsFileTest, NumbersJsonCannotHoldAreRefused)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteFloat("Contrast", 1.5);
    const std::string before = Contents(FFile);
    // JSON has no notation for these three values, so they must be refused before anything is
    // saved; the earlier 1.5 has to survive.
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        EXPECT_NE(FailureText([&] { folder.WriteFloat("Contrast", value); }).find("only finite numbers"),
                  std::string::npos);
    }
    EXPECT_EQ(Contents(FFile), before);
    EXPECT_EQ(folder.ReadFloat("Contrast"), 1.5);
}

// Several values given at once reach the file in one save: a write that fails part
// way leaves none of them, where one save per value would have kept the first.
TEST_F(JsonSettingsFileTest, ValuesWrittenTogetherAreAllOrNothing)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteString("bs2-userid", "admin");
    const std::string before = Contents(FFile);

    const TNamedStrings values = {{"bs2-userid", "operator"}, {"bs2-api-url", std::string(400, 'x')}};
    std::string message;
    {
        // "operator" is only three characters longer than "admin", so it fits into the 100 spare
        // bytes, while the 400 characters of the second value do not.
        TFileSizeCap cap(before.size() + 100); // room for the first value alone
        message = FailureText([&] { folder.WriteStrings(values); });
    }
    EXPECT_NE(message.find("Cannot write the settings file"), std::string::npos) << message;
    EXPECT_EQ(Contents(FFile), before);

    // The same values go through without the cap, which shows that the size limit alone caused the
    // failure.
    folder.WriteStrings(values);
    EXPECT_EQ(folder.ReadString("bs2-userid"), "operator");
    EXPECT_EQ(folder.ReadString("bs2-api-url"), std::string(400, 'x'));
}

// Starts SETTINGS_WRITER as a separate process with the folder, the name prefix and the count as
// its arguments. Answers its process id, or -1 when it could not be started.
pid_t StartWriter(const std::string &folder, const std::string &prefix, int count)
{
    // Kept in a variable because argv points into it until posix_spawn has returned.
    const std::string countText = std::to_string(count);
    const char *argv[] = {SETTINGS_WRITER, folder.c_str(), prefix.c_str(), countText.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, SETTINGS_WRITER, nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return -1;
    return pid;
}

// Waits for the process to end, trying again when a signal interrupts the wait. A failed wait and
// a process killed by a signal both give -1, so a crash cannot pass for exit status 0.
int ExitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(JsonSettingsFileTest, TwoCopiesWritingAtOnceKeepEveryValue)
{
    const int count = 200;
    // Both processes are started before either is waited for, so that their writes can overlap.
    const pid_t first = StartWriter(FFolder.string(), "first", count);
    const pid_t second = StartWriter(FFolder.string(), "second", count);
    // Stops the test after a failed start: waitpid takes -1 to mean any child process.
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitStatus(first), 0);
    EXPECT_EQ(ExitStatus(second), 0);

    TJsonSettingsFile folder(FFolder.string());
    int kept = 0;
    // The writers are expected to have stored n under "first-n" and "second-n" for n from 0 to
    // 199. A save that dropped the other process's entries leaves the count below 400. ValueKind
    // is asked first, so a missing value merely goes uncounted and ReadInteger is not called for
    // it.
    for (const char *prefix : {"first", "second"})
        for (int n = 0; n < count; ++n)
            if (folder.ValueKind(std::string(prefix) + "-" + std::to_string(n)) == TValueKind::Integer &&
                folder.ReadInteger(std::string(prefix) + "-" + std::to_string(n)) == n)
                ++kept;
    EXPECT_EQ(kept, 2 * count);
    EXPECT_EQ(FolderEntries(), FileAndLock());
}

// The mask keeps the permission bits and drops the file type: a regular file's 0100600 becomes
// 0600. Answers 0 when the file cannot be examined.
mode_t Mode(const fs::path &path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The inode number identifies the file itself rather than its name, so it tells a file rewritten
// in place from a new one moved over it. Answers 0 when the file cannot be examined.
ino_t Inode(const fs::path &path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(JsonSettingsFileTest, NewFileIsPrivateAndAReplacedFileKeepsItsMode)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteString("language", "ENG");
    EXPECT_EQ(Mode(FFile), mode_t(0600));

    // Differs from the 0600 a new file gets, so a save that fell back to that mode would show.
    ASSERT_EQ(::chmod(FFile.c_str(), 0640), 0);
    folder.WriteString("language", "CAT");
    EXPECT_EQ(Mode(FFile), mode_t(0640));
    EXPECT_EQ(folder.ReadString("language"), "CAT");
}

// Read-only is read from the permission bits, so it holds for an administrator too,
// whose writes the system itself would let through.
struct ReadOnlyCase
{
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *what;
    bool folderReadOnly; // else the file
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of as
// raw bytes.
void PrintTo(const ReadOnlyCase &c, std::ostream *os)
{
    *os << c.what;
}

class ReadOnlySettings : public JsonSettingsFileTest, public ::testing::WithParamInterface<ReadOnlyCase>
{
protected:
    // Restores the owner's write permission, without which an ordinary user could not delete the
    // entries of a read-only folder when the temporary root is cleared away.
    void TearDown() override
    {
        ::chmod(FFolder.c_str(), 0700);
        ::chmod(FFile.c_str(), 0600);
    }
};

TEST_P(ReadOnlySettings, AreNeverWrittenAndTheSaveSaysWhy)
{
    const ReadOnlyCase c = GetParam();
    const std::string named =
        c.folderReadOnly ? "the folder \"" + FFolder.string() + "\" is read-only" : "the file is read-only";
    Put(FFile, R"({"language": {"type": "string", "value": "ENG"}})");
    const std::string before = Contents(FFile);
    const ino_t inode = Inode(FFile);
    // Taken before a TJsonSettingsFile exists, so it lists the settings file alone; the comparison
    // at the end therefore also rules out a new lock file.
    const std::vector<std::string> entries = FolderEntries();
    if (c.folderReadOnly)
        ASSERT_EQ(::chmod(FFolder.c_str(), 0555), 0);
    else
        ASSERT_EQ(::chmod(FFile.c_str(), 0444), 0);
    // Read after the chmod: 0444 in the file case, the mode the file was created with in the
    // folder case.
    const mode_t fileMode = Mode(FFile);

    TJsonSettingsFile folder(FFolder.string());
    EXPECT_EQ(folder.ReadString("language"), "ENG") << "reading still works";
    // Covers single values of each type, several values at once and deletion, as each of these
    // would have to save the file.
    const std::vector<std::function<void()>> writes = {
        [&] { folder.WriteString("language", "CAT"); },
        [&] { folder.WriteInteger("nDevice", 1); },
        [&] { folder.WriteFloat("Contrast", 2.0); },
        [&] { folder.WriteStrings({{"bs2-userid", "admin"}}); },
        [&] { folder.DeleteValue("language"); },
    };
    for (const auto &write : writes) {
        const std::string message = FailureText(write);
        EXPECT_NE(message.find("Cannot write the settings file \"" + FFile.string() + "\""),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(named), std::string::npos) << message;
        EXPECT_NE(message.find("make it writable"), std::string::npos) << message;
    }
    EXPECT_EQ(Contents(FFile), before);
    EXPECT_EQ(Inode(FFile), inode) << "the file was replaced";
    EXPECT_EQ(Mode(FFile), fileMode);
    EXPECT_EQ(FolderEntries(), entries) << "nothing new in the folder";
    EXPECT_NO_THROW(folder.DeleteValue("never-written")) << "deleting nothing writes nothing";
}

// The cases appear as Kinds/ReadOnlySettings.AreNeverWrittenAndTheSaveSaysWhy/File and /Folder.
INSTANTIATE_TEST_SUITE_P(Kinds, ReadOnlySettings,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"Folder", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase> &info) {
                             return std::string(info.param.what);
                         });

} // namespace
