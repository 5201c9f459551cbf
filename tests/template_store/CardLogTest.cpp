/*
 * Exercises the card log inside a template database in a temporary folder: adding, reading,
 * counting, filtering and exporting rows. Each database test connects ddbb to a file, works
 * through log on that connection, and disconnects; the TemplateFile helpers then look at the file
 * from outside. Where a test puts tables or rows into the file directly, it disconnects first and
 * connects again afterwards. Several tests build the log with an earlier version's statements, to
 * show that both versions can share one file. Others take away write permission or room to grow
 * and expect reading to go on. The CSV test needs no database.
 */
#include "template_store/CardLog.h"
#include "FileSizeCap.h"
#include "TemplateFile.h"
#include "WriteProtected.h"
#include "base/Exception.h"
#include "template_store/DDBB.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The text must carry a Z or an offset, since Qt reads a time without one as local time. With an
// offset it is converted: 00:30+01:00 becomes 23:30 UTC of the day before.
QDateTime Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// Fills the facts the log needs and leaves card number, reason, card_holds and server_state for
// the test to set.
TCardLogEntry Entry(const QString &id, const QString &name, const char *time,
                    const QString &outcome = CardLogOutcome::Printed)
{
    TCardLogEntry entry;
    entry.time = Utc(time);
    entry.user_id = id;
    entry.user_name = name;
    entry.template_name = QStringLiteral("template-2");
    entry.printer = QStringLiteral("Card printer");
    entry.sides = 1;
    entry.outcome = outcome;
    return entry;
}

// Keeps the order in which the log returned the rows, so tests can check the sorting too.
QStringList Ids(const QList<TCardLogEntry> &entries)
{
    QStringList ids;
    for (const TCardLogEntry &entry : entries)
        ids << entry.user_id;
    return ids;
}

// The order of the members matters: log is built on ddbb, and members are destroyed in reverse, so
// the connection goes before the folder that holds its file.
class CardLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The file does not exist until the first connectar on this path creates it.
    QString Path() const { return folder.filePath(QStringLiteral("templates.db")); }

    QTemporaryDir folder;
    TdmDDBB ddbb;
    TCardLog log{ddbb};
};

TEST_F(CardLogTest, AFileWithoutTheLogGainsItAndItsTemplateTablesStayAsTheyWere)
{
    ddbb.connectar(Path());
    ddbb.desconnectar();
    // Taken before any log row is written, as the state the template tables must still have at the
    // end.
    const QString before = TemplateFile::Dump(Path());
    ASSERT_FALSE(before.isEmpty());

    ddbb.connectar(Path());
    EXPECT_TRUE(log.Read().isEmpty()); // no table yet, and reading makes none
    TCardLogEntry entry =
        Entry(QStringLiteral("7"), QStringLiteral("Núria Solé \"Nuri\""), "2026-03-01T08:15:30.250Z");
    entry.card_number = QStringLiteral("3000001234");
    entry.reason = QStringLiteral("a reason, with a comma");
    log.Add(entry);
    const QList<TCardLogEntry> read = log.Read();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].time, entry.time);
    EXPECT_EQ(read[0].user_id, entry.user_id);
    EXPECT_EQ(read[0].user_name, entry.user_name);
    EXPECT_EQ(read[0].template_name, entry.template_name);
    EXPECT_EQ(read[0].printer, entry.printer);
    EXPECT_EQ(read[0].sides, 1);
    EXPECT_EQ(read[0].card_number, entry.card_number);
    EXPECT_EQ(read[0].outcome, entry.outcome);
    EXPECT_EQ(read[0].reason, entry.reason);
    ddbb.desconnectar();

    EXPECT_EQ(TemplateFile::Dump(Path()), before);
    // The stored text is UTC with milliseconds and a Z. With one fixed form, sorting the text also
    // sorts by time.
    const auto stored = TemplateFile::Rows(Path(), QStringLiteral("select time from card_log"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("2026-03-01T08:15:30.250Z"));
    // The earlier version opens the file as ever: its connect leaves the log alone.
    ddbb.connectar(Path());
    EXPECT_EQ(ddbb.CardsRead().size(), 2);
    EXPECT_EQ(log.Read().size(), 1);
}

