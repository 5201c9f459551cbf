#include "template_store/CardLog.h"

#include "base/Exception.h"
#include "template_store/DDBB.h"
#include "template_store/ServerStore.h"
#include "template_store/Sqlite.h"

#include <QUuid>

#include <algorithm>

namespace {

const char CreateTable[] = "create table if not exists card_log ("
                           "time TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT, template_name TEXT, "
                           "printer TEXT, sides INTEGER NOT NULL DEFAULT 0, card_number TEXT, "
                           "outcome TEXT NOT NULL, reason TEXT);";
// Columns added after the first version of the log, in order: the one place that names them. An
// earlier version names its own columns in every statement, so it neither fills nor reads these.
const char *const AddedColumns[][2] = {{"card_holds", "TEXT"}, {"server_state", "TEXT"}};
const char InsertRow[] = "insert into card_log (time, user_id, user_name, template_name, printer, sides, "
                         "card_number, outcome, reason, card_holds, server_state) "
                         "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
const char ColumnNames[] = "select name from pragma_table_info('card_log');";
// What a long log is read through, made in one step with the rows the log holds already:
// - newest first through the time index, so a page is read without touching the rest; the filter's
//   columns are in it too, so a filter that passes many rows reads the index alone;
// - who has cards in the log and how many: a filter by user matches these few rows first, and reads
//   the cards of the users it matched through their own index, when they are few. A trigger in the
//   file keeps the table whole whichever version adds a card (rows are only added), so it is plain
//   SQL that any SQLite reads.
const char UsersBuilt[] =
    "select 1 from sqlite_master where type = 'trigger' and name = 'card_log_user_added';";
const char UsersScript[] =
    "savepoint card_log_user;"
    "drop table if exists card_log_user;"
    "create table card_log_user (user_id TEXT NOT NULL, user_name TEXT, cards INTEGER NOT NULL DEFAULT 0);"
    "create index card_log_user_key on card_log_user (user_id, user_name);"
    "insert into card_log_user select user_id, user_name, count(*) from card_log group by user_id, user_name;"
    "create index if not exists card_log_time on card_log (time, user_id, user_name);"
    "create index if not exists card_log_user_time on card_log (user_id, user_name, time);"
    "create trigger card_log_user_added after insert on card_log begin "
    "insert into card_log_user (user_id, user_name) select new.user_id, new.user_name where not exists "
    "(select 1 from card_log_user where user_id = new.user_id and user_name is new.user_name); "
    "update card_log_user set cards = cards + 1 where user_id = new.user_id and user_name is new.user_name; "
    "end;"
    "release card_log_user;";
const char UndoUsersScript[] = "rollback to card_log_user; release card_log_user;";
const char SelectRows[] = "select time, user_id, user_name, template_name, printer, sides, card_number, "
                          "outcome, reason";
const char UserContains[] = "(card_log_contains(user_id, ?) or card_log_contains(user_name, ?))";
// SQLite's LIKE folds ASCII letters as Qt does, and is quicker than a function of ours over a long log.
const char UserLike[] = "(user_id like ? escape '\\' or user_name like ? escape '\\')";
const char TimeFrom[] = "time >= ? and ";
const char TimeBefore[] = "time < ? and ";
const char Newest[] = "1 order by time desc, rowid desc";
// A page's row ids first, from an index alone; then only their rows are read. Every row is read
// straight in the order of the index.
const char PageRows[] = " from card_log where rowid in (select rowid";
const char PageEnd[] = " limit ? offset ?) order by time desc, rowid desc;";
const char AllRows[] = " limit ? offset ?;";
const char CountRows[] = "select count(*)";
const char WholeLog[] = " from card_log where ";
const char ByTime[] = " from card_log indexed by card_log_time where ";
const char ByUser[] = " from card_log indexed by card_log_user_time where user_id in "
                      "(select user_id from card_log_user where %1) and ";
const char UserCards[] = "select total(cards), total(case when %1 then cards else 0 end) from card_log_user;";
// Measured at 200,000 cards: a card read through the users' index costs about this many cards
// passed over in the newest-first scan.
constexpr double UserCardCost = 2;
// Rows for the database server wait here until it has them; the key makes each one row there.
const char CreateOutbox[] = "create table if not exists card_log_outbox (row_key TEXT PRIMARY KEY, "
                            "time TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT, template_name TEXT, "
                            "printer TEXT, sides INTEGER NOT NULL DEFAULT 0, card_number TEXT, "
                            "outcome TEXT NOT NULL, reason TEXT, card_holds TEXT, server_state TEXT, "
                            "desk TEXT NOT NULL);";
const char InsertOutbox[] = "insert into card_log_outbox (row_key, time, user_id, user_name, template_name, "
                            "printer, sides, card_number, outcome, reason, card_holds, "
                            "server_state, desk) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
const char SelectOutbox[] =
    "select row_key, time, user_id, user_name, template_name, printer, sides, "
    "card_number, outcome, reason, card_holds, server_state, desk from card_log_outbox "
    "order by rowid limit 500;";
const char DeleteOutbox[] = "delete from card_log_outbox where row_key = ?;";
const char OutboxExists[] = "select 1 from sqlite_master where type = 'table' and name = 'card_log_outbox';";
const char TableExists[] = "select 1 from sqlite_master where type = 'table' and name = 'card_log';";

// A field a spreadsheet would take for a formula is written as text.
QString CsvField(const QString &value)
{
    QString field = value;
    if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
        field.prepend(QLatin1Char('\''));
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString LogTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The text as a part of a LIKE pattern: its own % and _ are plain characters.
QString LikeEscaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
}

QString DayStart(const QDate &day)
{
    return LogTime(QDateTime(day, QTime(0, 0), Qt::UTC));
}

// The condition of a filter and its values: the stored times are UTC in one fixed form, so they
// compare as text.
struct TWhere
{
    explicit TWhere(const TCardLogFilter &filter)
    {
        if (const QString wanted = filter.user.trimmed(); !wanted.isEmpty()) {
            if (std::all_of(wanted.cbegin(), wanted.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
                user = UserLike;
                const QString pattern = QLatin1Char('%') + LikeEscaped(wanted) + QLatin1Char('%');
                userValues << pattern << pattern;
            } else {
                user = UserContains;
                userValues << wanted << wanted;
            }
            sql += user + " and ";
            values += userValues;
        }
        if (!filter.from.isNull()) {
            sql += TimeFrom;
            values << DayStart(filter.from);
        }
        if (!filter.to.isNull()) {
            sql += TimeBefore;
            values << DayStart(filter.to.addDays(1));
        }
    }

    // The user part alone, empty without one; it reads the same on the users' table.
    QByteArray user;
    QVariantList userValues;
    // The whole condition, each part followed by "and".
    QByteArray sql;
    QVariantList values;
};

// Where the rows of a filter are looked for, to find the first `wanted` of them (all when negative):
// the cards of the users it matches, or the whole log newest first, whichever reads fewer. Adds the
// values the choice itself takes.
QByteArray Source(TSqliteConnection &connection, bool hasUsers, const TWhere &where, qint64 wanted,
                  QVariantList &values)
{
    if (!hasUsers)
        return WholeLog;
    if (where.user.isEmpty())
        return ByTime;
    TSqliteStatement cards(connection, QByteArray(UserCards).replace("%1", where.user).constData(),
                           where.userValues);
    cards.Next();
    const double all = cards.Value(0).toDouble();
    const double matched = cards.Value(1).toDouble();
    // Newest first, the scan passes about found * all / matched cards to find the ones wanted
    // (every matched one when all are); through the users' index every matched card is read.
    const double found = wanted < 0 ? matched : std::min(double(wanted), matched);
    if (matched * matched * UserCardCost > found * all)
        return ByTime;
    values += where.userValues;
    return QByteArray(ByUser).replace("%1", where.user);
}

QByteArray CsvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << CsvField(field);
    return (quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

TCardLog::TCardLog(TdmDDBB &ddbb) : FDDBB(ddbb) {}

void TCardLog::RequireWritable() const
{
    FDDBB.RequireConnected();
    if (const QString refusal = FDDBB.WriteRefusal(); !refusal.isEmpty())
        throw Exception(QStringLiteral("The card log cannot be written: the template database \"%1\" is "
                                       "read-only (%2). Make the file writable to keep a log of the cards.")
                            .arg(FDDBB.FPath, refusal));
}

void TCardLog::Prepare()
{
    RequireWritable();
    try {
        FDDBB.FConnection->Run(CreateTable);
        AddColumns();
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log cannot be created in \"%1\": %2.")
                            .arg(FDDBB.FPath, Exception::Excerpt(error.Message(), 200)));
    }
    AddIndexes();
}

void TCardLog::Add(const TCardLogEntry &entry)
{
    if (TServerStore *server = FDDBB.Server()) {
        TQueuedLogRow row{QUuid::createUuid().toString(QUuid::WithoutBraces), entry};
        if (row.entry.desk.isEmpty())
            row.entry.desk = server->Settings().Desk;
        // Straight to the server when nothing waits before it; a row whose answer was lost is
        // queued with its key, so sending it again leaves one row there.
        if (server->RetryDue() && Waiting() == 0) {
            try {
                server->LogSend({row});
                server->SetProblem(QString());
                return;
            } catch (const Exception &error) {
                server->SetProblem(error.Message());
            }
        }
        Queue(row);
        if (!server->RetryDue())
            return;
        try {
            SendWaiting();
        } catch (const Exception &) {
            // The row waits in the file; the operator sees how many do.
        }
        return;
    }
    Prepare();
    try {
        FDDBB.FConnection->Run(InsertRow,
                               {LogTime(entry.time), entry.user_id, entry.user_name, entry.template_name,
                                entry.printer, entry.sides, entry.card_number, entry.outcome, entry.reason,
                                entry.card_holds, entry.server_state});
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log in \"%1\" cannot take the card of user \"%2\": %3.")
                            .arg(FDDBB.FPath, Exception::Excerpt(entry.user_id),
                                 Exception::Excerpt(error.Message(), 200)));
    }
}

