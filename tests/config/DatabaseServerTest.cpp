// The configuration page's database server item against a real PostgreSQL server (pg-server).
#include "config/DatabaseServer.h"
#include "FreshProfile.h"
#include "PgTestServer.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "card_screen/CardLogPage.h"
#include "config/ServerConnection.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"
#include "template_store/Postgres.h"
#include "template_store/ServerStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives each test a fresh profile, emptied server tables, a template file of its own and a saved
// connection for desk "Entrance B".
class DatabaseServerTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        FreshProfileTest::SetUp();
        // Both ASSERTs come before the first use of the server and the folder, so a missing server
        // ends the test with a hint on how to run it.
        ASSERT_TRUE(PgTestServer::Running()) << "run through tests/support/pg-server";
        ASSERT_TRUE(folder.isValid());
        TServerStore(PgTestServer::Settings(QStringLiteral("setup"))).Connect();
        // The server outlives the single test, so rows left by an earlier one would spoil the
        // counts.
        TPgConnection(PgTestServer::Settings(QStringLiteral("setup")))
            .Exec("truncate card_log, card cascade;");
        ddbb.connectar(folder.filePath(QStringLiteral("templates.db")));
        TAPIRegistry reg(SettingsFolder, true);
        // Must be stored before a test builds its TFDatabaseServer, which connects with this
        // setting as it is constructed.
        ServerConnection::Save(reg, PgTestServer::Settings(QStringLiteral("Entrance B")));
    }

    // Finds a widget by its object name and reports that name if it is missing, so a renamed
    // widget is easy to spot.
    template <typename T> T *Child(const TFDatabaseServer &item, const char *name)
    {
        auto *child = item.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Declared before ddbb, so the database object is destroyed before the folder with its file is
    // removed.
    QTemporaryDir folder;
    TdmDDBB ddbb;
};

// Runs through three states with one item: connected from the stored setting, refused after a
// wrong password, and connected again. The card logged in between must reach the server with the
// last step.
TEST_F(DatabaseServerTest, TheStoredSettingConnectsAtStartAndAWrongPasswordIsToldWhileCardsWait)
{
    TFDatabaseServer item(ddbb);
    QLabel *state = item.StateLabel();
    EXPECT_TRUE(state->text().startsWith(QLatin1String("Connected to localhost:")))
        << qPrintable(state->text());
    EXPECT_TRUE(state->text().contains(QLatin1String("as desk \"Entrance B\""))) << qPrintable(state->text());
    EXPECT_TRUE(ddbb.ServerTemplates());
    // The stored password is not shown.
    EXPECT_TRUE(Child<QLineEdit>(item, "E_db_server_password")->text().isEmpty());

    QLineEdit *password = Child<QLineEdit>(item, "E_db_server_password");
    QTest::keyClicks(password, QStringLiteral("wrong"));
    QTest::mouseClick(Child<QPushButton>(item, "btnDbServerSave"), Qt::LeftButton);
    EXPECT_TRUE(state->text().contains(QLatin1String("refused user \"pictora\"")))
        << qPrintable(state->text());
    EXPECT_FALSE(ddbb.ServerTemplates());
    EXPECT_FALSE(Child<QPushButton>(item, "btnDbServerPublish")->isEnabled());

    // Logged while the server refuses the desk, so the row is kept as waiting, and SendWaiting
    // brings the count into the state text.
    TCardLog(ddbb).Add(PgTestServer::PrintedCard(QStringLiteral("Entrance B"), 1));
    item.SendWaiting();
    EXPECT_TRUE(state->text().contains(QLatin1String("1 card log rows wait"))) << qPrintable(state->text());

    password->setText(PgTestServer::Settings(QString()).Password);
    QTest::mouseClick(Child<QPushButton>(item, "btnDbServerSave"), Qt::LeftButton);
    EXPECT_TRUE(state->text().startsWith(QLatin1String("Connected to"))) << qPrintable(state->text());
    // Exactly one row: reconnecting has delivered the waiting card, neither losing nor doubling
    // it.
    EXPECT_EQ(TCardLog(ddbb).Count(), 1);
    EXPECT_EQ(TCardLog(ddbb).Read().front().desk, QStringLiteral("Entrance B"));
}

