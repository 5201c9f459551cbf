/*
 * Keeps the shared card log and the card templates in PostgreSQL tables, over one connection that
 * is opened on demand. Public calls reach the server through Link, which reuses a live connection
 * or opens a new one and runs the table script on it first. Writes of several statements run
 * inside a TPgTransaction, so an exception on the way undoes them together. Log reads turn a
 * filter into numbered parameters with TServerWhere. Templates carry a stamp that DesignRead hands
 * out and DesignWrite compares and raises, which is how two desks saving the same template are
 * told apart.
 */
#include "template_store/ServerStore.h"

#include "template_store/Base64.h"
#include "template_store/DDBB.h"
#include "template_store/Postgres.h"

#include <QFile>

namespace {

// Gives UTC with milliseconds and a literal Z, such as 09:30:00.250Z after the day, the form
// DesignWrite parses back with Qt::ISODateWithMs. Change both together.
const char ChangedText[] = "to_char(changed at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
// The placeholders are filled by position from the list in LogSend. The conflict clause makes a
// repeated sending harmless: a row whose key is stored already is skipped without an error.
const char InsertLogRow[] =
    "insert into card_log (row_key, time, user_id, user_name, template_name, printer, sides, card_number, "
    "outcome, reason, card_holds, server_state, desk) "
    "values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
    "on conflict (row_key) do nothing;";
// TCardLog::FromColumns asks for these columns by index, so their order is part of the contract.
// The text ends in "where " and is completed by TServerWhere.
const char LogColumns[] = "select time, user_id, user_name, template_name, printer, sides, card_number, "
                          "outcome, reason, card_holds, server_state, desk from card_log where ";
// When a side holds two fields with the same camp, the first one written stays and the later one
// is dropped silently.
const char InsertField[] = "insert into card_field (card_name, side, camp, text, x, y, w, h, font_type, "
                           "font_size, font_color, bold, "
                           "italic, underlined, align, justify, position) values ($1, $2, $3, $4, $5, $6, "
                           "$7, $8, $9, $10, $11, $12, "
                           "$13, $14, $15, $16, $17) on conflict (card_name, side, camp) do nothing;";
const char InsertOption[] = "insert into card_field_option (card_name, side, camp, name, value) "
                            "values ($1, $2, $3, $4, $5) on conflict do nothing;";
// These names are stored in the rows. DesignRead ignores names it does not know, so renaming one
// loses the option in templates saved earlier.
const char OptionShrinkToFit[] = "shrink_to_fit";
const char OptionSymbology[] = "symbology";
// After a failed sending, prints do not wait on the server again for this long.
constexpr qint64 RetryPause = 30000;

// Open until committed; a failure on the way rolls it back.
class TPgTransaction
{
public:
    // The begin text lets a caller choose the isolation level. When it raises, the object was
    // never built, so no rollback is sent.
    explicit TPgTransaction(TPgConnection &connection, const char *begin = "begin;") : FConnection(connection)
    {
        FConnection.Exec(begin);
    }
    // Runs during unwinding as well, where a second exception would end the program, so a failing
    // rollback is swallowed here.
    ~TPgTransaction()
    {
        if (!FOpen || !FConnection.Alive())
            return;
        try {
            FConnection.Exec("rollback;");
        } catch (const Exception &) {
            // The link broke: the server has rolled back already.
        }
    }
    TPgTransaction(const TPgTransaction &) = delete;
    TPgTransaction &operator=(const TPgTransaction &) = delete;

