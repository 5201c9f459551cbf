/*
 * Exercises TTavIni on files in a temporary folder. The object loads its file when constructed and
 * answers from memory until update is called; a setter writes the file at once and throws when it
 * cannot. Section and key names match in any case, and a missing or unusable value gives the
 * caller's default.
 */
#include "encoder/UIniFiles.h"
#include "base/Exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TavIniTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Replaces the whole file and closes it on return, so a TTavIni made or updated next sees the
    // full text.
    QString Write(const QByteArray &text)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    QTemporaryDir folder;
    const QString path = folder.filePath("reader.ini");
};

TEST_F(TavIniTest, ReadsValuesByNameInAnyCaseAndFallsBackToTheDefault)
{
    Write(
        "; the reader\n[RDW125]\nComm=Serial\nportnum = 4\nBaudrate=fast\nFlag=1\nWhen=2026-12-20T08:30:00\n"
        "\n[other]\nComm=Udp\n");
    const TTavIni ini(path);
    EXPECT_EQ(ini.getStr("rdw125", "COMM", "-"), "Serial");
    EXPECT_EQ(ini.getStr("Other", "Comm", "-"), "Udp");
    EXPECT_EQ(ini.getInt("RDW125", "PortNum", 1), 4);
    EXPECT_EQ(ini.getInt("RDW125", "Baudrate", 9600), 9600); // not a number
    EXPECT_EQ(ini.getInt("RDW125", "Databits", 8), 8);       // absent
    EXPECT_EQ(ini.getStr("Missing", "Comm", "none"), "none");
    EXPECT_TRUE(ini.getBool("RDW125", "Flag", false));
    EXPECT_EQ(ini.getDateTime("RDW125", "When", QDateTime()),
              QDateTime::fromString("2026-12-20T08:30:00", Qt::ISODate));
    QStringList keys;
    ini.ReadSection("rdw125", keys);
    // Keys come back in file order and as the file spells them, whatever the case of the section
    // name asked for.
    EXPECT_EQ(keys, QStringList({"Comm", "portnum", "Baudrate", "Flag", "When"}));
}

TEST_F(TavIniTest, SettersWriteTheFileAtOnce)
{
    TTavIni ini(folder.filePath("new.ini")); // a missing file is an empty one
    const QDateTime when = QDateTime::fromString("2026-01-02T03:04:05", Qt::ISODate);
    ini.setStr("RDW125", "Comm", "Udp");
    ini.setInt("RDW125", "PortRecv", 1002);
    ini.setBool("RDW125", "On", true);
    ini.setBool("RDW125", "Off", false);
    ini.setDateTime("Log", "Last", when);
    ini.setStr("rdw125", "COMM", "Serial"); // the same key, whatever its case

    // A second object has just the file to go by, so it shows what really reached the disk.
    const TTavIni reread(folder.filePath("new.ini"));
    EXPECT_EQ(reread.getStr("RDW125", "Comm", ""), "Serial");
    EXPECT_EQ(reread.getInt("RDW125", "PortRecv", 0), 1002);
    // Here and below the default is the opposite of the stored value, so a lost key would show.
    EXPECT_TRUE(reread.getBool("RDW125", "On", false));
    EXPECT_FALSE(reread.getBool("RDW125", "Off", true));
    EXPECT_EQ(reread.getDateTime("Log", "Last", QDateTime()), when);
    QFile file(folder.filePath("new.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The later COMM replaced the value in place and kept the first spelling; booleans are stored
    // as 1 and 0.
    EXPECT_EQ(file.readAll(),
              "[RDW125]\nComm=Serial\nPortRecv=1002\nOn=1\nOff=0\n\n[Log]\nLast=2026-01-02T03:04:05\n");
}

TEST_F(TavIniTest, UpdateReadsTheFileAgain)
{
    Write("[A]\nx=1\n");
    TTavIni ini(path);
    Write("[A]\nx=2\ny=3\n");
    EXPECT_EQ(ini.getInt("A", "x", 0), 1);
    ini.update();
    EXPECT_EQ(ini.getInt("A", "x", 0), 2);
    EXPECT_EQ(ini.getInt("A", "y", 0), 3);
}

TEST_F(TavIniTest, AFileThatCannotBeWrittenIsAReadableError)
{
    // Constructing over a missing folder is no error; the setter fails, as the folder is not
    // created for it.
    TTavIni ini(folder.filePath("no/such/folder/reader.ini"));
    try {
        ini.setInt("A", "x", 1);
        ADD_FAILURE() << "the write was reported done";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("reader.ini")) << e.Message().toStdString();
    }
}

} // namespace