TEST_F(CardLogTest, RowsComeNewestFirstAndColumnsOfANewerVersionAreTolerated)
{
    ddbb.connectar(Path());
    // Makes the log's table without adding a row, so that there is something to alter below.
    log.Prepare();
    ddbb.desconnectar();
    // One added column has a default and the other allows null, so an insert that names only the
    // known columns still succeeds.
    TemplateFile::Exec(Path(), QStringLiteral("alter table card_log add column station TEXT NOT NULL DEFAULT "
                                              "'desk'; alter table card_log add column copies INTEGER;"));
    ddbb.connectar(Path());
    log.Add(Entry(QStringLiteral("1"), QStringLiteral("first"), "2026-03-01T08:00:00.000Z"));
    log.Add(Entry(QStringLiteral("3"), QStringLiteral("third"), "2026-03-02T08:00:00.000Z"));
    log.Add(Entry(QStringLiteral("2"), QStringLiteral("same second, later row"), "2026-03-01T08:00:00.000Z"));
    // User 3 has the latest time. Users 1 and 2 share a time, and there the row added later comes
    // first.
    EXPECT_EQ(Ids(log.Read()), (QStringList{"3", "2", "1"}));
    ddbb.desconnectar();
    const auto extra = TemplateFile::Rows(Path(), QStringLiteral("select station from card_log"));
    ASSERT_EQ(extra.size(), 3);
    EXPECT_EQ(extra[0][0].toString(), QStringLiteral("desk"));
}

// The log as the first version made it, and the statements that version runs on it.
const char EarlierTable[] =
    "create table card_log (time TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT, "
    "template_name TEXT, printer TEXT, sides INTEGER NOT NULL DEFAULT 0, card_number "
    "TEXT, outcome TEXT NOT NULL, reason TEXT);";
// Names its columns, so it goes on working once the table has gained more of them.
const char EarlierInsert[] =
    "insert into card_log (time, user_id, user_name, template_name, printer, sides, "
    "card_number, outcome, reason) values ('2026-03-03T08:00:00.000Z', '9', 'Pau', '', "
    "'', 0, '120090', 'written', '');";
// Sorts oldest first, the opposite of Read, so the positions of rows differ between the two.
const char EarlierSelect[] = "select time, user_id, user_name, template_name, printer, sides, card_number, "
                             "outcome, reason from card_log order by time;";

TEST_F(CardLogTest, TheAddedColumnsJoinAnEarlierLogWhichTheEarlierVersionStillReadsAndWrites)
{
    ddbb.connectar(Path());
    ddbb.desconnectar();
    TemplateFile::Exec(Path(), QString::fromLatin1(EarlierTable) + QString::fromLatin1(EarlierInsert));

    // Read-only, the earlier log is read with the added facts empty and left as it was.
    {
        // The block ends the protection before the next connection, which must be able to write.
        // Opening for writing first could change the log before it was read in its earlier form.
        const TWriteProtected readOnly(Path());
        ddbb.connectar(Path());
        const QList<TCardLogEntry> earlier = log.Read();
        ASSERT_EQ(earlier.size(), 1);
        EXPECT_EQ(earlier[0].card_number, QStringLiteral("120090"));
        EXPECT_TRUE(earlier[0].card_holds.isEmpty());
        EXPECT_TRUE(earlier[0].server_state.isEmpty());
        ddbb.desconnectar();
    }

    ddbb.connectar(Path());
    TCardLogEntry entry = Entry(QStringLiteral("9"), QStringLiteral("Pau"), "2026-03-04T08:00:00.000Z",
                                CardLogOutcome::Written);
    entry.card_number = QStringLiteral("120091");
    entry.card_holds = QStringLiteral("120091");
    entry.server_state = QStringLiteral("registered");
    log.Add(entry);
    const QList<TCardLogEntry> both = log.Read();
    // The newer row comes first: index 0 has the added facts, index 1 is the earlier row, which
    // has none.
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].card_holds, QStringLiteral("120091"));
    EXPECT_EQ(both[0].server_state, QStringLiteral("registered"));
    EXPECT_TRUE(both[1].card_holds.isEmpty());
    ddbb.desconnectar();

    // The earlier version goes on writing and reading the log with its own statements.
    TemplateFile::Exec(Path(), QString::fromLatin1(EarlierInsert));
    const auto rows = TemplateFile::Rows(Path(), QString::fromLatin1(EarlierSelect));
    // The two rows of the earlier statement share 3 March, so the row of 4 March is last, at index
    // 2. Columns 6 and 7 are card_number and outcome in the order EarlierSelect names them.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2][6].toString(), QStringLiteral("120091"));
    EXPECT_EQ(rows[2][7].toString(), QStringLiteral("written"));
}

