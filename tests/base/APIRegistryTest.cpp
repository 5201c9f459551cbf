/*
 * Checks the folder-based settings of TAPIRegistry through both its static calls and its
 * instances, on results and on failure texts. Fixture tests run against their own
 * TScopedConfigHome, so FolderPath() and SettingsFile() point into a root that belongs to one test
 * alone. MessageOf turns a failure into a string, which lets a test compare what two different
 * calls report. Contents and Put read and plant the bytes on disk directly, without going through
 * the API.
 */
#include "base/APIRegistry.h"
#include "base/Exception.h"

#include "ConfigHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace {

const QString kFolder = QStringLiteral("BS2_Test");

// Catches Exception alone; an exception of another type escapes to the test framework. Success has
// a text of its own, so it cannot be mistaken for a failure with an empty message.
QString MessageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("(no failure)");
}

// A file that cannot be opened reads as empty, just like an empty file.
QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this function only: after a failed open the test is marked as failed,
// but the caller carries on. QFile closes the file on leaving the scope, so the bytes are written
// before the caller goes on.
void Put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets its own configuration root.
class APIRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FHome.isValid()); }

    QString FolderPath() const { return FHome.filePath(kFolder); }
    QString SettingsFile() const { return FHome.filePath(kFolder + "/settings.json"); }

    TScopedConfigHome FHome;
};

TEST_F(APIRegistryTest, FolderLivesUnderTheConfigurationRoot)
{
    EXPECT_EQ(TAPIRegistry::FolderLocation(kFolder), FolderPath());
}

TEST_F(APIRegistryTest, FirstReadOnAFreshMachineCreatesTheFolder)
{
    EXPECT_FALSE(QDir(FolderPath()).exists());
    // Reading has a side effect here: the missing value answers an empty string, and the folder
    // exists afterwards.
    EXPECT_EQ(TAPIRegistry::GetString(kFolder, "language"), "");
    EXPECT_TRUE(QDir(FolderPath()).exists());
}

TEST_F(APIRegistryTest, ClassOperationsRoundTrip)
{
    // Mixes characters of two, three and four UTF-8 bytes; the last one also takes a surrogate
    // pair in a QString.
    const QString unicode = QString::fromUtf8("Ün\xC3\xAF \xE2\x82\xAC \xF0\x9D\x84\x9E");
    TAPIRegistry::SetString(kFolder, "bs2-userid", unicode);
    TAPIRegistry::SetInteger(kFolder, "Width", -1024);
    EXPECT_EQ(TAPIRegistry::GetString(kFolder, "bs2-userid"), unicode);
    EXPECT_EQ(TAPIRegistry::GetInteger(kFolder, "Width"), -1024);
}

TEST_F(APIRegistryTest, IntegerThatIsMissingOrNotAnIntegerFailsWithItsName)
{
    TAPIRegistry::SetString(kFolder, "Left", "10");
    // The stored type decides, not the value: 1.0 is whole and "10" is all digits, yet neither may
    // be read as an integer.
    TAPIRegistry(kFolder, true).WriteFloat("Top", 1.0);
    for (const char *name : {"nDevice", "Left", "Top"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MessageOf([&] { TAPIRegistry::GetInteger(kFolder, name); }),
                  QString("\"%1\" integer don't exists.").arg(name));
    }
}

TEST_F(APIRegistryTest, BoolsAreIntegersOneAndZero)
{
    TAPIRegistry::SetBool(kFolder, "on", true);
    TAPIRegistry::SetBool(kFolder, "off", false);
    // 7 is neither of the two numbers SetBool stores, and still has to read as true.
    TAPIRegistry::SetInteger(kFolder, "seven", 7);
    EXPECT_EQ(TAPIRegistry::GetInteger(kFolder, "on"), 1);
    EXPECT_EQ(TAPIRegistry::GetInteger(kFolder, "off"), 0);
    EXPECT_TRUE(TAPIRegistry::GetBool(kFolder, "on"));
    EXPECT_FALSE(TAPIRegistry::GetBool(kFolder, "off"));
    EXPECT_TRUE(TAPIRegistry::GetBoolExcept(kFolder, "seven"));
}

TEST_F(APIRegistryTest, GetBoolAnswersFalseWhereGetBoolExceptFails)
{
    // The string "1" looks like a set flag but has the wrong type, so it must be treated like a
    // name that was never written.
    TAPIRegistry::SetString(kFolder, "text", "1");
    for (const char *name : {"never-written", "text"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TAPIRegistry::GetBool(kFolder, name));
        EXPECT_NE(MessageOf([&] { TAPIRegistry::GetBoolExcept(kFolder, name); }), "(no failure)");
    }
    EXPECT_EQ(MessageOf([&] { TAPIRegistry::GetBoolExcept(kFolder, "never-written"); }),
              "\"never-written\" integer don't exists.");
}

