#include "template_store/CardLog.h"

#include "base/Exception.h"
#include "template_store/DDBB.h"
#include "template_store/Sqlite.h"

namespace {

const char CreateTable[] = "create table if not exists card_log ("
                           "time TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT, template_name TEXT, "
                           "printer TEXT, sides INTEGER NOT NULL DEFAULT 0, card_number TEXT, "
                           "outcome TEXT NOT NULL, reason TEXT);";
const char InsertRow[] = "insert into card_log (time, user_id, user_name, template_name, printer, sides, "
                         "card_number, outcome, reason) values (?, ?, ?, ?, ?, ?, ?, ?, ?);";
const char SelectRows[] = "select time, user_id, user_name, template_name, printer, sides, card_number, "
                          "outcome, reason from card_log order by time desc, rowid desc;";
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

} // namespace

bool TCardLogFilter::Matches(const TCardLogEntry &entry) const
{
    const QString wanted = user.trimmed();
    if (!wanted.isEmpty() && !entry.user_id.contains(wanted, Qt::CaseInsensitive) &&
        !entry.user_name.contains(wanted, Qt::CaseInsensitive))
        return false;
    const QDate day = entry.time.toUTC().date();
    return (from.isNull() || day >= from) && (to.isNull() || day <= to);
}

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
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log cannot be created in \"%1\": %2.")
                            .arg(FDDBB.FPath, Exception::Excerpt(error.Message(), 200)));
    }
}

void TCardLog::Add(const TCardLogEntry &entry)
{
    Prepare();
    try {
        FDDBB.FConnection->Run(InsertRow,
                               {LogTime(entry.time), entry.user_id, entry.user_name, entry.template_name,
                                entry.printer, entry.sides, entry.card_number, entry.outcome, entry.reason});
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log in \"%1\" cannot take the card of user \"%2\": %3.")
                            .arg(FDDBB.FPath, Exception::Excerpt(entry.user_id),
                                 Exception::Excerpt(error.Message(), 200)));
    }
}

QList<TCardLogEntry> TCardLog::Read(const TCardLogFilter &filter)
{
    FDDBB.RequireConnected();
    QList<TCardLogEntry> entries;
    try {
        if (!TSqliteStatement(*FDDBB.FConnection, TableExists).Next())
            return entries;
        TSqliteStatement query(*FDDBB.FConnection, SelectRows);
        while (query.Next()) {
            TCardLogEntry entry;
            entry.time = QDateTime::fromString(query.Value(0).toString(), Qt::ISODateWithMs).toUTC();
            entry.user_id = query.Value(1).toString();
            entry.user_name = query.Value(2).toString();
            entry.template_name = query.Value(3).toString();
            entry.printer = query.Value(4).toString();
            entry.sides = query.Value(5).toInt();
            entry.card_number = query.Value(6).toString();
            entry.outcome = query.Value(7).toString();
            entry.reason = query.Value(8).toString();
            if (filter.Matches(entry))
                entries << entry;
        }
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card log in \"%1\" cannot be read: %2.")
                            .arg(FDDBB.FPath, Exception::Excerpt(error.Message(), 200)));
    }
    return entries;
}

QByteArray TCardLog::Csv(const QList<TCardLogEntry> &entries)
{
    QStringList lines{QStringLiteral("\"time\",\"user_id\",\"user_name\",\"template\",\"printer\",\"sides\","
                                     "\"card_number\",\"outcome\",\"reason\"")};
    for (const TCardLogEntry &entry : entries) {
        const QStringList fields{LogTime(entry.time), entry.user_id, entry.user_name,
                                 entry.template_name, entry.printer, QString::number(entry.sides),
                                 entry.card_number,   entry.outcome, entry.reason};
        QStringList quoted;
        for (const QString &field : fields)
            quoted << CsvField(field);
        lines << quoted.join(QLatin1Char(','));
    }
    // The byte-order mark makes spreadsheet programs on Windows read UTF-8, not the local code page.
    return QByteArrayLiteral("\xEF\xBB\xBF") +
           (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