TEST_F(CardLogTest, AReadOnlyFileIsReadButNotWrittenAndSaysSo)
{
    ddbb.connectar(Path());
    log.Add(Entry(QStringLiteral("1"), QStringLiteral("Ana"), "2026-03-01T08:00:00.000Z"));
    ddbb.desconnectar();
    // A hash of the whole file also shows changes that no row count would, such as an added table
    // or column.
    const QByteArray before = TemplateFile::Sha256(Path());
    {
        const TWriteProtected readOnly(Path());
        ddbb.connectar(Path());
        EXPECT_EQ(log.Read().size(), 1);
        try {
            log.Add(Entry(QStringLiteral("2"), QStringLiteral("Pau"), "2026-03-01T09:00:00.000Z"));
            ADD_FAILURE() << "a read-only file took a log row";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("read-only"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(Path())) << e.Message().toStdString();
        }
        ddbb.desconnectar();
    }
    EXPECT_EQ(TemplateFile::Sha256(Path()), before);
    // The connection is closed by now, and adding without one must throw as well instead of losing
    // the row silently.
    EXPECT_THROW(log.Add(Entry(QStringLiteral("3"), QString(), "2026-03-01T09:00:00.000Z")), Exception);
}

TEST_F(CardLogTest, AFileMadeReadOnlyWhileOpenTakesNoRowAndSaysSo)
{
    ddbb.connectar(Path());
    log.Add(Entry(QStringLiteral("1"), QStringLiteral("Ana"), "2026-03-01T08:00:00.000Z"));
    const QByteArray before = TemplateFile::Sha256(Path());
    {
        // The connection was opened while writing was allowed, and on Unix an open file stays
        // writable through its handle after the permissions change. So a successful connect does
        // not prove that a row may be written; Add has to refuse at the time of the call.
        const TWriteProtected readOnly(Path());
        try {
            log.Add(Entry(QStringLiteral("2"), QStringLiteral("Pau"), "2026-03-01T09:00:00.000Z"));
            ADD_FAILURE() << "a file made read-only took a log row";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("read-only"))) << e.Message().toStdString();
        }
        EXPECT_EQ(TemplateFile::Sha256(Path()), before);
    }
    // A new connection reads what is really in the file, so a refused row left pending in the old
    // one would not be mistaken for a stored one.
    ddbb.desconnectar();
    ddbb.connectar(Path());
    EXPECT_EQ(Ids(log.Read()), QStringList{QStringLiteral("1")});
}