    void Commit()
    {
        FConnection.Exec("commit;");
        // Reached only when the commit went through; a commit that raised leaves the flag set and
        // the destructor still tries a rollback.
        FOpen = false;
    }

private:
    // Borrowed: the connection must outlive the transaction.
    TPgConnection &FConnection;
    bool FOpen = true;
};

// The filter of a log read as SQL with numbered parameters.
struct TServerWhere
{
    // Each condition ends in "and " and the closing "true " completes the last one, so an empty
    // filter gives just "true ". User "50%" with upToRow 9 gives "(user_id ilike $1 or user_name
    // ilike $1) and id <= $2 and true ", bound to "%50\%%" and 9.
    explicit TServerWhere(const TCardLogFilter &filter)
    {
        if (const QString wanted = filter.user.trimmed(); !wanted.isEmpty()) {
            QString pattern = wanted;
            // The backslash is doubled first; done later, it would also double the ones put before
            // % and _, and those would act as wildcards again.
            pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            Add("(user_id ilike %1 or user_name ilike %1) and ",
                QLatin1Char('%') + pattern + QLatin1Char('%'));
        }
        if (!filter.from.isNull())
            Add("time >= %1 and ", DayStart(filter.from));
        // The end is the start of the following day, exclusive, so the whole last day counts down
        // to its last fraction of a second.
        if (!filter.to.isNull())
            Add("time < %1 and ", DayStart(filter.to.addDays(1)));
        if (filter.upToRow > 0)
            Add("id <= %1 and ", filter.upToRow);
        sql += "true ";
    }

