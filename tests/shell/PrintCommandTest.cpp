// pictora print as a script runs it: the real program against the simulator, its PDF read back.
#include "Bs2Simulator.h"
#include "SymbolDecode.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "config/ConnectionSettings.h"
#include "server_api/BS2_API.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Template = "badge";

struct TRun
{
    int status = -1;
    QString err;
};

// What a scanner reads from the barcode on each page, in page order.
QStringList Barcodes(const QString &pdf)
{
    const QString prefix = pdf + ".page";
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "200", "-png", pdf, prefix});
    EXPECT_TRUE(pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0)
        << "pdftoppm (poppler-utils) could not draw " << pdf.toStdString();
    const QFileInfo file(prefix);
    QStringList codes;
    for (const QString &page :
         QDir(file.path()).entryList({file.fileName() + "-*.png"}, QDir::Files, QDir::Name)) {
        const QImage picture(file.path() + "/" + page);
        EXPECT_NEAR(picture.width(), 85.6 / 25.4 * 200, 2) << "a page of the card's own size";
        codes << DecodeSymbol(picture, ZXing::BarcodeFormat::Code128);
    }
    return codes;
}

// The stored settings of an operator who passed the login test against the simulator, and a template
// file with a two-sided template whose front carries the user's id as a barcode.
class PrintCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitPictoraParameters();
        port = sim.start();
        StoreConnection("admin");
        TdmDDBB ddbb;
        ddbb.connectar(Db());
        TTextSettings style;
        style.FontFamily = "Liberation Sans";
        style.FontSize = 12;
        ASSERT_TRUE(ddbb.CardInsert(Template));
        ASSERT_TRUE(
            ddbb.CardFieldsInsert(Template, "front", "<barcode>", "{user_id}", {20, 120, 300, 120}, style));
        ASSERT_TRUE(ddbb.CardFieldsInsert(Template, "front", "name", "", {20, 20, 300, 40}, style));
        ASSERT_TRUE(ddbb.CardFieldsInsert(Template, "back", "<free>", "Return to reception",
                                          {20, 20, 300, 40}, style));
    }

    QString Db() const { return dir.filePath("cards.db"); }
    QString Out(const QString &name) const { return dir.filePath("out/" + name); }

    void StoreConnection(const QString &password, int serverPort = 0)
    {
        TConnectionSettings connection;
        connection.Https = false;
        connection.IP = "127.0.0.1";
        connection.Port = QString::number(serverPort ? serverPort : port);
        connection.TAPort = "1";
        connection.UserId = "admin";
        connection.Password = password;
        TAPIRegistry reg(SettingsFolder, true);
        connection.Save(reg);
        reg.WriteString(Setting::DatabasePath.Name, Db());
    }

    TRun Print(const QStringList &arguments)
    {
        QDir().mkpath(Out(QString()));
        QProcess program;
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(PICTORA_PROGRAM, arguments);
        EXPECT_TRUE(program.waitForFinished(60000)) << "pictora print did not end";
        TRun run{program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                 QString::fromUtf8(program.readAllStandardError())};
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << "standard output is the script's own";
        return run;
    }

    // user id:outcome of each card log row, oldest first.
    QStringList Logged()
    {
        TdmDDBB ddbb;
        ddbb.connectar(Db());
        QStringList rows;
        const QList<TCardLogEntry> entries = TCardLog(ddbb).Read();
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
            rows << entry->user_id + ":" + entry->outcome + ":" + entry->template_name;
        return rows;
    }

    bs2sim::Simulator sim{{30}};
    int port = 0;
    QTemporaryDir dir;
};