void TCardLog::Queue(const TQueuedLogRow &row)
{
    RequireWritable();
    const TCardLogEntry &entry = row.entry;
    try {
        FDDBB.FConnection->Run(CreateOutbox);
        FDDBB.FConnection->Run(InsertOutbox, {row.key, LogTime(entry.time), entry.user_id, entry.user_name,
                                              entry.template_name, entry.printer, entry.sides,
                                              entry.card_number, entry.outcome, entry.reason,
                                              entry.card_holds, entry.server_state, entry.desk});
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log in \"%1\" cannot keep the card of user \"%2\" for the "
                                       "database server: %3.")
                            .arg(FDDBB.FPath, Exception::Excerpt(entry.user_id),
                                 Exception::Excerpt(error.Message(), 200)));
    }
}

qint64 TCardLog::LastRow()
{
    TServerStore *server = FDDBB.Server();
    return server ? server->LogLastRow() : 0;
}

QString TCardLog::ServerProblem() const
{
    return FDDBB.Server() ? FDDBB.Server()->Problem() : QString();
}

int TCardLog::Waiting()
{
    FDDBB.RequireConnected();
    if (!TSqliteStatement(*FDDBB.FConnection, OutboxExists).Next())
        return 0;
    TSqliteStatement count(*FDDBB.FConnection, "select count(*) from card_log_outbox;");
    return count.Next() ? count.Value(0).toInt() : 0;
}

