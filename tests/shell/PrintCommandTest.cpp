// pictora print as a script runs it: the real program against the simulator, its PDF read back.
#include "PrintCommandRun.h"

namespace {

// Both cases run against one fixture, so the log grows from case to case and the checks allow for
// that.
TEST_F(PrintCommandTest, PrintsTheUsersInTheirOrderAndLogsEachCard)
{
    const struct
    {
        const char *title;
        QStringList arguments;
        // 0 when every card was printed, 1 when some user was not. A run that cannot start at all
        // ends with 2, as a later test checks.
        int status;
        QStringList pages; // the barcode of each page: a back reads as none
        QStringList logged;
        // A regular expression searched for in the whole error output. Here a dot also matches a
        // line end, so ".*" can reach from a progress line to the closing summary.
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
        // Joining keeps the empty entries visible: both sides of 4, 2 and 3 read as "4,,2,,3,", so
        // a missing back page or a swapped order fails.
        EXPECT_EQ(Barcodes(pdf).join(',').toStdString(), c.pages.join(',').toStdString());
        // A job's cards are logged once the file is whole, so a user skipped on the way comes first.
        QStringList logged;
        for (const QString &row : c.logged)
            logged << row + ":" + Template;
        // Takes only this case's rows from the end of the log. In the second case the log holds 6
        // rows and 3 are expected, so mid(3) leaves out the first case's.
        QStringList rows = Logged().mid(Logged().size() - logged.size());
        rows.sort();
        logged.sort();
        EXPECT_EQ(rows.join(' ').toStdString(), logged.join(' ').toStdString());
    }
    // Three rows from each case; the user the server lacks is logged too, as failed.
    EXPECT_EQ(Logged().size(), 6);
}

// The expected users are worked out from the simulator's own list, fetched through the API, and
// not written down as fixed ids.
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
    // Looks at ids alone, while the program's filter also covers names and groups. The two agree
    // as long as no name or group of another simulated user holds a "2".
    for (const auto &user : list.user)
        if (user->UserId().contains('2'))
            expected << user->UserId();
    // Keeps the test from passing on an empty or very short list, where order would prove little.
    ASSERT_GE(expected.size(), 3);

    const TRun run = Print({"print", "--template", Template, "--filter", "2", "--pdf", Out("cards.pdf"),
                            "--one-file-per-card", "--sides", "front"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The files are read in name order and compared with the list's order, so their names must
    // sort in the order the cards were printed.
    const QStringList files = QDir(Out(QString())).entryList({"cards-*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), expected.size());
    QStringList printed;
    for (const QString &file : files)
        printed << Barcodes(Out(file));
    EXPECT_EQ(printed.join(',').toStdString(), expected.join(',').toStdString());
    // With one file per card the given path only supplies the start of the names; no file appears
    // under the path itself.
    EXPECT_FALSE(QFile::exists(Out("cards.pdf")));
}

// Each case spoils one thing, runs the program, and expects status 2, the fitting message and no
// output. The set-up is then put back for the next case.
TEST_F(PrintCommandTest, WhatCannotStartEndsWithItsReasonAndPrintsNothing)
{
    // Starting and stopping a second simulator yields a port number on which nothing answers any
    // more.
    bs2sim::Simulator gone{{1}};
    const int gonePort = gone.start();
    gone.stop();
    const QString pdf = Out("cards.pdf");
    const QStringList good = {"--template", Template, "--users", "2", "--pdf", pdf};
    const struct
    {
        const char *title;
        QStringList arguments;
        // Spoils the stored settings or the template file just before the run. It is null where
        // the arguments alone are at fault, and calling an empty std::function would throw, hence
        // the test in the loop.
        std::function<void()> before;
        // Matched without the dot option of the first test: ".*" stays within one line, "^" means
        // the very start of the output, and a line end has to be written as \n.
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
        // Print creates the folder before each run, so an empty listing means that no file under
        // another name, such as a partial one, was left behind either.
        EXPECT_TRUE(QDir(Out(QString())).entryList(QDir::Files).isEmpty());
        // Undoes whatever the case did. The rename simply fails when there is no ".gone" file, and
        // StoreConnection writes back the password, the simulator's port and the database path,
        // even after the settings folder was removed.
        QFile::rename(Db() + ".gone", Db());
        StoreConnection("admin");
    }
    // Read after the last restore, when the template file is back under its own name. None of the
    // cases may have logged a card.
    EXPECT_TRUE(Logged().isEmpty());
}

// The stored settings still point to the fixture's simulator and template file, neither of which
// has a "demo-badge" from SetUp.
TEST_F(PrintCommandTest, TheDemoPrintsWithItsOwnServerAndTemplate)
{
    const TRun run =
        Print({"--demo", "print", "--template", "demo-badge", "--users", "2-3", "--pdf", Out("demo.pdf")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Users 2 and 3 with both sides: each id is followed by the empty entry of its back, which
    // gives the trailing comma.
    EXPECT_EQ(Barcodes(Out("demo.pdf")).join(',').toStdString(), "2,,3,");
    EXPECT_TRUE(Logged().isEmpty()) << "the operator's own template file is left alone";
}

} // namespace