    // Days begin at midnight UTC, matching the UTC times LogSend writes.
    static QString DayStart(const QDate &day)
    {
        return QDateTime(day, QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
    }

    // The value is appended before the text is built, so the list's size is its 1-based number.
    // Both %1 of a condition become the same $n and the value is bound once.
    void Add(const char *condition, const QVariant &value)
    {
        values << value;
        sql +=
            QString::fromLatin1(condition).arg(QLatin1Char('$') + QString::number(values.size())).toLatin1();
    }

    // The next parameter's placeholder.
    QByteArray Next(const QVariant &value)
    {
        values << value;
        return "$" + QByteArray::number(values.size());
    }

    QByteArray sql;
    QVariantList values;
};

// An ordinal that is neither Leading nor Trailing reads as Center, so an unknown number in the
// table never becomes an invalid enum value.
TTextAlign AlignOf(const QVariant &stored)
{
    const int ordinal = stored.toInt();
    return ordinal == int(TTextAlign::Leading) || ordinal == int(TTextAlign::Trailing) ? TTextAlign(ordinal)
                                                                                       : TTextAlign::Center;
}

// Link runs this text on every new connection, so its statements have to accept tables that exist
// already.
QByteArray ServerScript()
{
    QFile file(QStringLiteral(":/template_store/Script_server.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The program is missing its resource %1. Install Pictora again.")
                            .arg(file.fileName()));
    return file.readAll();
}

} // namespace

// The time is converted to this computer's zone for the message.
TSaveConflict::TSaveConflict(const QString &desk, const QDateTime &changed)
    : Exception(QStringLiteral("The template was changed by %1 at %2: reload or save as.")
                    .arg(Exception::Excerpt(desk),
                         changed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
{}

// Only keeps the settings; a wrong host shows up at the first call that needs the server.
TServerStore::TServerStore(TServerSettings settings) : FSettings(std::move(settings)) {}

// Defined here because deleting FConnection needs the complete TPgConnection, which the header
// only declares.
TServerStore::~TServerStore() = default;

// A problem starts the pause: set at 1000000 ms, the next try is due from 1030000. An empty text
// clears both, and a retry is due at once. The store's own methods do not call this; whoever sends
// the rows reports the outcome.
void TServerStore::SetProblem(const QString &problem)
{
    FProblem = problem;
    FRetryAt = problem.isEmpty() ? 0 : QDateTime::currentMSecsSinceEpoch() + RetryPause;
}

// Advice to the caller only: Link does not look at it and connects whenever it is asked.
bool TServerStore::RetryDue() const
{
    return QDateTime::currentMSecsSinceEpoch() >= FRetryAt;
}

void TServerStore::Connect()
{
    Link();
}

// References obtained from Link are dead after this; the next call that needs the server connects
// afresh.
void TServerStore::Disconnect()
{
    FConnection.reset();
}

// The reference holds until Disconnect or until a later Link finds the connection dead and
// replaces it, so callers take it anew in each operation.
TPgConnection &TServerStore::Link()
{
    if (FConnection && FConnection->Alive())
        return *FConnection;
    FConnection.reset();
    // Outside the try, so a failed connection keeps its own message and is not reported as a
    // missing right to create tables.
    auto connection = std::make_unique<TPgConnection>(FSettings);
    try {
        TPgTransaction schema(*connection);
        connection->Script(ServerScript());
        schema.Commit();
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The card tables on the database server %1 cannot be made: %2. The "
                                       "user needs the right to create tables in the database.")
                            .arg(FSettings.Where(), error.Message()));
    }
    // Kept only once the tables are committed. After a failed script FConnection stays null and
    // the next call starts over, instead of working on a database without tables.
    FConnection = std::move(connection);
    return *FConnection;
}

// All rows or none: one failing row undoes the batch, so the caller can keep its queue whole and
// send it again.
void TServerStore::LogSend(const QList<TQueuedLogRow> &rows)
{
    TPgConnection &link = Link();
    TPgTransaction transaction(link);
    for (const TQueuedLogRow &row : rows) {
        const TCardLogEntry &e = row.entry;
        link.Exec(InsertLogRow, {row.key, e.time.toUTC().toString(Qt::ISODateWithMs), e.user_id, e.user_name,
                                 e.template_name, e.printer, e.sides, e.card_number, e.outcome, e.reason,
                                 e.card_holds, e.server_state, e.desk});
    }
    transaction.Commit();
}

// Newest first, with id settling equal times so that pages do not overlap or skip rows. A negative
// limit means no limit. The answer is held whole before row is first called, and row stops the
// walk by returning false.
void TServerStore::LogEach(const TCardLogFilter &filter, int offset, int limit,
                           const std::function<bool(const TCardLogEntry &)> &row)
{
    TServerWhere where(filter);
    QByteArray sql = LogColumns + where.sql + "order by time desc, id desc";
    // Next numbers after the filter's values: with one filter value, the limit is $2 and the
    // offset $3.
    if (limit >= 0)
        sql += " limit " + where.Next(limit);
    sql += " offset " + where.Next(offset) + ";";
    const TPgResult result = Link().Exec(sql.constData(), where.values);
    for (int i = 0; i < result.Rows(); ++i) {
        const TCardLogEntry entry =
            TCardLog::FromColumns([&result, i](int column) { return result.Value(i, column); });
        if (!row(entry))
            return;
    }
}

// Uses the same conditions as LogEach, so it counts what an unlimited read would visit. A count
// answers one row even when nothing matches.
int TServerStore::LogCount(const TCardLogFilter &filter)
{
    const TServerWhere where(filter);
    const TPgResult result = Link().Exec(
        QByteArray("select count(*) from card_log where " + where.sql + ";").constData(), where.values);
    return result.Value(0, 0).toInt();
}

// An empty table gives 0 instead of NULL, and 0 as upToRow sets no bound.
qint64 TServerStore::LogLastRow()
{
    return Link().Exec("select coalesce(max(id), 0) from card_log;").Value(0, 0).toLongLong();
}

QStringList TServerStore::CardsRead()
{
    const TPgResult result = Link().Exec("select card_name from card order by card_name;");
    QStringList names;
    for (int i = 0; i < result.Rows(); ++i)
        names << result.Value(i, 0).toString();
    return names;
}

// Runs four queries in one snapshot, then joins them in memory: fields go to their side, options
// to their fields, and backgrounds are decoded last.
TServerDesign TServerStore::DesignRead(const QString &name)
{
    TServerDesign read;
    TCardDesign &design = read.design;
    design.name = name;
    // Anything but the back's name counts as the front.
    const auto sideOf = [&design](const QVariant &side) -> TCardSideDesign & {
        return side.toString() == CardLayout::Back ? design.back : design.front;
    };
    TPgConnection &link = Link();
    // One snapshot: a save of another desk lands before or after, never in between.
    TPgTransaction snapshot(link, "begin transaction isolation level repeatable read;");
    // A missing card leaves stamp 0, which is also what DesignWrite gives a card it has just
    // inserted, so a first save based on 0 passes.
    const TPgResult stamp = link.Exec("select stamp from card where card_name = $1;", {name});
    if (stamp.Rows() > 0)
        read.stamp = stamp.Value(0, 0).toLongLong();
    const TPgResult sides =
        link.Exec("select side, background, orientation from card_side where card_name = $1;", {name});
    for (int i = 0; i < sides.Rows(); ++i) {
        TCardSideDesign &side = sideOf(sides.Value(i, 0));
        side.storedBackground = sides.Value(i, 1).toString();
        side.orientation = sides.Value(i, 2).toString();
    }
    const TPgResult fields =
        link.Exec("select side, camp, text, x, y, w, h, font_type, font_size, font_color, bold, italic, "
                  "underlined, align, justify from card_field where card_name = $1 order by side, position;",
                  {name});
    for (int i = 0; i < fields.Rows(); ++i) {
        // Column 0 is the side, so the numbers here are shifted by one: value(0) is camp.
        const auto value = [&fields, i](int column) { return fields.Value(i, column + 1); };
        TCardFieldSettings field;
        field.camp = value(0).toString();
        field.text = value(1).toString();
        field.rec =
            QRectF(value(2).toDouble(), value(3).toDouble(), value(4).toDouble(), value(5).toDouble());
        field.txt.FontFamily = value(6).toString();
        field.txt.FontSize = value(7).toDouble();
        // Read as 64 bits because an opaque colour does not fit an int: 0xFF000000 is 4278190080,
        // above 2147483647.
        field.txt.FontColor = QRgb(quint32(value(8).toLongLong()));
        field.txt.Bold = value(9).toInt() == 1;
        field.txt.Italic = value(10).toInt() == 1;
        field.txt.Underline = value(11).toInt() == 1;
        field.txt.HorzAlign = AlignOf(value(12));
        field.txt.VertAlign = AlignOf(value(13));
        sideOf(fields.Value(i, 0)).fields << field;
    }
    const TPgResult options =
        link.Exec("select side, camp, name, value from card_field_option where card_name = $1;", {name});
    snapshot.Commit();
    // An option without a matching side and camp is ignored, and a field without options keeps the
    // defaults of its text settings.
    for (int i = 0; i < options.Rows(); ++i)
        for (TCardFieldSettings &field : sideOf(options.Value(i, 0)).fields) {
            if (field.camp != options.Value(i, 1).toString())
                continue;
            const QString option = options.Value(i, 2).toString();
            if (option == QLatin1String(OptionShrinkToFit))
                field.txt.ShrinkToFit = options.Value(i, 3).toString() == QLatin1String("1");
            else if (option == QLatin1String(OptionSymbology))
                field.txt.Symbology = options.Value(i, 3).toString();
        }
    // storedBackground stays empty when the default picture is shown, so saving the design again
    // stores no background rather than a copy of the default.
    for (const QString &side : {CardLayout::Front, CardLayout::Back}) {
        TCardSideDesign &target = sideOf(side);
        try {
            target.background = target.storedBackground.isEmpty() ? TdmDDBB::DefaultBackground()
                                                                  : Base64ToImage(target.storedBackground);
        } catch (const Exception &error) {
            throw Exception(
                QStringLiteral("Side \"%1\" of card template \"%2\" on the database server cannot "
                               "be read: %3")
                    .arg(side, name, error.Message()));
        }
    }
    return read;
}

// The stamp detects lost updates. Two desks read stamp 4; the first save makes it 5, and the
// second, still based on 4, raises TSaveConflict instead of overwriting.
qlonglong TServerStore::DesignWrite(const TCardDesign &design, qlonglong basedOn)
{
    TPgConnection &link = Link();
    TPgTransaction transaction(link);
    // A template two desks make at once is made once: the second waits here for the first.
    link.Exec(
        "insert into card (card_name, stamp, desk) values ($1, 0, $2) on conflict (card_name) do nothing;",
        {design.name, FSettings.Desk});
    // The row lock lasts until the commit, so a second save of this template waits here and then
    // compares against the stamp the first one left.
    const TPgResult stored = link.Exec(QByteArray("select stamp, desk, ") + ChangedText +
                                           " from card where card_name = $1 for update;",
                                       {design.name});
    const qlonglong stamp = stored.Value(0, 0).toLongLong();
    // Throwing rolls the transaction back, which also removes a card row inserted just above.
    if (basedOn != AnyStamp && stamp != basedOn)
        throw TSaveConflict(stored.Value(0, 1).toString(),
                            QDateTime::fromString(stored.Value(0, 2).toString(), Qt::ISODateWithMs));
    link.Exec("update card set stamp = $2, desk = $3, changed = now() where card_name = $1;",
              {design.name, stamp + 1, FSettings.Desk});
    // The save replaces the template whole: the cascades remove the fields and their options.
    link.Exec("delete from card_side where card_name = $1;", {design.name});
    WriteSide(design.name, CardLayout::Front, design.front);
    WriteSide(design.name, CardLayout::Back, design.back);
    transaction.Commit();
    return stamp + 1;
}

// Works inside DesignWrite's transaction and takes FConnection directly: Link could replace a
// broken connection, and the remaining rows would then be written outside that transaction.
void TServerStore::WriteSide(const QString &name, const QString &side, const TCardSideDesign &design)
{
    TPgConnection &link = *FConnection;
    const QVariant background =
        design.storedBackground.isEmpty() ? QVariant() : QVariant(design.storedBackground);
    link.Exec("insert into card_side (card_name, side, background, orientation) values ($1, $2, $3, $4);",
              {name, side, background, design.orientation});
    // Keeps the order of the list, which DesignRead restores by sorting on it.
    int position = 0;
    for (const TCardFieldSettings &field : design.fields) {
        const TTextSettings &txt = field.txt;
        link.Exec(InsertField,
                  {name, side, field.camp, field.text, field.rec.x(), field.rec.y(), field.rec.width(),
                   field.rec.height(), txt.FontFamily, txt.FontSize, qlonglong(txt.FontColor), int(txt.Bold),
                   int(txt.Italic), int(txt.Underline), int(txt.HorzAlign), int(txt.VertAlign), position++});
        // Only settings that differ from off or empty get a row; a missing row means the default.
        if (txt.ShrinkToFit)
            link.Exec(InsertOption,
                      {name, side, field.camp, QString::fromLatin1(OptionShrinkToFit), QStringLiteral("1")});
        if (!txt.Symbology.isEmpty())
            link.Exec(InsertOption,
                      {name, side, field.camp, QString::fromLatin1(OptionSymbology), txt.Symbology});
    }
}

// The returning clause answers one row for a deleted card, so no rows means there was none of that
// name. No stamp is compared.
bool TServerStore::CardDelete(const QString &name)
{
    return Link().Exec("delete from card where card_name = $1 returning 1;", {name}).Rows() > 0;
}

// Each template is saved in its own transaction, so a failure leaves the earlier ones published.
// Running it again simply replaces them.
int TServerStore::Publish(TdmDDBB &local)
{
    const QStringList names = local.CardsRead();
    for (const QString &name : names) {
        TCardDesign design;
        design.name = name;
        for (auto [side, target] :
             {std::pair{CardLayout::Front, &design.front}, std::pair{CardLayout::Back, &design.back}}) {
            // The background is passed on in its stored form, without decoding the picture.
            const TCardSide stored = local.CardSideReadStored(name, side);
            target->storedBackground = stored.storedBackground;
            target->orientation = stored.orientation;
            target->fields = local.CardFieldsRead(name, side);
        }
        DesignWrite(design, AnyStamp);
    }
    return int(names.size());
}
