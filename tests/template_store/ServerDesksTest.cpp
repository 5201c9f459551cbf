// Several desks, each a process with its own profile and local file, on one real PostgreSQL server.
#include "ConfigHome.h"
#include "PgTestServer.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "config/ServerConnection.h"
#include "template_store/Postgres.h"
#include "template_store/ServerStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// One desk process: its profile holds the server setting with its own desk name.
class TDesk
{
public:
    // Saves the server setting into the desk's own profile folder, then starts the process with
    // that folder as its PICTORA_CONFIG_HOME. The process gets the path of its local.db as the
    // first argument and the command after it.
    TDesk(const QString &root, const QString &name, const QStringList &command) : FName(name)
    {
        const QString profile = root + QLatin1Char('/') + name;
        QDir().mkpath(profile);
        {
            // The variable is set only inside this block, while the setting is written. The
            // registry object is gone too before the process starts and reads the profile.
            const TScopedVariable home("PICTORA_CONFIG_HOME", profile);
            TAPIRegistry reg(SettingsFolder, true);
            ServerConnection::Save(reg, PgTestServer::Settings(name));
        }
        // The profile goes into the child's own environment, so several desks run side by side
        // with different profiles.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PICTORA_CONFIG_HOME"), profile);
        FProcess.setProcessEnvironment(env);
        // Error output goes straight to the test's own, which leaves standard output to the lines
        // Listen collects.
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(PG_DESK), QStringList{profile + QStringLiteral("/local.db")} + command);
    }
    // Closing the write channel gives the desk the end of its input. One that has not ended ten
    // seconds later is killed, and the second wait lets it finish before the QProcess is
    // destroyed.
    ~TDesk()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }

    void Tell(const char *word) { FProcess.write(QByteArray(word) + '\n'); }
    // Takes what the desk said so far, waiting at most msecs for more.
    void Listen(int msecs)
    {
        // Waits only when no whole line is buffered. A line that has arrived in part stays in the
        // buffer until its newline comes, so Last never holds half a word.
        if (!FProcess.canReadLine())
            FProcess.waitForReadyRead(msecs);
        while (FProcess.canReadLine())
            FLines << QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    const QStringList &Lines() const { return FLines; }
    QString Last() const { return FLines.isEmpty() ? QString() : FLines.back(); }
    // Searches from the newest line back, so it returns the latest count: "logged 50" gives 50
    // once its first seven characters are skipped. Before the first such line it is 0.
    int Logged() const
    {
        for (auto line = FLines.crbegin(); line != FLines.crend(); ++line)
            if (line->startsWith(QLatin1String("logged ")))
                return line->mid(7).toInt();
        return 0;
    }
    const QString &Name() const { return FName; }
    bool Running() const { return FProcess.state() == QProcess::Running; }

private:
    QString FName;
    QProcess FProcess;
    QStringList FLines;
};

using TDesks = std::vector<std::unique_ptr<TDesk>>;

// Listens to every desk until each satisfies done, for at most msecs.
bool Until(TDesks &desks, const std::function<bool(const TDesk &)> &done, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    for (;;) {
        bool all = true;
        for (auto &desk : desks) {
            desk->Listen(20);
            // Listen comes before the test, so a desk is still drained when an earlier one was not
            // done and done is no longer called.
            all = all && done(*desk);
        }
        if (all)
            return true;
        // Checked only after a full round, so a condition met in the last round still counts. With
        // four silent desks the deadline can be overrun by about 4 x 20 = 80 ms.
        if (deadline.hasExpired())
            return false;
    }
}

// Also true for a desk that stopped running or reported a failure, so Until need not sit out its
// time. True therefore does not mean success, and the caller must look at the lines.
bool Ended(const TDesk &desk, const char *word)
{
    return !desk.Running() || desk.Last().startsWith(QLatin1String(word)) ||
           desk.Last().startsWith(QLatin1String("failed"));
}

class ServerDesksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing runs without a
        // server.
        ASSERT_TRUE(PgTestServer::Running()) << "run through tests/support/pg-server";
        ASSERT_TRUE(root.isValid());
        InitPictoraParameters();
        // Connecting the store comes first because it makes the tables that the truncate below
        // needs.
        TServerStore(PgTestServer::Settings(QStringLiteral("setup"))).Connect();
        TPgConnection(PgTestServer::Settings(QStringLiteral("setup")))
            .Exec("truncate card_log, card cascade;");
    }

    // Outlives the desks, which are locals of the test body, so their profiles and files exist
    // until the processes have ended.
    QTemporaryDir root;
};