void TCardLog::SendWaiting()
{
    TServerStore *server = FDDBB.Server();
    if (!server || Waiting() == 0)
        return;
    try {
        for (;;) {
            QList<TQueuedLogRow> rows;
            TSqliteStatement query(*FDDBB.FConnection, SelectOutbox);
            while (query.Next()) {
                TQueuedLogRow row;
                row.key = query.Value(0).toString();
                row.entry = FromColumns([&query](int column) { return query.Value(column + 1); });
                rows << row;
            }
            if (rows.isEmpty())
                break;
            server->LogSend(rows);
            // Sent: a crash before these deletes sends them again, which the server takes as the same rows.
            FDDBB.FConnection->Run("begin transaction;");
            try {
                for (const TQueuedLogRow &row : rows)
                    FDDBB.FConnection->Run(DeleteOutbox, {row.key});
                FDDBB.FConnection->Run("commit transaction;");
            } catch (const Exception &) {
                FDDBB.FConnection->Run("rollback transaction;");
                throw;
            }
        }
    } catch (const Exception &error) {
        server->SetProblem(error.Message());
        throw;
    }
    server->SetProblem(QString());
}

QStringList TCardLog::Columns()
{
    QStringList present;
    for (TSqliteStatement columns(*FDDBB.FConnection, ColumnNames); columns.Next();)
        present << columns.Value(0).toString();
    return present;
}

