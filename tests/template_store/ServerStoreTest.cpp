// The shared card log and templates on a real PostgreSQL server, which pg-server starts for this
// executable in a temporary folder and stops at the end.
#include "template_store/ServerStore.h"
#include "ConfigHome.h"
#include "PgTestServer.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "config/ServerConnection.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"
#include "template_store/Postgres.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns the first cell of the first row as a number, which suits count queries. The values are
// bound to $1 and onwards.
int Rows(TPgConnection &link, const char *sql, const QVariantList &values = {})
{
    return link.Exec(sql, values).Value(0, 0).toInt();
}

// Rows made without a time of their own all share the default one. The user name contains the id,
// so a filter on "100" finds "1001" in either.
TCardLogEntry Printed(const QString &id, const char *time = "2026-03-01T10:00:00.000Z")
{
    TCardLogEntry entry;
    // Kept in UTC, so it can be compared directly with the time read back from the log.
    entry.time = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs).toUTC();
    entry.user_id = id;
    entry.user_name = QStringLiteral("Name of ") + id;
    entry.template_name = QStringLiteral("template-1");
    entry.printer = QStringLiteral("Card printer");
    entry.sides = 1;
    entry.outcome = CardLogOutcome::Printed;
    return entry;
}

// The fractions, the line break of two characters and the colour with its alpha byte make a
// rounded or shortened value show up when the field is read back.
TCardFieldSettings Field(const QString &camp, qreal x)
{
    TCardFieldSettings field;
    field.camp = camp;
    field.text = QStringLiteral("{name}\r\n{phone}");
    field.rec = QRectF(x, 20.25, 150.5, 36.4);
    field.txt.FontFamily = QStringLiteral("Arial");
    field.txt.FontSize = 20.5;
    field.txt.FontColor = 0xFF1E90FF;
    field.txt.Bold = true;
    field.txt.HorzAlign = TTextAlign::Trailing;
    field.txt.VertAlign = TTextAlign::Leading;
    return field;
}

// Keeps the order and any duplicates, so comparing the result checks the order of the rows as
// well.
QStringList Ids(const QList<TCardLogEntry> &entries)
{
    QStringList ids;
    for (const TCardLogEntry &entry : entries)
        ids << entry.user_id;
    return ids;
}

// As with Ids, the order is kept, so a comparison also covers the order of the fields.
QStringList Camps(const QList<TCardFieldSettings> &fields)
{
    QStringList camps;
    for (const TCardFieldSettings &field : fields)
        camps << field.camp;
    return camps;
}

class ServerStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PgTestServer::Running()) << "run through tests/support/pg-server";
        ASSERT_TRUE(folder.isValid());
        // The store makes the tables if need be, so this must come before the truncate that gives
        // each test empty ones.
        TServerStore(PgTestServer::Settings(QStringLiteral("setup"))).Connect();
        link = std::make_unique<TPgConnection>(PgTestServer::Settings(QStringLiteral("check")));
        link->Exec("truncate card_log, card cascade;");
    }

    // Each desk in a test passes its own name, so two TdmDDBB objects never share a local file.
    QString LocalFile(const QString &name) const { return folder.filePath(name + QStringLiteral(".db")); }

    QTemporaryDir folder;
    // Looks at the tables directly, past the store under test. A test that stops the server has to
    // drop it first and open it again afterwards.
    std::unique_ptr<TPgConnection> link;
};

TEST_F(ServerStoreTest, TheFirstDeskMakesTheTablesWithTheSchemaVersion)
{
    EXPECT_EQ(Rows(*link, "select version from pictora_schema;"), TServerStore::SchemaVersion);
    // More than one row would make the version read above ambiguous.
    EXPECT_EQ(Rows(*link, "select count(*) from pictora_schema;"), 1);
    // The columns of the local file's tables, and the desk's name and the change stamp besides.
    EXPECT_EQ(Rows(*link,
                   "select count(*) from information_schema.columns where table_name = 'card_log' and "
                   "column_name in ('time', 'user_id', 'user_name', 'template_name', 'printer', 'sides', "
                   "'card_number', 'outcome', 'reason', 'desk');"),
              10);
    EXPECT_EQ(Rows(*link, "select count(*) from information_schema.columns where table_name = 'card' and "
                          "column_name in ('card_name', 'stamp', 'desk', 'changed');"),
              4);
}

