#include "template_store/DDBB.h"

#include "base/Exception.h"
#include "template_store/Base64.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <sqlite3.h>

// The script and the seed picture live in the library's resources; a static
// library needs them registered by hand.
static void InitTemplateStoreResources()
{
    Q_INIT_RESOURCE(template_store);
}

namespace {

// 86 x 54, every pixel opaque white.
const char DefaultBackgroundBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAFYAAAA2CAIAAADSwPn6AAAAVklEQVR42u3QMQEAAAwCIPuX1g57BxFI34sCBQoUKFCgQIECBQoUKFCg"
    "QIECBQoUKFCgQIECBQoUKFCgQIECBQoUKFCgQIECBQoUKFCgQIECBQoUKLgYj5I4v80fzKYAAAAASUVORK5CYII=";

const char SeedBackgroundParameter[] = ":seed_background";

QString ErrorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
}

bool IsLockError(int sqliteCode)
{
    const int primary = sqliteCode & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString ConnectFailure(const QString &path, const QString &reason, bool locked)
{
    if (locked)
        return QStringLiteral(
                   "The template database \"%1\" is in use by another program: %2. Close the other "
                   "program (or the other Pictora window) and try again.")
            .arg(path, reason);
    return QStringLiteral("The template database \"%1\" cannot be prepared: %2. Check that the database path "
                          "in the settings names a Pictora template database, or choose a new file.")
        .arg(path, reason);
}

QByteArray ResourceBytes(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("The program is missing its resource %1. Install Pictora again.").arg(name));
    return file.readAll();
}

// Callers use null and empty strings alike; both are stored as empty text.
QVariant Text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

TTextAlign AlignFromOrdinal(int ordinal)
{
    switch (ordinal) {
    case 1:
        return TTextAlign::Leading;
    case 2:
        return TTextAlign::Trailing;
    default:
        return TTextAlign::Center;
    }
}

bool StoredFlag(const QVariant &value)
{
    return value.toDouble() == 1.0;
}

struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