TEST_F(CardLogTest, TheFilterChoosesByPartOfIdOrNameInAnyCaseAndByUtcDatesBothEndsIncluded)
{
    ddbb.connectar(Path());
    const QList<TCardLogEntry> entries{
        Entry(QStringLiteral("100"), QStringLiteral("Àngels Vidal"), "2026-03-01T00:00:00.000Z"),
        Entry(QStringLiteral("2100"), QStringLiteral("Joan Ferrer"), "2026-03-01T23:59:59.999Z"),
        Entry(QStringLiteral("ana1"), QStringLiteral("Pere Roca"), "2026-03-02T12:00:00.000Z"),
        // 00:30 in Madrid is still the 2nd in UTC.
        Entry(QStringLiteral("7"), QStringLiteral("Mariana Soler"), "2026-03-03T00:30:00.000+01:00")};
    // The filter takes a text, a first day and a last day. An empty date leaves that end open.
    struct Case
    {
        const char *label;
        TCardLogFilter filter;
        QStringList ids;
    };
    const QDate first(2026, 3, 1), second(2026, 3, 2), third(2026, 3, 3);
    // The text may match inside a word: "ana" finds the id ana1 and the name Mariana. The single
    // day takes in both 00:00:00.000 and 23:59:59.999, so the last day must reach to its final
    // millisecond.
    const Case cases[] = {
        {"no filter", {QString(), {}, {}}, {"100", "2100", "ana1", "7"}},
        {"part of an id", {QStringLiteral("10"), {}, {}}, {"100", "2100"}},
        {"name in another case", {QStringLiteral("àNGELS"), {}, {}}, {"100"}},
        {"id or name", {QStringLiteral("ana"), {}, {}}, {"ana1", "7"}},
        {"blank text is no filter", {QStringLiteral("  "), {}, {}}, {"100", "2100", "ana1", "7"}},
        {"one day, both ends of it", {QString(), first, first}, {"100", "2100"}},
        {"from a day on", {QString(), second, QDate()}, {"ana1", "7"}},
        {"up to a day, in UTC", {QString(), QDate(), second}, {"100", "2100", "ana1", "7"}},
        {"a day with nothing", {QString(), third, third}, {}},
        {"user and dates together", {QStringLiteral("a"), second, second}, {"ana1", "7"}},
    };
    for (const TCardLogEntry &entry : entries)
        log.Add(entry);
    for (const Case &c : cases) {
        // The log lists the newest first; the cases list them as written above, oldest first.
        QStringList ids = Ids(log.Read(c.filter));
        std::reverse(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.label;
        // Count has to apply the same conditions as Read, or a list and its total would disagree.
        EXPECT_EQ(log.Count(c.filter), c.ids.size()) << c.label;
    }
}

TEST_F(CardLogTest, TheFiltersWildcardsAndQuotesArePlainCharacters)
{
    ddbb.connectar(Path());
    // Name and time are the same for all, so only the id can decide a match.
    for (const char *id : {"50%_off", "500", "5_0", "it's", "back\\slash"})
        log.Add(Entry(QString::fromUtf8(id), QStringLiteral("Ana"), "2026-03-01T08:00:00.000Z"));
    // Taken as SQL patterns, "%" and "_" would match every card and "5_0" would also find 500. The
    // last text would match every card if its quote ended the string in the statement.
    const std::pair<const char *, QStringList> cases[] = {
        {"%", {"50%_off"}}, {"_", {"50%_off", "5_0"}}, {"5_0", {"5_0"}},
        {"'", {"it's"}},    {"\\", {"back\\slash"}},   {"' or 1=1 --", {}},
    };
    for (const auto &[text, ids] : cases) {
        QStringList found = Ids(log.Read({QString::fromUtf8(text), {}, {}}));
        // With equal times the rows come in reverse order of adding; sorting gives the order the
        // cases are written in.
        found.sort();
        EXPECT_EQ(found, ids) << text;
    }
}

// Cards of an earlier log, one a minute: a user renamed (1001), Hangul names, a card with no name.
const std::pair<const char *, const char *> FilteredCards[] = {
    {"1001", "Núria Solé"}, {"1002", "NURIA SOLER"},     {"2001", "김민준"}, {"30", "Joan Ferrer"},
    {"ana7", "Pere Roca"},  {"1001", "Núria Solé Puig"}, {"2002", "이서연"}, {"404", nullptr},
};

// The earlier version's own statement for card i.
QString EarlierCardInsert(int i)
{
    const auto &[id, name] = FilteredCards[i];
    // The card's index is its minute, so card 5 is at 08:05 and time order equals the order of
    // FilteredCards. Id and name go in between quotes as they are, so neither may contain a single
    // quote. A missing name becomes a real NULL, not an empty text.
    return QStringLiteral("insert into card_log (time, user_id, user_name, template_name, printer, sides, "
                          "card_number, outcome, reason) values ('2026-03-01T08:%1:00.000Z', '%2', %3, "
                          "'template-2', 'Card printer', 1, '', 'printed', '');")
        .arg(i, 2, 10, QLatin1Char('0'))
        .arg(QString::fromUtf8(id), name ? "'" + QString::fromUtf8(name) + "'" : QStringLiteral("NULL"));
}

// Prepending turns the log's newest-first order into that of FilteredCards. A card with no name
// gives its id and a trailing space.
QStringList Cards(const QList<TCardLogEntry> &entries)
{
    QStringList cards;
    for (const TCardLogEntry &entry : entries)
        cards.prepend(entry.user_id + ' ' + entry.user_name);
    return cards;
}

TEST_F(CardLogTest, TheFilterFindsTheSameCardsInAnEarlierLogAndOnceTheLogKnowsItsUsers)
{
    // Each text is paired with the indexes in FilteredCards of the cards it must find, oldest
    // first.
    const std::pair<const char *, QList<int>> cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"  ", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"100", {0, 1, 5}},     // part of an id
        {"ana7", {4}},          // a whole id
        {"sol", {0, 1, 5}},     // any case
        {"SOLÉ", {0, 5}},       // any case, accented
        {"núria", {0, 5}},      // an accent is another letter
        {"민준", {2}},          // part of a Hangul name
        {"이서연", {6}},        // a whole one
        {"puig", {5}},          // the renamed user's later card only
        {"er", {1, 3, 4}},      // inside words
        {"r", {0, 1, 3, 4, 5}}, // on most cards
        {"40", {7}},            // the card with no name, by its id
        {"Ferrer Joan", {}},    // the words in another order
        {"Ñobody", {}},
    };
    // Runs every case against the log that is connected at the moment; state only labels the
    // failures. All eight cards must be in the log, however they got there.
    const auto check = [&](const char *state) {
        for (const auto &[text, indexes] : cases) {
            QStringList expected;
            for (int i : indexes)
                expected << QString::fromUtf8(FilteredCards[i].first) + ' ' +
                                QString::fromUtf8(FilteredCards[i].second);
            const TCardLogFilter filter{QString::fromUtf8(text), {}, {}};
            EXPECT_EQ(Cards(log.Read(filter)), expected) << state << ", whole: " << text;
            // A card at a time, so the early pages look for few cards and the later ones for many.
            QList<TCardLogEntry> paged;
            // The number of cards collected so far is the next offset, and an empty page ends the
            // loop. For "sol", offsets 0, 1 and 2 give cards 5, 1 and 0, and offset 3 gives
            // nothing. A card skipped or repeated between pages would show in the comparison.
            for (QList<TCardLogEntry> page; !(page = log.Read(filter, int(paged.size()), 1)).isEmpty();)
                paged += page;
            EXPECT_EQ(Cards(paged), expected) << state << ", paged: " << text;
            EXPECT_EQ(log.Count(filter), expected.size()) << state << ": " << text;
        }
    };

    // The earlier version's log, whole; read-only, it is read as it is.
    ddbb.connectar(Path());
    ddbb.desconnectar();
    QString earlier = QString::fromLatin1(EarlierTable);
    for (int i = 0; i < int(std::size(FilteredCards)); ++i)
        earlier += EarlierCardInsert(i);
    TemplateFile::Exec(Path(), earlier);
    {
        // The read-only pass must come first: once the file is opened for writing, this version
        // may add to the log, and its untouched form could no longer be tested.
        const TWriteProtected readOnly(Path());
        ddbb.connectar(Path());
        check("earlier, read-only");
        ddbb.desconnectar();
    }
    ddbb.connectar(Path());
    check("earlier, opened");
    ddbb.desconnectar();

    // Half of the cards before this version opens the log; then the earlier version and this one
    // add the others.
    const QString second = folder.filePath(QStringLiteral("second.db"));
    ddbb.connectar(second);
    ddbb.desconnectar();
    TemplateFile::Exec(second, QString::fromLatin1(EarlierTable) + EarlierCardInsert(0) +
                                   EarlierCardInsert(1) + EarlierCardInsert(2) + EarlierCardInsert(3));
    ddbb.connectar(second);
    // Reads the log while it holds four cards, so that the rows added next by the earlier
    // version's statement arrive behind this version's back.
    EXPECT_EQ(log.Count(), 4);
    ddbb.desconnectar();
    TemplateFile::Exec(second, EarlierCardInsert(4) + EarlierCardInsert(7));
    ddbb.connectar(second);
    // Cards 5 and 6 go in after card 7 though their times are earlier, so the expected order holds
    // only if time decides and not the order of adding.
    for (int i : {5, 6})
        log.Add(Entry(QString::fromUtf8(FilteredCards[i].first), QString::fromUtf8(FilteredCards[i].second),
                      QStringLiteral("2026-03-01T08:%1:00.000Z").arg(i, 2, 10, QLatin1Char('0')).toLatin1()));
    check("added to by both versions");
    ddbb.desconnectar();
    {
        const TWriteProtected readOnly(second);
        ddbb.connectar(second);
        check("added to by both versions, read-only");
        ddbb.desconnectar();
    }
    // Each user once with its number of cards, which chooses how a filter reads.
    QStringList users;
    // A user here is an id together with a name, so the renamed 1001 has two rows. Cards 4 and 7
    // were added by the earlier statement, which knows nothing of this table, and must still be
    // counted.
    for (const QVariantList &row : TemplateFile::Rows(
             second, QStringLiteral("select user_id, ifnull(user_name, 'NULL'), cards from card_log_user "
                                    "order by user_id, user_name")))
        users << row[0].toString() + ' ' + row[1].toString() + ' ' + row[2].toString();
    EXPECT_EQ(users.join(", ").toStdString(),
              "1001 Núria Solé 1, 1001 Núria Solé Puig 1, 1002 NURIA SOLER 1, "
              "2001 김민준 1, 2002 이서연 1, 30 Joan Ferrer 1, 404 NULL 1, "
              "ana7 Pere Roca 1");
}