TEST_F(ServerDesksTest, DesksPrintingAtOnceThroughAServerRestartLoseNoRowAndDoubleNone)
{
    // Desks 0 and 1 stop before card 100 until the server is down; desks 2 and 3 print on, so the
    // server may go in the middle of one of their cards.
    constexpr int Desks = 4, Cards = 600, PauseAt = 100;
    TDesks desks;
    for (int i = 0; i < Desks; ++i) {
        QStringList command{QStringLiteral("log"), QString::number(Cards)};
        if (i < 2)
            command << QString::number(PauseAt);
        desks.push_back(std::make_unique<TDesk>(root.path(), QStringLiteral("desk-%1").arg(i), command));
    }
    // Every process is started before the first is told to go, so their printing overlaps.
    for (auto &desk : desks)
        desk->Tell("go");
    const auto pausing = [](const TDesk &d) { return d.Name() == "desk-0" || d.Name() == "desk-1"; };
    ASSERT_TRUE(Until(
        desks,
        [&](const TDesk &d) {
            // A pausing desk must really say "paused". The others need 50 of their 600 cards
            // logged, so the stop falls while much of their work is still ahead.
            return pausing(d) ? d.Last() == QLatin1String("paused") : d.Logged() >= 50 || Ended(d, "done");
        },
        60000));

    // Lost mid-batch: the desks go on printing, their rows wait.
    PgTestServer::Control("stop");
    desks[0]->Tell("go");
    desks[1]->Tell("go");
    ASSERT_TRUE(Until(
        desks, [](const TDesk &d) { return Ended(d, "done"); }, 120000));
    // Ended also accepts failed and stopped desks, so success is checked here.
    for (size_t i = 0; i < desks.size(); ++i)
        ASSERT_TRUE(desks[i]->Last().startsWith(QLatin1String("done"))) << qPrintable(desks[i]->Last());
    // Every card after the pause was printed with the server away.
    EXPECT_EQ(desks[0]->Last(), QStringLiteral("done %1").arg(Cards - PauseAt));
    // 600 - 100 = 500. Desks 2 and 3 get no such check, since their number depends on when the
    // stop caught them.
    EXPECT_EQ(desks[1]->Last(), QStringLiteral("done %1").arg(Cards - PauseAt));

    PgTestServer::Control("start");
    for (auto &desk : desks)
        desk->Tell("send");
    ASSERT_TRUE(Until(
        desks, [](const TDesk &d) { return Ended(d, "sent"); }, 60000));
    for (auto &desk : desks)
        EXPECT_EQ(desk->Last(), QStringLiteral("sent 0")) << qPrintable(desk->Name());

    TPgConnection link(PgTestServer::Settings(QStringLiteral("check")));
    // Both counts must be 4 x 600 = 2400. One row lost and another doubled would still total 2400,
    // but the distinct ids would then be 2399.
    EXPECT_EQ(link.Exec("select count(*) from card_log;").Value(0, 0).toInt(), Desks * Cards);
    EXPECT_EQ(link.Exec("select count(distinct user_id) from card_log;").Value(0, 0).toInt(), Desks * Cards);
    const TPgResult perDesk = link.Exec("select desk, count(*) from card_log group by desk order by desk;");
    // Fatal, because the loop reads four rows by index. The order by desk makes row i belong to
    // desk-i.
    ASSERT_EQ(perDesk.Rows(), Desks);
    for (int i = 0; i < Desks; ++i) {
        EXPECT_EQ(perDesk.Value(i, 0).toString(), QStringLiteral("desk-%1").arg(i));
        EXPECT_EQ(perDesk.Value(i, 1).toInt(), Cards);
    }
    // Each user id carries its own desk's name.
    EXPECT_EQ(
        link.Exec("select count(*) from card_log where user_id not like desk || '-%';").Value(0, 0).toInt(),
        0);
}

TEST_F(ServerDesksTest, DesksSavingOneTemplateAtOnceNeverMixTheirFields)
{
    constexpr int Desks = 4, Saves = 25;
    TDesks desks;
    for (int i = 0; i < Desks; ++i)
        desks.push_back(std::make_unique<TDesk>(
            root.path(), QStringLiteral("desk-%1").arg(i),
            QStringList{QStringLiteral("save"), QStringLiteral("Shared"), QString::number(Saves)}));
    for (auto &desk : desks)
        desk->Tell("go");
    ASSERT_TRUE(Until(
        desks, [](const TDesk &d) { return Ended(d, "done"); }, 120000));

    int saved = 0;
    for (auto &desk : desks) {
        for (const QString &line : desk->Lines()) {
            // Counts the saves of all desks together, out of 4 x 25 = 100 attempts; the rest must
            // be conflicts.
            if (line == QLatin1String("saved")) {
                ++saved;
                continue;
            }
            const bool expected =
                line == QLatin1String("done") ||
                (line.startsWith(QLatin1String("conflict The template was changed by desk-")) &&
                 line.endsWith(QLatin1String(": reload or save as.")));
            EXPECT_TRUE(expected) << qPrintable(line);
        }
    }
    TServerStore check(PgTestServer::Settings(QStringLiteral("check")));
    const TServerDesign last = check.DesignRead(QStringLiteral("Shared"));
    // Every save that went through counted once; a refused one changed nothing.
    EXPECT_EQ(last.stamp, saved);
    ASSERT_FALSE(last.design.front.fields.isEmpty());
    // The first two parts of the field's name are the desk that wrote it: a name beginning
    // "desk-2-" gives "desk-2".
    const QString owner = last.design.front.fields.front().camp.section(QLatin1Char('-'), 0, 1);
    // Desk n writes n + 1 fields, so desk-2 must have left three. Taking one digit is enough for
    // desks 0 to 3.
    EXPECT_EQ(last.design.front.fields.size(), owner.right(1).toInt() + 1);
    for (const TCardFieldSettings &field : last.design.front.fields) {
        // The number of fields alone would miss one exchanged for another desk's, so each name and
        // text is compared too.
        EXPECT_TRUE(field.camp.startsWith(owner + QLatin1Char('-'))) << qPrintable(field.camp);
        EXPECT_EQ(field.text, last.design.front.fields.front().text);
    }
    TPgConnection link(PgTestServer::Settings(QStringLiteral("check")));
    // The desk recorded with the template must be the one whose fields were kept.
    EXPECT_EQ(link.Exec("select desk from card where card_name = 'Shared';").Value(0, 0).toString(), owner);
}

} // namespace