sqlite3 *SqliteHandle(const QSqlDatabase &database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw Exception(
            QStringLiteral("The SQLite driver gives no access to its connection. Install Pictora again."));
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Runs a script of several statements (Qt SQL runs one per query). Answers
// SQLITE_OK, or the failing result code with its message in error; closing
// the connection then rolls back what the script had begun.
int RunSeedScript(sqlite3 *handle, const QByteArray &script, const QByteArray &seedBackground, QString &error)
{
    const char *rest = script.constData();
    int rc = SQLITE_OK;
    while (rc == SQLITE_OK && *rest != '\0') {
        sqlite3_stmt *raw = nullptr;
        const char *next = nullptr;
        rc = sqlite3_prepare_v2(handle, rest, -1, &raw, &next);
        std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
        rest = next;
        if (rc != SQLITE_OK || !statement)
            continue;
        if (const int index = sqlite3_bind_parameter_index(raw, SeedBackgroundParameter))
            sqlite3_bind_text(raw, index, seedBackground.constData(), int(seedBackground.size()),
                              SQLITE_STATIC);
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    if (rc == SQLITE_OK)
        return rc;
    error = QString::fromUtf8(sqlite3_errmsg(handle));
    return sqlite3_extended_errcode(handle);
}

} // namespace

TdmDDBB::TdmDDBB(QObject *parent) : QObject(parent)
{
    static QAtomicInteger<quint64> instances;
    InitTemplateStoreResources();
    FConnectionName = QStringLiteral("TdmDDBB-%1").arg(++instances);
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
}

TdmDDBB::~TdmDDBB()
{
    desconnectar();
    QSqlDatabase::removeDatabase(FConnectionName);
}

void TdmDDBB::connectar(const QString &bbdd)
{
    desconnectar();
    // SQLite would quietly use a throw-away database for an empty name.
    if (bbdd.trimmed().isEmpty())
        throw Exception(QStringLiteral("No template database file is set. Enter the database path in the "
                                       "settings and try again."));

    QSqlDatabase database = QSqlDatabase::database(FConnectionName, false);
    if (!database.isValid())
        throw Exception(QStringLiteral("The SQLite driver of Qt is not installed, so the template database "
                                       "cannot be opened. Install Pictora again."));
    database.setDatabaseName(bbdd);
    // Another program holding the file fails at once instead of freezing the window.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!database.open())
        throw Exception(QStringLiteral("The template database \"%1\" cannot be opened: %2. Check that the "
                                       "database path in the settings names a file in a folder that exists "
                                       "and can be written.")
                            .arg(bbdd, ErrorText(database.lastError())));

    try {
        QSqlQuery pragma(database);
        // The cascades of CardDelete depend on foreign keys; the lock keeps a
        // second program from writing the file while we use it. Synchronous
        // writes stay at SQLite's durable default: a power cut must not
        // corrupt the operator's templates.
        for (const char *sql : {"PRAGMA foreign_keys = ON;", "PRAGMA locking_mode = EXCLUSIVE;"})
            if (!pragma.exec(QString::fromLatin1(sql)))
                throw Exception(ConnectFailure(bbdd, ErrorText(pragma.lastError()), false));
        pragma.finish();

        QString error;
        const int rc = RunSeedScript(
            SqliteHandle(database), ResourceBytes(QStringLiteral(":/template_store/Script_ddbb.sql")),
            ResourceBytes(QStringLiteral(":/template_store/card-background.png")).toBase64(), error);
        if (rc != SQLITE_OK)
            throw Exception(ConnectFailure(bbdd, error, IsLockError(rc)));
    } catch (...) {
        database.close();
        throw;
    }
}

void TdmDDBB::desconnectar()
{
    // Qt finalizes our statements first and always ends closed.
    QSqlDatabase::database(FConnectionName, false).close();
}

bool TdmDDBB::Connected() const
{
    return QSqlDatabase::database(FConnectionName, false).isOpen();
}

void TdmDDBB::RequireConnected() const
{
    if (!Connected())
        throw Exception(QStringLiteral("The template database is not open. Check the database path in the "
                                       "settings and open the card screen again."));
}

bool TdmDDBB::RunSQL(std::initializer_list<TStatement> statements)
{
    if (!Connected())
        return false;
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    for (const TStatement &statement : statements) {
        if (!query.prepare(statement.sql))
            return false;
        for (const QVariant &value : statement.values)
            query.addBindValue(value);
        if (!query.exec())
            return false;
    }
    return true;
}

bool TdmDDBB::CardInsert(const QString &card_name)
{
    const QString side = QStringLiteral("insert or replace into card_side (card_name, side, orientation) "
                                        "values (?, ?, 'Landscape');");
    return RunSQL({{QStringLiteral("insert or replace into card (card_name) values (?);"), {Text(card_name)}},
                   {side, {Text(card_name), QStringLiteral("front")}},
                   {side, {Text(card_name), QStringLiteral("back")}}});
}

bool TdmDDBB::CardDelete(const QString &card_name)
{
    return RunSQL({{QStringLiteral("delete from card where card_name = ?;"), {Text(card_name)}}});
}

QStringList TdmDDBB::CardsRead()
{
    RequireConnected();
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    if (!query.exec(QStringLiteral("select card_name from card;")))
        throw Exception(
            QStringLiteral("The list of card templates cannot be read: %1. Check the database path "
                           "in the settings.")
                .arg(ErrorText(query.lastError())));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

bool TdmDDBB::CardSideUpdate(const QString &card_name, const QString &side, const QImage &background,
                             const QString &orientation)
{
    QString encoded;
    try {
        encoded = ImageToBase64(background);
    } catch (const Exception &) {
        return false;
    }
    return RunSQL({{QStringLiteral("update card_side set background = ?, orientation = ? "
                                   "where card_name = ? and side = ?;"),
                    {encoded, Text(orientation), Text(card_name), Text(side)}},
                   {QStringLiteral("delete from card_field where card_name = ? and side = ?;"),
                    {Text(card_name), Text(side)}}});
}

TCardSide TdmDDBB::CardSideRead(const QString &card_name, const QString &side)
{
    const auto failure = [&](const QString &reason) {
        return Exception(QStringLiteral("Side \"%1\" of card template \"%2\" cannot be read: %3")
                             .arg(side, card_name, reason));
    };
    RequireConnected();
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    query.prepare(QStringLiteral("select distinct background, orientation from card_side "
                                 "where card_name = ? and side = ?;"));
    query.addBindValue(Text(card_name));
    query.addBindValue(Text(side));
    if (!query.exec())
        throw failure(ErrorText(query.lastError()) +
                      QStringLiteral(". Check the database path in the settings."));

    TCardSide result{DefaultBackground(), QStringLiteral("Landscape")};
    if (!query.next())
        return result;
    try {
        if (!query.isNull(0))
            result.background = Base64ToImage(query.value(0).toString());
    } catch (const Exception &error) {
        throw failure(error.Message());
    }
    result.orientation = query.value(1).toString();
    return result;
}

bool TdmDDBB::CardFieldsInsert(const QString &card_name, const QString &side, const QString &camp,
                               const QString &text, const QRectF &rec, const TTextSettings &txtSettings)
{
    const auto flag = [](bool on) { return on ? 1 : 0; };
    return RunSQL(
        {{QStringLiteral("insert or replace into card_field (card_name, side, camp, text, x, y, w, h, "
                         "font_type, font_size, font_color, bold, italic, underlined, align, justify) "
                         "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"),
          {Text(card_name), Text(side), Text(camp), Text(text), rec.x(), rec.y(), rec.width(), rec.height(),
           Text(txtSettings.FontFamily), txtSettings.FontSize, qlonglong(txtSettings.FontColor),
           flag(txtSettings.Bold), flag(txtSettings.Italic), flag(txtSettings.Underline),
           int(txtSettings.HorzAlign), int(txtSettings.VertAlign)}}});
}

QList<TCardFieldSettings> TdmDDBB::CardFieldsRead(const QString &card_name, const QString &side)
{
    RequireConnected();
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    query.prepare(
        QStringLiteral("select camp, text, x, y, w, h, font_type, font_size, font_color, bold, italic, "
                       "underlined, align, justify from card_field where card_name = ? and side = ?;"));
    query.addBindValue(Text(card_name));
    query.addBindValue(Text(side));
    if (!query.exec())
        throw Exception(
            QStringLiteral("The fields of side \"%1\" of card template \"%2\" cannot be read: %3. "
                           "Check the database path in the settings.")
                .arg(side, card_name, ErrorText(query.lastError())));

    QList<TCardFieldSettings> fields;
    while (query.next()) {
        TCardFieldSettings field;
        field.camp = query.value(0).toString();
        field.text = query.value(1).toString();
        field.rec = QRectF(query.value(2).toDouble(), query.value(3).toDouble(), query.value(4).toDouble(),
                           query.value(5).toDouble());
        field.txt.FontFamily = query.value(6).toString();
        field.txt.FontSize = query.value(7).toDouble();
        // Stored unsigned; the low 32 bits are the ARGB pattern whatever the sign.
        field.txt.FontColor = QRgb(quint32(query.value(8).toLongLong()));
        field.txt.Bold = StoredFlag(query.value(9));
        field.txt.Italic = StoredFlag(query.value(10));
        field.txt.Underline = StoredFlag(query.value(11));
        field.txt.HorzAlign = AlignFromOrdinal(query.value(12).toInt());
        field.txt.VertAlign = AlignFromOrdinal(query.value(13).toInt());
        fields << field;
    }
    return fields;
}

QImage TdmDDBB::DefaultBackground()
{
    return Base64ToImage(QString::fromLatin1(DefaultBackgroundBase64));
}

TdmDDBB::Transaction::Transaction(TdmDDBB &ddbb) : FDDBB(ddbb), FOpen(false)
{
    FDDBB.RequireConnected();
    QSqlDatabase database = QSqlDatabase::database(FDDBB.FConnectionName, false);
    if (!database.transaction())
        throw Exception(
            QStringLiteral("The template cannot be saved: %1. Close the program and start it again.")
                .arg(ErrorText(database.lastError())));
    FOpen = true;
}

TdmDDBB::Transaction::~Transaction()
{
    if (FOpen)
        QSqlDatabase::database(FDDBB.FConnectionName, false).rollback();
}

void TdmDDBB::Transaction::Commit()
{
    if (!FOpen)
        throw Exception(QStringLiteral("The template save was already finished. Save the template again."));
    FOpen = false;
    if (!FDDBB.Connected())
        throw Exception(
            QStringLiteral("The template cannot be saved: the template database was closed before "
                           "the save ended. Open the card screen again and save once more."));
    QSqlDatabase database = QSqlDatabase::database(FDDBB.FConnectionName, false);
    if (database.commit())
        return;
    const QString reason = ErrorText(database.lastError());
    database.rollback();
    throw Exception(QStringLiteral("The template cannot be saved: %1. The stored template is unchanged; try "
                                   "saving again.")
                        .arg(reason));
}
