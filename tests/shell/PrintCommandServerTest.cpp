// pictora print at a desk whose card log and templates are on the database server.
#include "PgTestServer.h"
#include "PrintCommandRun.h"
#include "config/ServerConnection.h"
#include "template_store/Postgres.h"
#include "template_store/ServerStore.h"

namespace {

// Puts a database server beside the base fixture's simulator and template file, so the program
// runs as at a desk that has both.
class PrintCommandServerTest : public PrintCommandTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PgTestServer::Running()) << "run through tests/support/pg-server";
        // A fatal failure inside the base SetUp only returns from that function; this macro makes
        // it end this one as well.
        ASSERT_NO_FATAL_FAILURE(PrintCommandTest::SetUp());
        TServerStore(PgTestServer::Settings("setup")).Connect();
        // Server rows outlive a test, unlike the temporary folder, so the log and the templates
        // are emptied each time. The cascade also empties tables that refer to these.
        TPgConnection(PgTestServer::Settings("check")).Exec("truncate card_log, card cascade;");
        // The desk's template goes to the server; the file keeps its own copy, which is not read.
        TdmDDBB ddbb;
        ddbb.connectar(Db());
        ASSERT_TRUE(
            ddbb.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings("setup"))).isEmpty());
        ASSERT_GT(ddbb.PublishToServer(), 0);
        ASSERT_TRUE(ddbb.CardsRead().contains(Template));
        TAPIRegistry reg(SettingsFolder, true);
        // The program reads this from the stored settings when it starts, so it must be saved
        // before Print runs.
        ServerConnection::Save(reg, PgTestServer::Settings(Desk));
    }

    // "user id:desk" of each card log row on the server, in logging order.
    static std::string ServerRows()
    {
        TPgConnection link(PgTestServer::Settings("check"));
        const TPgResult result = link.Exec("select user_id || ':' || desk from card_log order by id;");
        QStringList rows;
        for (int row = 0; row < result.Rows(); ++row)
            rows << result.Value(row, 0).toString();
        return rows.join(", ").toStdString();
    }

    // Differs from "setup" and "check", the names the fixture connects under, so rows with this
    // desk come from the program.
    const QString Desk = "Script desk";
};

TEST_F(PrintCommandServerTest, TheCardsAreLoggedOnTheServerUnderTheDesksName)
{
    const TRun run = Print({"print", "--template", Template, "--users", "2,3", "--pdf", Out("cards.pdf")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("on the database server")) << run.err.toStdString();
    EXPECT_EQ(ServerRows(), "2:Script desk, 3:Script desk");
    // Logged opens the file without UseServer, so it shows the local log alone.
    EXPECT_TRUE(Logged().isEmpty()) << "nothing stays in the desk's file";
}

TEST_F(PrintCommandServerTest, WithTheServerAwayTheCardsWaitAndTheNextRunSendsThemOnce)
{
    // The server is down only while the program runs; it is up again for the second run and for
    // later tests.
    PgTestServer::Control("stop");
    TRun run = Print({"print", "--template", Template, "--users", "2,3", "--pdf", Out("away.pdf")});
    PgTestServer::Control("start");
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Each user gives a front with the id and a back without a barcode, so two users make four
    // entries.
    EXPECT_EQ(Barcodes(Out("away.pdf")), (QStringList{"2", "", "3", ""}))
        << "printed from the file's template";
    EXPECT_TRUE(run.err.contains("2 card log rows wait in this computer's file")) << run.err.toStdString();

    run = Print({"print", "--template", Template, "--users", "4", "--pdf", Out("back.pdf")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("wait")) << run.err.toStdString();
    // The rows that waited come before the new one, and a row sent twice would show up here as a
    // repeat.
    EXPECT_EQ(ServerRows(), "2:Script desk, 3:Script desk, 4:Script desk");
}

} // namespace