TEST_F(DatabaseServerTest, PublishingCopiesTheFilesTemplatesAfterAYes)
{
    TFDatabaseServer item(ddbb);
    // Detaches the server so that CardsRead returns the file's own templates, whose number is
    // needed later.
    ddbb.UseServer(nullptr);
    const QStringList local = ddbb.CardsRead();
    // Saving connects again although the password field is empty, so an empty field keeps the
    // stored password.
    QTest::mouseClick(Child<QPushButton>(item, "btnDbServerSave"), Qt::LeftButton);

    TMsg::setNextAnswer(QMessageBox::No);
    QTest::mouseClick(Child<QPushButton>(item, "btnDbServerPublish"), Qt::LeftButton);
    // CardsRead reads from the server now; after the No it must still hold no templates.
    EXPECT_TRUE(ddbb.CardsRead().isEmpty());

    // Two answers are queued in the order they are used: Yes for the question, Ok for the closing
    // message.
    TMsg::setNextAnswer(QMessageBox::Yes);
    TMsg::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(Child<QPushButton>(item, "btnDbServerPublish"), Qt::LeftButton);
    EXPECT_EQ(TMsg::lastMessage(), QStringLiteral("%1 templates were published to %2.")
                                       .arg(local.size())
                                       .arg(PgTestServer::Settings(QString()).Where()));
    EXPECT_EQ(ddbb.CardsRead().size(), local.size());
}

TEST_F(DatabaseServerTest, TheCardLogPageShowsTheServersLogWholeAndSaysHowManyRowsWait)
{
    TFDatabaseServer item(ddbb);
    TCardLog log(ddbb);
    // Builds rows with a distinct key each, made of desk and number, as if that desk had queued
    // them.
    const auto rows = [](const QString &desk, int count) {
        QList<TQueuedLogRow> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({desk + QString::number(i), PgTestServer::PrintedCard(desk, i)});
            rows.back().entry.desk = desk;
        }
        return rows;
    };
    // Ten rows more than a page, so the first read fills the page and leaves a rest to fetch.
    ddbb.Server()->LogSend(rows(QStringLiteral("Entrance B"), TFCardLog::PageRows + 10));
    // Printing and the second lookup play no part here, so the callbacks are stubs: one throws,
    // the other finds nothing.
    TFCardLog page(
        log, []() -> TCardPrinting { throw Exception("no printing here"); },
        [](const QString &) { return std::nullopt; });
    page.Refresh();
    ASSERT_EQ(page.Shown().size(), TFCardLog::PageRows);
    EXPECT_EQ(page.Shown().front().desk, QStringLiteral("Entrance B"));

    // Another desk logs while this one scrolls: the next page goes on where the first ended.
    TServerStore(PgTestServer::Settings(QStringLiteral("Entrance C")))
        .LogSend(rows(QStringLiteral("Entrance C"), 5));
    QAbstractItemModel *model = page.findChild<QTableView *>(QStringLiteral("tblCardLog"))->model();
    // Stands in for scrolling to the end: the model is asked for further rows until it has none.
    while (model->canFetchMore({}))
        model->fetchMore({});
    // Counting distinct users shows that no row came twice. Paging by a plain offset would let the
    // five new rows push the list down and repeat five old ones.
    QSet<QString> ids;
    for (const TCardLogEntry &entry : page.Shown())
        ids.insert(entry.user_id);
    EXPECT_EQ(page.Shown().size(), TFCardLog::PageRows + 10);
    EXPECT_EQ(ids.size(), TFCardLog::PageRows + 10);
    auto *waiting = page.findChild<QLabel *>(QStringLiteral("L_log_waiting"));
    // The page is never shown in this test, so isVisible() would be false in any case; isHidden()
    // tells whether the label itself was hidden.
    EXPECT_TRUE(waiting->isHidden());

    // The server refuses this desk now: its cards wait, and the page says how many.
    TServerSettings refused = PgTestServer::Settings(QStringLiteral("Entrance B"));
    refused.Password = QStringLiteral("wrong");
    // Replaces the server behind ddbb; log and page work on the same ddbb, so they meet the
    // refusal without being rebuilt.
    ddbb.UseServer(std::make_unique<TServerStore>(refused));
    log.Add(PgTestServer::PrintedCard(QStringLiteral("Entrance B"), 1000));
    log.Add(PgTestServer::PrintedCard(QStringLiteral("Entrance B"), 1001));
    page.Refresh();
    EXPECT_FALSE(waiting->isHidden());
    EXPECT_TRUE(waiting->text().startsWith(
        QLatin1String("2 card log rows of this desk wait for the database server")))
        << qPrintable(waiting->text());
    EXPECT_TRUE(waiting->text().contains(QLatin1String("refused user"))) << qPrintable(waiting->text());
}

} // namespace