TEST_F(PrintCommandTest, PrintsTheUsersInTheirOrderAndLogsEachCard)
{
    const struct
    {
        const char *title;
        QStringList arguments;
        int status;
        QStringList pages; // the barcode of each page: a back reads as none
        QStringList logged;
        const char *said;
    } cases[] = {
        {"both sides",
         {"--users", "4,2-3"},
         0,
         {"4", "", "2", "", "3", ""},
         {"4:printed", "2:printed", "3:printed"},
         "User 1 of 3: .*3 of 3 cards printed"},
        {"fronts, and an id the server lacks",
         {"--users", "3,999999,2", "--sides", "front"},
         1,
         {"3", "2"},
         {"3:printed", "999999:failed", "2:printed"},
         "2 of 3 cards printed.*Not printed \\(1\\):\n.*\\(999999\\): "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const QString pdf = Out(QString(c.title) + ".pdf");
        const TRun run = Print(QStringList{"print", "--template", Template, "--pdf", pdf} + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(
            run.err.contains(QRegularExpression(c.said, QRegularExpression::DotMatchesEverythingOption)))
            << run.err.toStdString();
        EXPECT_EQ(Barcodes(pdf).join(',').toStdString(), c.pages.join(',').toStdString());
        // A job's cards are logged once the file is whole, so a user skipped on the way comes first.
        QStringList logged;
        for (const QString &row : c.logged)
            logged << row + ":" + Template;
        QStringList rows = Logged().mid(Logged().size() - logged.size());
        rows.sort();
        logged.sort();
        EXPECT_EQ(rows.join(' ').toStdString(), logged.join(' ').toStdString());
    }
    EXPECT_EQ(Logged().size(), 6);
}

TEST_F(PrintCommandTest, AFilterTakesTheUsersTheListShowsAndEachCardGetsAFile)
{
    TDM_BS2API api(nullptr);
    TResponse response;
    api.Login(response, false, "127.0.0.1", QString::number(port), "admin", "admin", "1");
    TUsers list;
    api.getUsersList(response, list, 1, QString());
    ASSERT_TRUE(response.ok);
    // Every user whose id holds "2": 2, 12, 20 to 29, in the list's order.
    QStringList expected;
    for (const auto &user : list.user)
        if (user->UserId().contains('2'))
            expected << user->UserId();
    ASSERT_GE(expected.size(), 3);

    const TRun run = Print({"print", "--template", Template, "--filter", "2", "--pdf", Out("cards.pdf"),
                            "--one-file-per-card", "--sides", "front"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList files = QDir(Out(QString())).entryList({"cards-*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), expected.size());
    QStringList printed;
    for (const QString &file : files)
        printed << Barcodes(Out(file));
    EXPECT_EQ(printed.join(',').toStdString(), expected.join(',').toStdString());
    EXPECT_FALSE(QFile::exists(Out("cards.pdf")));
}

TEST_F(PrintCommandTest, WhatCannotStartEndsWithItsReasonAndPrintsNothing)
{
    bs2sim::Simulator gone{{1}};
    const int gonePort = gone.start();
    gone.stop();
    const QString pdf = Out("cards.pdf");
    const QStringList good = {"--template", Template, "--users", "2", "--pdf", pdf};
    const struct
    {
        const char *title;
        QStringList arguments;
        std::function<void()> before;
        const char *said;
    } cases[] = {
        {"bad login", good, [&] { StoreConnection("wrong"); },
         "^Logging in.*\nError: The server cannot be used: "
         ".*login test on the configuration page"},
        {"no stored settings", good,
         [&] { QDir(qEnvironmentVariable("PICTORA_CONFIG_HOME") + "/BS2_Pictora").removeRecursively(); },
         "Error: No connection settings are stored yet\\. Start Pictora, pass the login test"},
        {"no server", good, [&] { StoreConnection("admin", gonePort); },
         "Error: The server cannot be used: "},
        {"unknown template",
         {"--template", "nope", "--users", "2", "--pdf", pdf},
         nullptr,
         "Error: The template file \".*cards\\.db\" has no card template \"nope\"\\. Its templates are: "
         ".*\"badge\""},
        {"template file missing", good, [&] { QFile::rename(Db(), Db() + ".gone"); },
         "Error: The template file \".*cards\\.db\" does not exist\\."},
        {"PDF folder missing",
         {"--template", Template, "--users", "2", "--pdf", Out("none/cards.pdf")},
         nullptr,
         "Error: The PDF file \".*none/cards\\.pdf\" cannot be written: .*Name a file in a folder you may "
         "write"},
        {"PDF path is a folder",
         {"--template", Template, "--users", "2", "--pdf", Out(QString())},
         nullptr,
         "Error: The PDF file .* cannot be written"},
        {"bad users",
         {"--template", Template, "--users", "2,two", "--pdf", pdf},
         nullptr,
         "^pictora print: --users \"two\" is not a user id.*pictora --help"},
        {"no users", {"--template", Template, "--pdf", pdf}, nullptr, "^pictora print: choose the users"},
        // Read as a reader key it would end as "Command line option port=..." instead.
        {"filter matching nobody",
         {"--template", Template, "--filter", "port=COM3", "--pdf", pdf},
         nullptr,
         "Error: No user's id, name or group holds \"port=COM3\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        if (c.before)
            c.before();
        const TRun run = Print(QStringList{"print"} + c.arguments);
        EXPECT_EQ(run.status, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QRegularExpression(c.said))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_TRUE(QDir(Out(QString())).entryList(QDir::Files).isEmpty());
        QFile::rename(Db() + ".gone", Db());
        StoreConnection("admin");
    }
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(PrintCommandTest, TheDemoPrintsWithItsOwnServerAndTemplate)
{
    const TRun run =
        Print({"--demo", "print", "--template", "demo-badge", "--users", "2-3", "--pdf", Out("demo.pdf")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(Barcodes(Out("demo.pdf")).join(',').toStdString(), "2,,3,");
    EXPECT_TRUE(Logged().isEmpty()) << "the operator's own template file is left alone";
}

} // namespace