TEST_F(ServerStoreTest, ATemplateSavedAtOneDeskReadsBackWholeAtAnother)
{
    TCardDesign design;
    design.name = QStringLiteral("Visitors");
    design.front.storedBackground = QString::fromLatin1(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    // This order is neither alphabetical nor by position: x runs 300, 10, 50. A reading sorted by
    // either would fail the comparison of names below.
    design.front.fields = {Field(QStringLiteral("photo"), 300), Field(QStringLiteral("<free>"), 10),
                           Field(QStringLiteral("<barcode>"), 50)};
    // Set on the third field only, so the other two check that the options do not spread to their
    // neighbours.
    design.front.fields[2].txt.ShrinkToFit = true;
    design.front.fields[2].txt.Symbology = QStringLiteral("ean13");
    design.back.orientation = CardLayout::Portrait;
    design.back.fields = {Field(QStringLiteral("name"), 5)};

    TServerStore deskA(PgTestServer::Settings(QStringLiteral("desk-a")));
    // Stamp 0 means that the desk knows of no earlier version on the server. The first save then
    // returns stamp 1.
    EXPECT_EQ(deskA.DesignWrite(design, 0), 1);

    // A second store with its own connection, so what it reads must have come through the server.
    TServerStore deskB(PgTestServer::Settings(QStringLiteral("desk-b")));
    EXPECT_EQ(deskB.CardsRead(), QStringList{design.name});
    const TServerDesign read = deskB.DesignRead(design.name);
    EXPECT_EQ(read.stamp, 1);
    EXPECT_EQ(read.design.front.storedBackground, design.front.storedBackground);
    // The stored text also comes back as a usable picture, here one pixel wide and high.
    EXPECT_EQ(read.design.front.background.size(), QSize(1, 1));
    EXPECT_EQ(read.design.back.orientation, CardLayout::Portrait);
    // A side without a picture keeps its stored text empty, although the picture handed out has
    // the size of the default background. The two must stay apart, or the default would look like
    // something the user had stored.
    EXPECT_TRUE(read.design.back.storedBackground.isEmpty());
    EXPECT_EQ(read.design.back.background.size(), TdmDDBB::DefaultBackground().size());
    // The designed order, and every value of every field.
    ASSERT_EQ(Camps(read.design.front.fields), Camps(design.front.fields));
    for (int i = 0; i < design.front.fields.size(); ++i) {
        const TCardFieldSettings &want = design.front.fields[i];
        const TCardFieldSettings &got = read.design.front.fields[i];
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.rec, want.rec);
        EXPECT_EQ(got.txt.FontFamily, want.txt.FontFamily);
        EXPECT_EQ(got.txt.FontSize, want.txt.FontSize);
        EXPECT_EQ(got.txt.FontColor, want.txt.FontColor);
        EXPECT_EQ(got.txt.Bold, want.txt.Bold);
        EXPECT_EQ(got.txt.Italic, want.txt.Italic);
        EXPECT_EQ(got.txt.HorzAlign, want.txt.HorzAlign);
        EXPECT_EQ(got.txt.VertAlign, want.txt.VertAlign);
        EXPECT_EQ(got.txt.ShrinkToFit, want.txt.ShrinkToFit);
        EXPECT_EQ(got.txt.Symbology, want.txt.Symbology);
    }
    EXPECT_EQ(Camps(read.design.back.fields), QStringList{QStringLiteral("name")});
    // A name the server does not have gives stamp 0 instead of an exception, the same value
    // DesignWrite takes for a new template.
    EXPECT_EQ(deskB.DesignRead(QStringLiteral("missing")).stamp, 0);
}