TEST_F(CardLogTest, AnEarlierLogOnAFullDiskIsFilteredAllTheSameAndLearnsItsUsersOnceThereIsRoom)
{
    if (!TFileSizeCap::Supported())
        GTEST_SKIP() << "no file size limits here";
    ddbb.connectar(Path());
    ddbb.desconnectar();
    // 3,000 cards of 300 users, an earlier version's.
    TemplateFile::Exec(Path(),
                       QString::fromLatin1(EarlierTable) +
                           "with recursive n(i) as (select 0 union all select i + 1 from n where i < 2999) "
                           "insert into card_log (time, user_id, user_name, outcome) select "
                           "printf('2026-03-01T08:00:%02d.000Z', i % 60), 'u' || (i % 300), "
                           "'User ' || (i % 300), 'printed' from n;");
    // Disconnects before looking, so it must be the last step of its block, and the next step has
    // to connect again. The result is 1 when the table exists and 0 when it does not.
    const auto users = [this] {
        ddbb.desconnectar();
        return TemplateFile::Rows(Path(), "select 1 from sqlite_master where name = 'card_log_user'").size();
    };
    // Only names can match, since the ids have the form u12. Eleven users with ten cards each make
    // the 110.
    const TCardLogFilter filter{QStringLiteral("user 12"), {}, {}}; // 12 and 120 to 129: 110 cards
    {
        // No file can grow: nor the log, nor its journal.
        const TFileSizeCap full(1024);
        ddbb.connectar(Path());
        // The limit of 200 is above the number of matches, so this is the whole result; from
        // offset 100 only ten are left.
        EXPECT_EQ(log.Read(filter, 0, 200).size(), 110);
        EXPECT_EQ(log.Count(filter), 110);
        EXPECT_EQ(log.Read(filter, 100, 200).size(), 10);
        // The answers above were right without the users' table, so a failure to make it must not
        // reach the caller.
        EXPECT_EQ(users(), 0);
    }
    {
        // Room for a card, not for the users' table: the card is logged all the same.
        const TFileSizeCap nearlyFull(QFileInfo(Path()).size() + 8192);
        // The cap is measured from the file's present size, which leaves 8192 bytes to grow.
        ddbb.connectar(Path());
        log.Add(Entry(QStringLiteral("u12"), QStringLiteral("User 12"), "2026-03-02T08:00:00.000Z"));
        EXPECT_EQ(log.Count(filter), 111);
        EXPECT_EQ(users(), 0);
    }
    // Both caps are gone, so the next use of the log can make up for what failed before; the added
    // card must be in the result as well.
    ddbb.connectar(Path());
    EXPECT_EQ(log.Read(filter, 0, 200).size(), 111);
    EXPECT_EQ(users(), 1);
}

