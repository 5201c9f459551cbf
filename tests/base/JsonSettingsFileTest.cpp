// The JSON settings file's own promises: a readable typed layout, damaged files
// reported and never overwritten, failed writes leaving the old file in place.
#include "base/JsonSettingsFile.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary) << text;
}

class JsonSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFolder = FRoot.Path() / "BS2_Test";
        fs::create_directory(FFolder);
        FFile = FFolder / TJsonSettingsFile::FileName;
    }

    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(FFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TTempFolder FRoot;
    fs::path FFolder, FFile;
};

TEST_F(JsonSettingsFileTest, FileHoldsTypedEntriesAnAdminCanRead)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteString("bs2-api-ip", "10.0.0.1");
    folder.WriteInteger("nDevice", 3);
    folder.WriteFloat("Contrast", 1.5);

    const auto doc = nlohmann::json::parse(Contents(FFile));
    EXPECT_EQ(doc, nlohmann::json::parse(R"({
        "bs2-api-ip": {"type": "string", "value": "10.0.0.1"},
        "nDevice": {"type": "integer", "value": 3},
        "Contrast": {"type": "float", "value": 1.5}})"));
    EXPECT_NE(Contents(FFile).find('\n'), std::string::npos) << "one line per entry, not one long line";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.json"}) << "no temporary file left behind";
}

TEST_F(JsonSettingsFileTest, ValuesAnAdminWroteByHandAreRead)
{
    Put(FFile, R"({"Brightness": {"type": "float", "value": 2}, "Left": {"type": "integer", "value": -5}})");
    TJsonSettingsFile folder(FFolder.string());
    EXPECT_EQ(folder.ReadFloat("Brightness"), 2.0);
    EXPECT_EQ(folder.ReadInteger("Left"), -5);
}

TEST_F(JsonSettingsFileTest, DamagedFileIsReportedAndNeverOverwritten)
{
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
    Put(FRoot.Path() / "blocked", "a file where a folder should be");
    std::string whyNot;
    EXPECT_EQ(OpenSettingsFolder((FRoot.Path() / "blocked" / "BS2_Test").string(), true, whyNot), nullptr);
    EXPECT_NE(whyNot.find((FRoot.Path() / "blocked").string()), std::string::npos) << whyNot;

    whyNot.clear();
    EXPECT_EQ(OpenSettingsFolder((FRoot.Path() / "blocked").string(), true, whyNot), nullptr);
    EXPECT_FALSE(whyNot.empty());
}

TEST_F(JsonSettingsFileTest, SomethingElseInPlaceOfTheFileIsReported)
{
    fs::create_directory(FFile);
    EXPECT_NE(FailureText([&] { TJsonSettingsFile folder(FFolder.string()); }).find("is not a file"),
              std::string::npos);
}

// Caps the size of files this process may write, the way a full disk stops a write.
class FileSizeCap
{
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = FOld;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

TEST_F(JsonSettingsFileTest, FailedWriteKeepsTheOldFile)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteString("bs2-userid", "admin");
    const std::string before = Contents(FFile);

    std::string message;
    {
        FileSizeCap cap(16);
        message = FailureText([&] { folder.WriteString("bs2-api-url", std::string(200, 'x')); });
    }
    EXPECT_NE(message.find("Cannot write the settings file \"" + FFile.string() + "\""), std::string::npos)
        << message;
    EXPECT_NE(message.find("previous settings are kept"), std::string::npos) << message;
    EXPECT_EQ(Contents(FFile), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.json"}) << "temporary file removed";
    EXPECT_EQ(folder.ReadString("bs2-userid"), "admin");
}

TEST_F(JsonSettingsFileTest, NumbersJsonCannotHoldAreRefused)
{
    TJsonSettingsFile folder(FFolder.string());
    folder.WriteFloat("Contrast", 1.5);
    const std::string before = Contents(FFile);
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        EXPECT_NE(FailureText([&] { folder.WriteFloat("Contrast", value); }).find("only finite numbers"),
                  std::string::npos);
    }
    EXPECT_EQ(Contents(FFile), before);
    EXPECT_EQ(folder.ReadFloat("Contrast"), 1.5);
}

} // namespace