TEST_F(ServerStoreTest, ASaveOverATemplateChangedSinceItWasReadIsRefusedOrWinsWhole)
{
    TServerStore deskA(PgTestServer::Settings(QStringLiteral("desk-a")));
    TServerStore deskB(PgTestServer::Settings(QStringLiteral("desk-b")));
    TCardDesign first;
    first.name = QStringLiteral("Staff");
    first.front.fields = {Field(QStringLiteral("name"), 1)};
    deskA.DesignWrite(first, 0);

    // Both desks now hold stamp 1, so whichever saves second is out of date.
    TServerDesign atA = deskA.DesignRead(first.name);
    TServerDesign atB = deskB.DesignRead(first.name);
    atB.design.front.fields = {Field(QStringLiteral("email"), 2), Field(QStringLiteral("user_id"), 3)};
    // Stamp 1 still matches the server, so this save goes through and raises it to 2.
    EXPECT_EQ(deskB.DesignWrite(atB.design, atB.stamp), 2);

    atA.design.front.fields = {Field(QStringLiteral("phone"), 4)};
    try {
        // Desk-a still brings stamp 1 while the server is at 2, so the save must throw.
        deskA.DesignWrite(atA.design, atA.stamp);
        ADD_FAILURE() << "the save over desk-b's change went through";
    } catch (const TSaveConflict &conflict) {
        // "at 20" matches the beginning of the year, so the test need not know the time of the
        // change.
        EXPECT_TRUE(conflict.Message().contains(QLatin1String("changed by desk-b at 20"))) << conflict.what();
        EXPECT_TRUE(conflict.Message().contains(QLatin1String("reload or save as"))) << conflict.what();
    }
    // A new template of the same name as one another desk made meanwhile is refused the same way.
    EXPECT_THROW(deskA.DesignWrite(atA.design, 0), TSaveConflict);
    // After two refusals the stamp is still 2 and the fields are still desk-b's: a refused save
    // leaves no part of itself behind.
    const TServerDesign kept = deskA.DesignRead(first.name);
    EXPECT_EQ(kept.stamp, 2);
    EXPECT_EQ(Camps(kept.design.front.fields), Camps(atB.design.front.fields));

    // AnyStamp overwrites whatever is there, but the stamp still counts on from 2 to 3, so other
    // desks can notice the change.
    EXPECT_EQ(deskA.DesignWrite(atA.design, TServerStore::AnyStamp), 3);
    // Only "phone" may remain. Desk-b's two fields are replaced, not merged with it.
    EXPECT_EQ(Camps(deskB.DesignRead(first.name).design.front.fields), QStringList{QStringLiteral("phone")});
    EXPECT_EQ(Rows(*link, "select count(*) from card where desk = 'desk-a' and stamp = 3;"), 1);
}