void TCardLog::AddColumns()
{
    const QStringList present = Columns();
    for (const auto &column : AddedColumns)
        if (!present.contains(QLatin1String(column[0])))
            FDDBB.FConnection->Run(
                QByteArray(QByteArray("alter table card_log add column ") + column[0] + ' ' + column[1] + ';')
                    .constData());
    FHasAddedColumns = true;
}

QByteArray TCardLog::Select()
{
    QByteArray sql = SelectRows;
    for (const auto &column : AddedColumns)
        sql += QByteArray(", ") + (FHasAddedColumns ? column[0] : "null");
    return sql;
}

void TCardLog::AddIndexes()
{
    FHasUsers = TSqliteStatement(*FDDBB.FConnection, UsersBuilt).Next();
    if (FHasUsers)
        return;
    try {
        FDDBB.FConnection->Exec(UsersScript);
        FHasUsers = true;
    } catch (const Exception &) {
        // A full disk: the cards are logged and read all the same, and the next read tries again.
        try {
            FDDBB.FConnection->Exec(UndoUsersScript);
        } catch (const Exception &) {
            // It failed before it began: there is nothing to undo.
        }
    }
}

bool TCardLog::HasTable()
{
    FDDBB.RequireConnected();
    if (!TSqliteStatement(*FDDBB.FConnection, TableExists).Next())
        return false;
    // A log kept by an earlier version has no indexes nor the added columns yet; a file that is
    // read-only, or has no room for them, is read without them. The file may have changed since the
    // last read, so it is looked at again.
    if (FDDBB.WriteRefusal().isEmpty()) {
        try {
            AddColumns();
        } catch (const Exception &) {
            FHasAddedColumns = Columns().contains(QLatin1String(AddedColumns[0][0]));
        }
        AddIndexes();
    } else {
        FHasAddedColumns = Columns().contains(QLatin1String(AddedColumns[0][0]));
        FHasUsers = TSqliteStatement(*FDDBB.FConnection, UsersBuilt).Next();
    }
    FDDBB.FConnection->DefineContains("card_log_contains");
    return true;
}

