#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TdmDDBB;
struct TQueuedLogRow;

// What became of one card.
namespace CardLogOutcome {
inline const QString Printed = QStringLiteral("printed");
inline const QString Cancelled = QStringLiteral("cancelled");
inline const QString Failed = QStringLiteral("failed");
inline const QString Written = QStringLiteral("written");
// A later attempt to register a written card on the server
inline const QString Registration = QStringLiteral("registration");
} // namespace CardLogOutcome

// One row of the card log: a card printed (or not) for a user, or a card number written to a card.
struct TCardLogEntry
{
    QDateTime time; // UTC
    QString user_id;
    QString user_name;
    QString template_name;
    QString printer;
    int sides = 0;
    QString card_number;
    QString outcome;
    QString reason; // why it failed or was cancelled
    QString desk;   // the desk that logged it, on a database server
    // Added columns, which earlier versions neither write nor read:
    QString card_holds;   // the number the card held when read back; empty when unknown
    QString server_state; // whether the server has the card (CardServerState); empty when not asked
};

// Which rows of the log are shown: a part of the user id or name (any case) and a range of UTC
// dates, both ends included; an empty text or a null date leaves that side open.
struct TCardLogFilter
{
    QString user;
    QDate from;
    QDate to;
    // On a database server, only the rows it held at row id upToRow (0: every row), so the pages of
    // one reading do not shift while other desks log cards.
    qint64 upToRow = 0;
};

// The card log in the template file, in a table of its own that the other tables know nothing
// about, so a file with the log still opens in a version without it. Rows are only added. Columns
// a newer version added are left to their defaults; columns this version added go to a log of an
// earlier one on its first write here, and read as empty until then.
class TCardLog
{
public:
    explicit TCardLog(TdmDDBB &ddbb);

    // Creates the log table when the file has none; raises when the file cannot be written.
    void Prepare();
    // Raises with the reason when the row could not be stored.
    void Add(const TCardLogEntry &entry);
    // The rows that pass the filter, newest first, chosen in SQL: from the offset on, at most limit
    // of them (every one when limit is negative); none when the file has no log yet.
    QList<TCardLogEntry> Read(const TCardLogFilter &filter = {}, int offset = 0, int limit = -1);
    // The same rows handed to row one at a time, until it answers false.
    void Each(const TCardLogFilter &filter, int offset, int limit,
              const std::function<bool(const TCardLogEntry &)> &row);
    // How many rows pass the filter.
    int Count(const TCardLogFilter &filter = {});
    // The newest row id on the database server, for TCardLogFilter::upToRow; 0 without a server.
    qint64 LastRow();

    // With a database server, rows are kept in the file until the server has them: printing goes
    // on while it is away. How many wait now.
    int Waiting();
    // Sends the rows that wait, oldest first; raises with the reason when the server cannot take
    // them now, and they keep waiting.
    void SendWaiting();
    // Why rows could not be sent last time; empty when they went through or there is no server.
    QString ServerProblem() const;

    // A row from the columns time, user_id, user_name, template_name, printer, sides, card_number,
    // outcome, reason and desk in that order; a column past the row's end reads as invalid.
    static TCardLogEntry FromColumns(const std::function<QVariant(int)> &column);

    // UTF-8 with a byte-order mark and a header row, every field quoted: the header and one line per
    // row, so a long log can be written as it is read.
    static QByteArray CsvHeader();
    static QByteArray CsvRow(const TCardLogEntry &entry);
    static QByteArray Csv(const QList<TCardLogEntry> &entries);

private:
    void RequireWritable() const;
    // Whether the file has a log; readies the connection to read it.
    bool HasTable();
    QStringList Columns();
    // Gives a log of an earlier version the columns added since, when the file may be written.
    void AddColumns();
    // The select of the rows, with NULL for added columns a read-only earlier log lacks.
    QByteArray Select();
    // Gives the log the indexes and the table of users it is read through, once; without them (the
    // file has no room for them) the filters read the whole log.
    void AddIndexes();

    void Queue(const TQueuedLogRow &row);

    TdmDDBB &FDDBB;
    bool FHasAddedColumns = false;
    bool FHasUsers = false;
};