TEST_F(ServerStoreTest, TheCardScreensSavesGoToTheServerWholeAndAStaleOneIsRefused)
{
    // As the card screen saves: the whole design in one call.
    const auto save = [](TdmDDBB &ddbb, const QString &camp) {
        // No stamp is passed here. What a save builds on depends on what the same TdmDDBB object
        // last read or saved, so the order of the reads below matters.
        ddbb.CardDesignSave({QStringLiteral("Lobby"),
                             {QImage(), QString(), CardLayout::Landscape, {Field(camp, 1)}},
                             {QImage(), QString(), CardLayout::Portrait, {}}});
    };
    TdmDDBB deskA, deskB;
    // The local file is connected before the server is attached, and it stays behind the server
    // for use later in this test.
    deskA.connectar(LocalFile(QStringLiteral("a")));
    deskB.connectar(LocalFile(QStringLiteral("b")));
    deskA.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings(QStringLiteral("desk-a"))));
    deskB.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings(QStringLiteral("desk-b"))));

    save(deskA, QStringLiteral("name"));
    EXPECT_EQ(deskB.CardsRead(), QStringList{QStringLiteral("Lobby")});
    // These reads give desk-b the current version, on which its own save below is based.
    EXPECT_EQ(Camps(deskB.CardFieldsRead(QStringLiteral("Lobby"), CardLayout::Front)), QStringList{"name"});
    EXPECT_EQ(deskB.CardSideRead(QStringLiteral("Lobby"), CardLayout::Back).orientation,
              CardLayout::Portrait);
    EXPECT_EQ(Camps(deskA.CardFieldsRead(QStringLiteral("Lobby"), CardLayout::Front)), QStringList{"name"});

    save(deskB, QStringLiteral("email"));
    try {
        // Desk-a last read the template before desk-b's save, so this one is out of date and must
        // be refused.
        save(deskA, QStringLiteral("phone"));
        ADD_FAILURE() << "desk-a saved over desk-b's change";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String("changed by desk-b at"))) << error.what();
    }
    // Shows that the refused save changed nothing, and is at the same time the reload that lets
    // desk-a's next save through.
    EXPECT_EQ(Camps(deskA.CardFieldsRead(QStringLiteral("Lobby"), CardLayout::Front)), QStringList{"email"});
    // Reloaded, desk-a's save goes through.
    EXPECT_NO_THROW(save(deskA, QStringLiteral("phone")));

    // The local file keeps its own templates.
    deskA.UseServer(nullptr);
    EXPECT_FALSE(deskA.CardsRead().contains(QStringLiteral("Lobby")));
    // Desk-b has not read the template since desk-a's last save, yet the delete is expected to
    // succeed: it is not refused as a stale save is.
    EXPECT_TRUE(deskB.CardDelete(QStringLiteral("Lobby")));
    EXPECT_TRUE(deskB.CardsRead().isEmpty());
}

TEST_F(ServerStoreTest, PublishingCopiesTheTemplatesOfTheLocalFile)
{
    TdmDDBB local;
    local.connectar(LocalFile(QStringLiteral("publish")));
    TServerStore desk(PgTestServer::Settings(QStringLiteral("desk-a")));
    // The server starts empty, so the returned number must equal the number of templates in the
    // local file.
    EXPECT_EQ(desk.Publish(local), local.CardsRead().size());

    QStringList names = local.CardsRead();
    // The server lists its templates by name, so the local names are sorted before the two lists
    // are compared.
    names.sort();
    EXPECT_EQ(desk.CardsRead(), names);
    for (const QString &name : names) {
        const TServerDesign read = desk.DesignRead(name);
        // Compares the text as stored, not the decoded picture, so even a picture encoded anew
        // would be noticed.
        EXPECT_EQ(read.design.front.storedBackground,
                  local.CardSideReadStored(name, CardLayout::Front).storedBackground);
        EXPECT_EQ(Camps(read.design.front.fields), Camps(local.CardFieldsRead(name, CardLayout::Front)))
            << qPrintable(name);
        const QList<TCardFieldSettings> fields = local.CardFieldsRead(name, CardLayout::Front);
        for (int i = 0; i < fields.size(); ++i)
            EXPECT_EQ(read.design.front.fields[i].rec, fields[i].rec) << qPrintable(name) << i;
    }
}