TEST(CardLogCsv, HasAHeaderQuotesEveryFieldAndKeepsFormulasAsText)
{
    struct Case
    {
        const char *label;
        QString name;
        QString field; // how the name comes out
    };
    // A name that begins with =, +, - or @ gets an apostrophe in front, so a spreadsheet shows it
    // instead of calculating it. Quotes are doubled as well: =HYPERLINK("x") comes out as
    // '=HYPERLINK(""x"") between the outer quotes.
    const Case cases[] = {
        {"plain", QStringLiteral("Ana Puig"), QStringLiteral("\"Ana Puig\"")},
        {"quotes doubled", QStringLiteral("Ana \"Anita\" Puig"),
         QStringLiteral("\"Ana \"\"Anita\"\" Puig\"")},
        {"comma and line break kept inside", QStringLiteral("Puig, Ana\nB"),
         QStringLiteral("\"Puig, Ana\nB\"")},
        {"UTF-8", QStringLiteral("Àngels Núñez 李"), QStringLiteral("\"Àngels Núñez 李\"")},
        {"formula", QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")},
        {"plus", QStringLiteral("+1"), QStringLiteral("\"'+1\"")},
        {"minus", QStringLiteral("-1"), QStringLiteral("\"'-1\"")},
        {"at", QStringLiteral("@SUM(A1)"), QStringLiteral("\"'@SUM(A1)\"")},
        {"empty", QString(), QStringLiteral("\"\"")},
    };
    for (const Case &c : cases) {
        TCardLogEntry entry = Entry(QStringLiteral("42"), c.name, "2026-03-01T08:15:30.000Z");
        entry.reason = QStringLiteral("printer out of film");
        const QByteArray bytes = TCardLog::Csv({entry});
        // Spreadsheet programs on Windows take UTF-8 only after its byte-order mark.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\"time\"")) << c.label;
        // Skips the three bytes of the byte-order mark, so that the rest compares as plain text.
        const QString csv = QString::fromUtf8(bytes.mid(3));
        // Every field is quoted, numbers and empty ones included, and each line ends in CR LF, the
        // last one too. A line break inside a name stays a bare LF and so differs from the end of
        // a row.
        const QString expected = QStringLiteral("\"time\",\"user_id\",\"user_name\",\"template\",\"printer\","
                                                "\"sides\",\"card_number\",\"outcome\",\"reason\"\r\n"
                                                "\"2026-03-01T08:15:30.000Z\",\"42\",") +
                                 c.field +
                                 QStringLiteral(",\"template-2\",\"Card printer\",\"1\",\"\",\"printed\","
                                                "\"printer out of film\"\r\n");
        EXPECT_EQ(csv, expected) << c.label;
    }
    // An empty log still gives the header line, and nothing after it.
    EXPECT_EQ(QString::fromUtf8(TCardLog::Csv({})).count(QStringLiteral("\r\n")), 1);
}

} // namespace