TEST_F(APIRegistryTest, DeletingAMissingValueChangesNothing)
{
    TAPIRegistry::SetString(kFolder, "last-card", "card-2");
    // Taken after a first write so that there is a file to compare; comparing bytes also catches a
    // mere reordering or reformatting.
    const QByteArray before = Contents(SettingsFile());
    EXPECT_NO_THROW(TAPIRegistry::DelValue(kFolder, "never-written"));
    EXPECT_EQ(Contents(SettingsFile()), before);

    TAPIRegistry::DelValue(kFolder, "last-card");
    EXPECT_FALSE(TAPIRegistry(kFolder, false).ValueExists("last-card"));
}

TEST_F(APIRegistryTest, InstanceReadsAndWritesEveryType)
{
    TAPIRegistry folder(kFolder, true);
    // 88.125 is 88 + 1/8, which a double holds exactly, so the comparison below needs no
    // tolerance.
    folder.WriteFloat("RCapture.Width", 88.125);
    folder.WriteBool("flag", true);
    folder.WriteString("ddbb_path_with_filename", "C:\\Users\\Public\\Documents\\Pictora_BBDD.db");
    EXPECT_EQ(folder.ReadFloat("RCapture.Width"), 88.125);
    EXPECT_TRUE(folder.ReadBool("flag"));
    EXPECT_EQ(folder.ReadString("ddbb_path_with_filename"), "C:\\Users\\Public\\Documents\\Pictora_BBDD.db");
    // WriteBool stores an integer, which is why the message for "flag" speaks of one.
    EXPECT_TRUE(MessageOf([&] { folder.ReadString("flag"); }).contains("holds an integer, not a string"));
    EXPECT_TRUE(MessageOf([&] { folder.ReadFloat("Brightness"); }).contains("\"Brightness\""));
}

TEST_F(APIRegistryTest, FolderThatCannotBeOpenedNamesTheFolder)
{
    const QString expected = "Error opening \\SYSTEM\\CurrentControlSet\\Services\\" + kFolder;
    // The folder does not exist yet and false does not create it. Only the first line of the
    // message is compared, as the lines after it vary with the cause.
    EXPECT_EQ(MessageOf([] { TAPIRegistry(kFolder, false); }).section('\n', 0, 0), expected);

    // With a plain file in its place the folder cannot be created either, so asking for creation
    // must fail too.
    Put(FolderPath(), "a file where the folder should be");
    const QString message = MessageOf([] { TAPIRegistry(kFolder, true); });
    EXPECT_EQ(message.section('\n', 0, 0), expected);
    EXPECT_TRUE(message.contains(FolderPath())) << message.toStdString();
    QString whyNot;
    EXPECT_EQ(TAPIRegistry::TryOpen(kFolder, true, whyNot), nullptr) << "answered, not thrown";
    EXPECT_EQ(whyNot, message);
    EXPECT_FALSE(TAPIRegistry::GetBool(kFolder, "flag"));
    EXPECT_TRUE(MessageOf([] { TAPIRegistry::SetString(kFolder, "language", "CAT"); }).startsWith(expected));
}

TEST_F(APIRegistryTest, DamagedSettingsFileIsReportedAndKept)
{
    // Put creates no directories, so the folder has to be there first.
    ASSERT_TRUE(QDir().mkpath(FolderPath()));
    const QByteArray damaged = "{\"language\": ";
    Put(SettingsFile(), damaged);

    const QString message = MessageOf([] { TAPIRegistry(kFolder, true); });
    EXPECT_TRUE(message.contains(SettingsFile())) << message.toStdString();
    EXPECT_TRUE(message.contains("Repair it or move it away")) << message.toStdString();
    QString whyNot;
    // TryOpen answers null for a folder that cannot be opened, but a damaged settings file is
    // raised even here, with the same message the constructor gives.
    EXPECT_EQ(MessageOf([&] { TAPIRegistry::TryOpen(kFolder, true, whyNot); }), message)
        << "not a folder that cannot be opened";
    EXPECT_FALSE(TAPIRegistry::GetBool(kFolder, "flag"));
    EXPECT_EQ(MessageOf([] { TAPIRegistry::SetString(kFolder, "language", "CAT"); }), message);
    EXPECT_EQ(Contents(SettingsFile()), damaged);
}

TEST(APIRegistry, AddJSONEscapeCodes)
{
    // The C++ literals are escaped themselves: the second backslash case turns the three
    // characters a\b into the four characters a\\b.
    const struct
    {
        QString in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"\\\"", "\\\\\\\""}, // backslash then quote: three backslashes before the quote
    };
    for (const auto &c : cases)
        EXPECT_EQ(TAPIRegistry::AddJSONEscapeCodes(c.in), c.out) << c.in.toStdString();
}

} // namespace