TEST_F(ServerStoreTest, CardLogRowsGoToTheServerWithTheDeskAndAreFilteredThere)
{
    TdmDDBB ddbb;
    ddbb.connectar(LocalFile(QStringLiteral("log")));
    // The letter outside ASCII checks that the desk's name survives the way to the server and
    // back.
    ddbb.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings(QStringLiteral("Entrance Ñ"))));
    TCardLog log(ddbb);
    log.Add(Printed(QStringLiteral("1001"), "2026-03-01T09:00:00.000Z"));
    log.Add(Printed(QStringLiteral("1002"), "2026-03-02T09:00:00.000Z"));
    TCardLogEntry named = Printed(QStringLiteral("2001"), "2026-03-03T09:00:00.000Z");
    // Holds both "_" and "%", which SQL's like treats as wildcards, for the filter cases below.
    named.user_name = QStringLiteral("Ñúñez_100%");
    named.card_holds = QStringLiteral("120020");
    named.server_state = QStringLiteral("registered");
    log.Add(named);
    // Nothing waits, so the rows went to the server as they were added.
    EXPECT_EQ(log.Waiting(), 0);
    EXPECT_TRUE(log.ServerProblem().isEmpty());
    EXPECT_EQ(Rows(*link, "select count(*) from card_log where desk = $1;", {QStringLiteral("Entrance Ñ")}),
              3);

    const QList<TCardLogEntry> rows = log.Read();
    ASSERT_EQ(rows.size(), 3);
    // The newest row comes first: 2001 has the latest time and was added last.
    EXPECT_EQ(rows[0].user_id, QStringLiteral("2001"));
    EXPECT_EQ(rows[0].desk, QStringLiteral("Entrance Ñ"));
    EXPECT_EQ(rows[0].time, named.time);
    EXPECT_EQ(rows[0].card_holds, named.card_holds);
    EXPECT_EQ(rows[0].server_state, named.server_state);

    // An empty text or an unset date does not restrict that part of the filter. Both dates are
    // inclusive: from and to on 2 March find the one row of that day, and from alone finds those
    // of 2 and 3 March. "ÑÚÑ" must find "Ñúñez", so letters outside ASCII are compared without
    // regard to case as well.
    struct
    {
        const char *user;
        QDate from, to;
        int count;
    } cases[] = {
        {"", {}, {}, 3},
        {"100", {}, {}, 3}, // "1001", "1002" and the name's "100%"
        {"ÑÚÑ", {}, {}, 1},
        {"z_1", {}, {}, 1},
        {"%", {}, {}, 1}, // the percent sign is a character, not a wildcard
        {"", QDate(2026, 3, 2), QDate(2026, 3, 2), 1},
        {"", QDate(2026, 3, 2), {}, 2},
    };
    for (const auto &c : cases) {
        const TCardLogFilter filter{QString::fromUtf8(c.user), c.from, c.to};
        // Count and Read must apply the filter alike, or a number of pages worked out from one
        // would not fit the rows of the other.
        EXPECT_EQ(log.Count(filter), c.count) << c.user;
        EXPECT_EQ(log.Read(filter).size(), c.count) << c.user;
    }
    // Skips one row and takes one. From 2001, 1002, 1001 that leaves 1002.
    EXPECT_EQ(log.Read({}, 1, 1).front().user_id, QStringLiteral("1002"));
}

TEST_F(ServerStoreTest, ThePagesOfOneReadingDoNotShiftWhileAnotherDeskLogs)
{
    TdmDDBB deskA, deskB;
    deskA.connectar(LocalFile(QStringLiteral("a")));
    deskB.connectar(LocalFile(QStringLiteral("b")));
    deskA.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings(QStringLiteral("desk-a"))));
    deskB.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings(QStringLiteral("desk-b"))));
    TCardLog logA(deskA), logB(deskB);
    for (const char *time : {"2026-03-01T09:00:00.000Z", "2026-03-01T09:01:00.000Z",
                             "2026-03-01T09:02:00.000Z", "2026-03-01T09:03:00.000Z"})
        logA.Add(Printed(QString::fromLatin1(time).mid(14, 2), time));

    TCardLogFilter reading;
    // Fixes the reading at the newest row of this moment. Rows logged later lie beyond it and are
    // left out of its pages and its count.
    reading.upToRow = logA.LastRow();
    EXPECT_EQ(Ids(logA.Read(reading, 0, 2)), (QStringList{"03", "02"}));
    // These rows are newer and would come first. Without the bound the list would be b, b, 03, 02,
    // 01, 00, and skipping two would show 03 and 02 a second time.
    for (const char *time : {"2026-03-01T10:00:00.000Z", "2026-03-01T10:01:00.000Z"})
        logB.Add(Printed(QStringLiteral("b"), time));
    // The second page follows the first, as the reprint of a row shown there must.
    EXPECT_EQ(Ids(logA.Read(reading, 2, 2)), (QStringList{"01", "00"}));
    // Four rows lie within the bound, while the unbounded count below also sees desk-b's two.
    EXPECT_EQ(logA.Count(reading), 4);
    EXPECT_EQ(logA.Count(), 6);
    EXPECT_EQ(Ids(logA.Read({}, 0, 1)), QStringList{"b"});
}