void TCardLog::Each(const TCardLogFilter &filter, int offset, int limit,
                    const std::function<bool(const TCardLogEntry &)> &row)
{
    if (TServerStore *server = FDDBB.Server()) {
        try {
            server->LogEach(filter, offset, limit, row);
        } catch (const Exception &error) {
            throw Exception(QStringLiteral("The card log on the database server cannot be read: %1")
                                .arg(error.Message()));
        }
        return;
    }
    try {
        if (!HasTable())
            return;
        const TWhere where(filter);
        QVariantList values;
        const QByteArray from =
            Source(*FDDBB.FConnection, FHasUsers, where, limit < 0 ? -1 : qint64(offset) + limit, values);
        values += where.values;
        values << limit << offset;
        TSqliteStatement query(*FDDBB.FConnection,
                               QByteArray(limit < 0
                                              ? Select() + from + where.sql + Newest + AllRows
                                              : Select() + PageRows + from + where.sql + Newest + PageEnd)
                                   .constData(),
                               values);
        while (query.Next()) {
            const TCardLogEntry entry = FromColumns([&query](int column) { return query.Value(column); });
            if (!row(entry))
                return;
        }
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log in \"%1\" cannot be read: %2.")
                            .arg(FDDBB.FPath, Exception::Excerpt(error.Message(), 200)));
    }
}

QList<TCardLogEntry> TCardLog::Read(const TCardLogFilter &filter, int offset, int limit)
{
    QList<TCardLogEntry> entries;
    Each(filter, offset, limit, [&entries](const TCardLogEntry &entry) {
        entries << entry;
        return true;
    });
    return entries;
}

int TCardLog::Count(const TCardLogFilter &filter)
{
    if (TServerStore *server = FDDBB.Server()) {
        try {
            return server->LogCount(filter);
        } catch (const Exception &error) {
            throw Exception(QStringLiteral("The card log on the database server cannot be read: %1")
                                .arg(error.Message()));
        }
    }
    try {
        if (!HasTable())
            return 0;
        const TWhere where(filter);
        QVariantList values;
        const QByteArray from = Source(*FDDBB.FConnection, FHasUsers, where, -1, values);
        values += where.values;
        TSqliteStatement query(*FDDBB.FConnection,
                               QByteArray(CountRows + from + where.sql + "1;").constData(), values);
        return query.Next() ? query.Value(0).toInt() : 0;
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log in \"%1\" cannot be read: %2.")
                            .arg(FDDBB.FPath, Exception::Excerpt(error.Message(), 200)));
    }
}

TCardLogEntry TCardLog::FromColumns(const std::function<QVariant(int)> &column)
{
    TCardLogEntry entry;
    entry.time = QDateTime::fromString(column(0).toString(), Qt::ISODateWithMs).toUTC();
    entry.user_id = column(1).toString();
    entry.user_name = column(2).toString();
    entry.template_name = column(3).toString();
    entry.printer = column(4).toString();
    entry.sides = column(5).toInt();
    entry.card_number = column(6).toString();
    entry.outcome = column(7).toString();
    entry.reason = column(8).toString();
    entry.card_holds = column(9).toString();
    entry.server_state = column(10).toString();
    // The file's own log has no desk column: its query ends before it.
    if (const QVariant desk = column(11); desk.isValid())
        entry.desk = desk.toString();
    return entry;
}

QByteArray TCardLog::CsvHeader()
{
    // The byte-order mark makes spreadsheet programs on Windows read UTF-8, not the local code page.
    return QByteArrayLiteral("\xEF\xBB\xBF") +
           CsvLine({QStringLiteral("time"), QStringLiteral("user_id"), QStringLiteral("user_name"),
                    QStringLiteral("template"), QStringLiteral("printer"), QStringLiteral("sides"),
                    QStringLiteral("card_number"), QStringLiteral("outcome"), QStringLiteral("reason")});
}

QByteArray TCardLog::CsvRow(const TCardLogEntry &entry)
{
    return CsvLine({LogTime(entry.time), entry.user_id, entry.user_name, entry.template_name, entry.printer,
                    QString::number(entry.sides), entry.card_number, entry.outcome, entry.reason});
}

QByteArray TCardLog::Csv(const QList<TCardLogEntry> &entries)
{
    QByteArray csv = CsvHeader();
    for (const TCardLogEntry &entry : entries)
        csv += CsvRow(entry);
    return csv;
}