TEST_F(ServerStoreTest, RowsWaitInTheLocalFileWhileTheServerIsAwayAndAreSentOnce)
{
    TdmDDBB ddbb;
    ddbb.connectar(LocalFile(QStringLiteral("queue")));
    ddbb.UseServer(std::make_unique<TServerStore>(PgTestServer::Settings(QStringLiteral("desk-a"))));
    TCardLog log(ddbb);
    log.Add(Printed(QStringLiteral("before")));
    // The checking connection is closed before the server stops, since it could not survive that.
    // It is opened again once the server is back.
    link.reset();
    PgTestServer::Control("stop");
    for (const char *id : {"away-1", "away-2", "away-3"}) {
        TCardLogEntry entry = Printed(QString::fromLatin1(id));
        // Derived from the id, as in "holds-away-1", so one query at the end can check it for
        // every row that waited.
        entry.card_holds = QStringLiteral("holds-") + entry.user_id;
        // Printing must not fail because the server is away, so Add keeps the row in the local
        // file and does not throw.
        EXPECT_NO_THROW(log.Add(entry));
    }
    EXPECT_EQ(log.Waiting(), 3);
    EXPECT_TRUE(log.ServerProblem().contains(QLatin1String("database server")))
        << qPrintable(log.ServerProblem());
    // Sending on request does report the failure, unlike Add, and the three rows must still be
    // waiting afterwards.
    EXPECT_THROW(log.SendWaiting(), Exception);
    EXPECT_EQ(log.Waiting(), 3);
    PgTestServer::Control("start");

    // The same log and store are used again, so they have to find their way back to the restarted
    // server by themselves.
    log.SendWaiting();
    EXPECT_EQ(log.Waiting(), 0);
    EXPECT_TRUE(log.ServerProblem().isEmpty());
    link = std::make_unique<TPgConnection>(PgTestServer::Settings(QStringLiteral("check")));
    // One row from before the stop and three from the queue make four. The distinct ids below show
    // that none of them hides a loss behind a double.
    EXPECT_EQ(Rows(*link, "select count(*) from card_log;"), 4);
    EXPECT_EQ(Rows(*link, "select count(distinct user_id) from card_log;"), 4);
    // What the card held waited with the row.
    EXPECT_EQ(Rows(*link, "select count(*) from card_log where card_holds = 'holds-' || user_id;"), 3);
}

TEST_F(ServerStoreTest, ARowSentAgainAfterALostAnswerIsStillOneRow)
{
    TServerStore desk(PgTestServer::Settings(QStringLiteral("desk-a")));
    // The key belongs to the queued row and not to one attempt at sending it, so the server can
    // recognise a row it already has.
    const QList<TQueuedLogRow> rows{{QStringLiteral("key-1"), Printed(QStringLiteral("1"))},
                                    {QStringLiteral("key-2"), Printed(QStringLiteral("2"))}};
    desk.LogSend(rows);
    // The same keys again: the table must stay at two rows instead of growing to four.
    desk.LogSend(rows);
    EXPECT_EQ(Rows(*link, "select count(*) from card_log;"), 2);
}

TEST_F(ServerStoreTest, AWrongSettingSaysWhatToCheckAndTheLocalFileStaysUsable)
{
    // Each case spoils one value of settings that otherwise work and names a part of the message
    // expected for it. The lambdas capture nothing, so a plain function pointer can hold them.
    struct
    {
        const char *what;
        void (*change)(TServerSettings &);
        const char *message;
    } cases[] = {
        {"password", [](TServerSettings &s) { s.Password = QStringLiteral("wrong"); },
         "refused user \"pictora\""},
        {"user", [](TServerSettings &s) { s.User = QStringLiteral("nobody_here"); },
         "refused user \"nobody_here\""},
        {"database", [](TServerSettings &s) { s.Database = QStringLiteral("nope"); },
         "has no database \"nope\""},
        {"certificate", [](TServerSettings &s) { s.CaFile = PgTestServer::Env("PICTORA_TEST_PG_STATE"); },
         "could not be trusted"},
        {"port", [](TServerSettings &s) { s.Port = QStringLiteral("1"); }, "cannot be reached"},
    };
    for (const auto &c : cases) {
        // Taken afresh for each case, so the wrong values do not add up.
        TServerSettings settings = PgTestServer::Settings(QStringLiteral("desk-a"));
        c.change(settings);
        TdmDDBB ddbb;
        // Each case has its own local file, so the one waiting row counted below can only be its
        // own.
        ddbb.connectar(LocalFile(QString::fromLatin1(c.what)));
        // UseServer returns the problem as text instead of throwing, so the program can go on with
        // the local file.
        const QString problem = ddbb.UseServer(std::make_unique<TServerStore>(settings));
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.message))) << c.what << ": " << qPrintable(problem);
        EXPECT_TRUE(problem.contains(QLatin1String("configuration page"))) << qPrintable(problem);
        // The file's templates serve meanwhile.
        EXPECT_FALSE(ddbb.ServerTemplates()) << c.what;
        TCardLog log(ddbb);
        EXPECT_NO_THROW(log.Add(Printed(QStringLiteral("1"))));
        // The row could not be sent and waits in the local file, just as when the server is lost
        // later on.
        EXPECT_EQ(log.Waiting(), 1) << c.what;
        // Nothing was saved in this test, so a new local file must bring templates of its own.
        EXPECT_FALSE(ddbb.CardsRead().isEmpty()) << c.what;
    }
}

TEST_F(ServerStoreTest, TheServerSettingIsReadAsSavedWithThePasswordScrambled)
{
    // Has to come before the registry is opened, so the test neither reads nor overwrites the
    // settings of the user who runs it.
    const TScopedConfigHome profile;
    InitPictoraParameters();
    TAPIRegistry reg(SettingsFolder, true);
    // Nothing has been saved in this profile yet, so these are the defaults: no server in use, but
    // the certificate check already on.
    TServerSettings fresh = ServerConnection::Load(reg);
    EXPECT_FALSE(fresh.Enabled());
    EXPECT_TRUE(fresh.VerifyCertificate);
    EXPECT_EQ(fresh.Desk, QSysInfo::machineHostName());
    EXPECT_EQ(fresh.Port, QStringLiteral("5432"));

    const TServerSettings saved = PgTestServer::Settings(QStringLiteral("Night desk"));
    ServerConnection::Save(reg, saved);
    // Looks at the raw value in the registry: the plain password must not appear in it, although
    // Load gives it back below.
    EXPECT_FALSE(reg.ReadString(Setting::DbServerPassword.Name).contains(saved.Password));
    const TServerSettings read = ServerConnection::Load(reg);
    EXPECT_EQ(read.Host, saved.Host);
    EXPECT_EQ(read.Password, saved.Password);
    EXPECT_EQ(read.Desk, saved.Desk);
    // Connecting also covers the values not compared one by one above, such as the user and the
    // database.
    EXPECT_NO_THROW(TServerStore(read).Connect());
}

} // namespace
