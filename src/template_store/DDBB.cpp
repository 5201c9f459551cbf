#include "template_store/DDBB.h"

#include "base/Exception.h"
#include "base/Platform.h"
#include "template_store/Base64.h"
#include "template_store/ServerStore.h"
#include "template_store/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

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

const char SelectCards[] = "select card_name from card;";
const char SelectSide[] = "select distinct background, orientation from card_side "
                          "where card_name = ? and side = ?;";
const char SelectOptions[] =
    "select camp, name, value from card_field_option where card_name = ? and side = ?;";
const char HasOptionsTable[] =
    "select count(*) from sqlite_master where type = 'table' and name = 'card_field_option';";
const char OptionShrinkToFit[] = "shrink_to_fit";
const char OptionSymbology[] = "symbology";
// The rows' order is the order the fields were added in, which decides which overlapping frame
// takes a press; saves update rows in place to keep it.
const char SelectFields[] = "select camp, text, x, y, w, h, font_type, font_size, font_color, bold, italic, "
                            "underlined, align, justify from card_field where card_name = ? and side = ? "
                            "order by rowid;";
const char SelectCamps[] = "select camp from card_field where card_name = ? and side = ? order by rowid;";
// Earlier files are 0. A change of ours only adds tables or columns, which earlier versions ignore;
// a file a later version wrote keeps its higher number.
const int SchemaVersion = 1;

Exception SideFailure(const QString &card_name, const QString &side, const QString &reason)
{
    return Exception(QStringLiteral("Side \"%1\" of card template \"%2\" cannot be read: %3")
                         .arg(side, card_name, reason));
}

// Errors quote SQLite's text, which may carry names from the file.
QString Excerpt(const QString &text)
{
    constexpr int Limit = 200;
    return text.size() <= Limit ? text : text.left(Limit) + QStringLiteral("[...]");
}

QString InUse(const QString &path, const QString &reason)
{
    return QStringLiteral("The template database \"%1\" is in use by another program: %2. Close the other "
                          "program (or the other Pictora window) and try again.")
        .arg(path, Excerpt(reason));
}

QString Damaged(const QString &path, const QString &reason)
{
    return QStringLiteral("The template database \"%1\" is damaged or is not a database: %2. The file was "
                          "left as it is. Restore a good copy of it, or enter another file as the database "
                          "path in the settings (a missing or empty file is created anew).")
        .arg(path, Excerpt(reason));
}

QString ReadOnlySave(const QString &path, const QString &reason)
{
    return QStringLiteral("The template cannot be saved: the template database \"%1\" is read-only (%2). Its "
                          "templates can be shown and printed. To change them, copy the file to a folder you "
                          "can write to, such as \"%3\", make the copy writable and enter its path as the "
                          "database path in the settings.")
        .arg(path, reason, PublicDocumentsFolder());
}

// A failure of SQLite while connecting: the in-use message when another
// program holds the file, else the message of that step.
Exception ConnectFailure(const TSqliteConnection &connection, const QString &path, const QString &reason,
                         const QString &message)
{
    return Exception(connection.LastFailureIsLock() ? InUse(path, reason) : message);
}

// Why a non-empty file cannot be a whole SQLite database, judged before SQLite
// sees it: SQLite takes a 1-byte file for a new database and reads a missing
// end of its last page as zeros. Empty when the file may be one.
QString HeaderDamage(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The template database \"%1\" cannot be read: %2. Check that the "
                                       "database path in the settings names a file you may read.")
                            .arg(path, file.errorString()));
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("it does not begin with the header of an SQLite database");
    const int stored = (quint8(header[16]) << 8) | quint8(header[17]);
    const qint64 pageSize = stored == 1 ? 65536 : stored;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("its header gives no valid page size");
    if (size % pageSize != 0)
        return QStringLiteral("its %1 bytes are not a whole number of its %2-byte pages, as in a copy that "
                              "was cut off")
            .arg(size)
            .arg(pageSize);
    return {};
}

// The first problem SQLite's integrity check finds; empty when there is none.
QString IntegrityDamage(TSqliteConnection &connection)
{
    TSqliteStatement check(connection, "PRAGMA integrity_check(5);");
    while (check.Next()) {
        const QString line = check.Value(0).toString();
        if (line == QLatin1String("ok"))
            return {};
        // The first line may only name the schema ("*** in database main ***").
        if (!line.startsWith(QLatin1String("***")))
            return QStringLiteral("the integrity check failed: ") + line;
    }
    return QStringLiteral("the integrity check failed");
}

// Root may write to any file, so the write bits decide too: a file the
// operator marked read-only is not written whoever runs the program.
bool FileWritable(const QFileInfo &file)
{
    return file.isWritable() &&
           (file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// Why the file cannot be written, or empty when it can. SQLite writes its
// journal beside the file, so the folder must take new files.
QString ReadOnlyReason(const QFileInfo &file)
{
    if (file.exists() && !FileWritable(file))
        return QStringLiteral("the file is read-only");
    const QFileInfo folder(file.absolutePath());
    if (folder.isDir() && !folder.isWritable())
        return QStringLiteral("its folder \"%1\" cannot be written")
            .arg(QDir::toNativeSeparators(folder.filePath()));
    return {};
}

QByteArray ResourceBytes(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("The program is missing its resource %1. Install Pictora again.").arg(name));
    return file.readAll();
}

void RunSchemaScript(TSqliteConnection &connection)
{
    connection.DefineText("seed_background",
                          ResourceBytes(QStringLiteral(":/template_store/card-background.png")).toBase64());
    connection.Exec(ResourceBytes(QStringLiteral(":/template_store/Script_ddbb.sql")));
    TSqliteStatement version(connection, "PRAGMA user_version;");
    if (version.Next() && version.Value(0).toLongLong() < SchemaVersion)
        connection.Exec("PRAGMA user_version = " + QByteArray::number(SchemaVersion) + ";");
}

// A read-only file is used as it stands: every read must find its table and columns.
void RequireSchema(TSqliteConnection &connection)
{
    for (const char *sql : {SelectCards, SelectSide, SelectFields})
        const TSqliteStatement prepared(connection, sql);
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

// The reads of a whole design see one state of the file.
class TReadSnapshot
{
public:
    TReadSnapshot(TSqliteConnection *connection, const QString &card_name) : FConnection(connection)
    {
        if (!FConnection)
            return;
        try {
            FConnection->Run("begin transaction;");
        } catch (const Exception &error) {
            throw Exception(QStringLiteral("The card template \"%1\" cannot be read: %2. Check the database "
                                           "path in the settings.")
                                .arg(card_name, Excerpt(error.Message())));
        }
    }
    ~TReadSnapshot()
    {
        try {
            if (FConnection)
                FConnection->Run("commit transaction;");
        } catch (const Exception &) {
            // A read has nothing to keep; SQLite ends the transaction with the connection.
        }
    }
    TReadSnapshot(const TReadSnapshot &) = delete;
    TReadSnapshot &operator=(const TReadSnapshot &) = delete;

private:
    TSqliteConnection *FConnection;
};

} // namespace

TdmDDBB::TdmDDBB(QObject *parent) : QObject(parent)
{
    InitTemplateStoreResources();
}

TdmDDBB::~TdmDDBB()
{
    desconnectar();
}

void TdmDDBB::connectar(const QString &bbdd)
{
    desconnectar();
    // SQLite would quietly use a throw-away database for an empty name.
    if (bbdd.trimmed().isEmpty())
        throw Exception(QStringLiteral("No template database file is set. Enter the database path in the "
                                       "settings and try again."));

    const QFileInfo file(bbdd);
    // Only a missing or empty file may become a new database.
    const bool fresh = !file.exists() || file.size() == 0;
    if (!fresh)
        if (const QString damage = HeaderDamage(bbdd, file.size()); !damage.isEmpty())
            throw Exception(Damaged(bbdd, damage));
    const QString readOnly = ReadOnlyReason(file);
    if (!readOnly.isEmpty() && !file.exists())
        throw Exception(QStringLiteral("The template database \"%1\" cannot be created: %2. Enter a file in "
                                       "a folder you can write to as the database path in the settings.")
                            .arg(bbdd, readOnly));

    std::unique_ptr<TSqliteConnection> connection;
    try {
        // An absolute path never reads as an SQLite URI.
        connection = std::make_unique<TSqliteConnection>(
            file.absoluteFilePath(), readOnly.isEmpty() ? TSqliteConnection::TAccess::ReadWriteCreate
                                                        : TSqliteConnection::TAccess::ReadOnly);
        // The cascades of CardDelete depend on foreign keys; the lock keeps a
        // second program from writing the file while we use it; triggers and
        // views of a file from elsewhere may not call functions with side
        // effects. Synchronous writes stay at SQLite's durable default: a
        // power cut must not corrupt the operator's templates.
        connection->Exec(
            "PRAGMA foreign_keys = ON; PRAGMA locking_mode = EXCLUSIVE; PRAGMA trusted_schema = OFF;");
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The template database \"%1\" cannot be opened: %2. Check that the "
                                       "database path in the settings names a file in a folder that exists "
                                       "and can be written.")
                            .arg(bbdd, Excerpt(error.Message())));
    }

    if (!fresh) {
        QString damage;
        try {
            damage = IntegrityDamage(*connection);
        } catch (const Exception &error) {
            throw ConnectFailure(*connection, bbdd, error.Message(), Damaged(bbdd, error.Message()));
        }
        if (!damage.isEmpty())
            throw Exception(Damaged(bbdd, damage));
    }

    try {
        if (readOnly.isEmpty())
            RunSchemaScript(*connection);
        else
            RequireSchema(*connection);
    } catch (const Exception &error) {
        const QString reason = Excerpt(error.Message());
        throw ConnectFailure(
            *connection, bbdd, reason,
            readOnly.isEmpty()
                ? QStringLiteral("The template database \"%1\" cannot be prepared: %2. Check that the "
                                 "database path in the settings names a Pictora template database, or "
                                 "choose a new file.")
                      .arg(bbdd, reason)
                : QStringLiteral("The template database \"%1\" is read-only (%2) and holds no card "
                                 "templates: %3. Make the file writable, or enter another file as the "
                                 "database path in the settings.")
                      .arg(bbdd, readOnly, reason));
    }
    // Closing on a failure above rolls back what the script had begun.
    FConnection = std::move(connection);
    FPath = bbdd;
    FReadOnly = readOnly;
}

void TdmDDBB::desconnectar()
{
    // A save still under way is rolled back with the connection.
    FTransaction = nullptr;
    FConnection.reset();
}

QString TdmDDBB::UseServer(std::unique_ptr<TServerStore> server)
{
    FServer = std::move(server);
    FServerStamps.clear();
    FServerTemplates = false;
    if (!FServer)
        return {};
    try {
        FServer->Connect();
    } catch (const Exception &error) {
        return error.Message() +
               QStringLiteral(" The templates are this computer's own until the server can be "
                              "reached again.");
    }
    FServerTemplates = true;
    return {};
}

int TdmDDBB::PublishToServer()
{
    if (!FServer)
        throw Exception(QStringLiteral("No database server is set. Enter its host and save first."));
    // The file's own templates, whichever the desk reads now.
    const QScopedValueRollback<bool> fileOnly(FServerTemplates, false);
    return FServer->Publish(*this);
}

bool TdmDDBB::Connected() const
{
    return FConnection != nullptr;
}

void TdmDDBB::RequireConnected() const
{
    if (!Connected())
        throw Exception(QStringLiteral("The template database is not open. Check the database path in the "
                                       "settings and open the card screen again."));
}

void TdmDDBB::WriteFailed(const QString &reason)
{
    // The first failure is the cause; later ones follow from it.
    if (FTransaction && FTransaction->FFailedWrite.isEmpty())
        FTransaction->FFailedWrite = reason;
}

QString TdmDDBB::WriteRefusal() const
{
    // The file may have been made read-only since it was opened; SQLite, holding it open, would
    // still write it.
    return FReadOnly.isEmpty() ? ReadOnlyReason(QFileInfo(FPath)) : FReadOnly;
}

bool TdmDDBB::RunSQL(std::initializer_list<TStatement> statements)
{
    if (!Connected())
        return false;
    // A save checked the file when it began.
    if (!FTransaction && !WriteRefusal().isEmpty())
        return false;
    try {
        for (const TStatement &statement : statements)
            FConnection->Run(statement.sql, statement.values);
    } catch (const Exception &error) {
        WriteFailed(error.Message());
        return false;
    }
    return true;
}

bool TdmDDBB::CardInsert(const QString &card_name)
{
    if (ServerTemplates() && FTransaction) {
        FTransaction->FServerDesign.name = card_name;
        return true;
    }
    const char *side = "insert or replace into card_side (card_name, side, orientation) "
                       "values (?, ?, 'Landscape');";
    return RunSQL({{"insert or replace into card (card_name) values (?);", {card_name}},
                   {side, {card_name, QStringLiteral("front")}},
                   {side, {card_name, QStringLiteral("back")}}});
}

bool TdmDDBB::CardDelete(const QString &card_name)
{
    if (ServerTemplates()) {
        try {
            return FServer->CardDelete(card_name);
        } catch (const Exception &) {
            return false;
        }
    }
    return RunSQL({{"delete from card where card_name = ?;", {card_name}}});
}

QStringList TdmDDBB::CardsRead()
{
    RequireConnected();
    if (ServerTemplates()) {
        try {
            return FServer->CardsRead();
        } catch (const Exception &error) {
            throw Exception(
                QStringLiteral("The list of card templates cannot be read: %1").arg(error.Message()));
        }
    }
    QStringList names;
    try {
        TSqliteStatement query(*FConnection, SelectCards);
        while (query.Next())
            names << query.Value(0).toString();
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("The list of card templates cannot be read: %1. Check the database "
                                       "path in the settings.")
                            .arg(Excerpt(error.Message())));
    }
    return names;
}

bool TdmDDBB::CardSideUpdate(const QString &card_name, const QString &side, const QImage &background,
                             const QString &orientation)
{
    QString encoded;
    try {
        encoded = ImageToBase64(background);
    } catch (const Exception &error) {
        WriteFailed(error.Message());
        return false;
    }
    return CardSideUpdateStored(card_name, side, encoded, orientation);
}

bool TdmDDBB::CardSideUpdateStored(const QString &card_name, const QString &side,
                                   const QString &storedBackground, const QString &orientation)
{
    return UpdateSideRow(card_name, side, storedBackground, orientation) &&
           RunSQL({{"delete from card_field where card_name = ? and side = ?;", {card_name, side}}});
}

bool TdmDDBB::UpdateSideRow(const QString &card_name, const QString &side, const QString &storedBackground,
                            const QString &orientation)
{
    // A template of an earlier file may lack its back row: it gets one. A missing template is left
    // alone. The row is updated in place, so columns of a later version keep their values.
    const QVariant background = storedBackground.isEmpty() ? QVariant() : QVariant(storedBackground);
    return RunSQL({{"insert into card_side (card_name, side, background, orientation) "
                    "select card_name, ?, ?, ? from card where card_name = ? "
                    "on conflict (card_name, side) do update set background = excluded.background, "
                    "orientation = excluded.orientation;",
                    {side, background, orientation, card_name}}});
}

bool TdmDDBB::CardSideSave(const QString &card_name, const QString &side, const QString &storedBackground,
                           const QString &orientation, const QList<TCardFieldSettings> &fields)
{
    if (ServerTemplates()) {
        if (!FTransaction)
            return false;
        TCardDesign &design = FTransaction->FServerDesign;
        design.name = card_name;
        TCardSideDesign &target = side == CardLayout::Back ? design.back : design.front;
        target = {QImage(), storedBackground, orientation, fields};
        return true;
    }
    if (!UpdateSideRow(card_name, side, storedBackground, orientation))
        return false;
    QStringList order;
    for (const TCardFieldSettings &field : fields) {
        if (!CardFieldsInsert(card_name, side, field.camp, field.text, field.rec, field.txt))
            return false;
        if (!order.contains(field.camp))
            order << field.camp;
    }
    QStringList stored;
    try {
        TSqliteStatement query(*FConnection, SelectCamps, {card_name, side});
        while (query.Next())
            stored << query.Value(0).toString();
    } catch (const Exception &error) {
        WriteFailed(error.Message());
        return false;
    }
    for (const QString &camp : stored)
        if (!order.contains(camp) &&
            !RunSQL({{"delete from card_field where card_name = ? and side = ? and camp = ?;",
                      {card_name, side, camp}}}))
            return false;
    stored.removeIf([&](const QString &camp) { return !order.contains(camp); });
    if (stored == order)
        return true;
    // New rowids at the end, in the designer's order: the rows keep every value they hold.
    for (const QString &camp : order)
        if (!RunSQL({{"update card_field set rowid = (select max(rowid) from card_field) + 1 "
                      "where card_name = ? and side = ? and camp = ?;",
                      {card_name, side, camp}}}))
            return false;
    return true;
}

TCardSide TdmDDBB::CardSideReadStored(const QString &card_name, const QString &side)
{
    RequireConnected();
    if (ServerTemplates()) {
        const TCardSideDesign design = ServerSide(card_name, side);
        return {QImage(), design.orientation, design.storedBackground};
    }
    TCardSide result{QImage(), CardLayout::Landscape, QString()};
    try {
        TSqliteStatement query(*FConnection, SelectSide, {card_name, side});
        if (query.Next()) {
            result.storedBackground = query.Value(0).toString();
            result.orientation = query.Value(1).toString();
        }
    } catch (const Exception &error) {
        throw SideFailure(card_name, side,
                          Excerpt(error.Message()) +
                              QStringLiteral(". Check the database path in the settings."));
    }
    return result;
}

TCardSide TdmDDBB::CardSideRead(const QString &card_name, const QString &side)
{
    if (ServerTemplates()) {
        RequireConnected();
        const TCardSideDesign design = ServerSide(card_name, side);
        return {design.background, design.orientation, design.storedBackground};
    }
    TCardSide result = CardSideReadStored(card_name, side);
    result.background = DecodedBackground(card_name, side, result.storedBackground);
    return result;
}

QImage TdmDDBB::DecodedBackground(const QString &card_name, const QString &side, const QString &stored)
{
    try {
        return stored.isNull() ? DefaultBackground() : Base64ToImage(stored);
    } catch (const Exception &error) {
        throw SideFailure(card_name, side, error.Message());
    }
}

TCardSideDesign TdmDDBB::ReadSideDesign(const QString &card_name, const QString &side, QStringList &failures)
{
    TCardSideDesign design{DefaultBackground(), QString(), CardLayout::Landscape, {}};
    try {
        const TCardSide stored = CardSideReadStored(card_name, side);
        design.storedBackground = stored.storedBackground;
        design.orientation = stored.orientation;
        design.background = BoundedPicture(DecodedBackground(card_name, side, stored.storedBackground));
    } catch (const Exception &error) {
        failures << error.Message();
    }
    try {
        design.fields = CardFieldsRead(card_name, side);
    } catch (const Exception &error) {
        failures << error.Message();
    }
    return design;
}

TCardDesign TdmDDBB::CardDesignRead(const QString &card_name, QStringList &failures)
{
    RequireConnected();
    // Inside a save it reads what the save has written so far.
    const TReadSnapshot snapshot(FTransaction ? nullptr : FConnection.get(), card_name);
    return {card_name, ReadSideDesign(card_name, CardLayout::Front, failures),
            ReadSideDesign(card_name, CardLayout::Back, failures)};
}

void TdmDDBB::CardDesignSave(const TCardDesign &design)
{
    Transaction transaction(*this);
    // On the database server the template's row comes with its sides, at the commit.
    if (!ServerTemplates())
        RunSQL(
            {{"insert into card (card_name) values (?) on conflict (card_name) do nothing;", {design.name}}});
    for (const auto &[side, sideDesign] :
         {std::pair{CardLayout::Front, &design.front}, std::pair{CardLayout::Back, &design.back}})
        CardSideSave(design.name, side, sideDesign->storedBackground, sideDesign->orientation,
                     sideDesign->fields);
    transaction.Commit();
}

bool TdmDDBB::CardFieldsInsert(const QString &card_name, const QString &side, const QString &camp,
                               const QString &text, const QRectF &rec, const TTextSettings &txtSettings)
{
    const auto flag = [](bool on) { return on ? 1 : 0; };
    const QVariantList key{card_name, side, camp};
    // Updated in place: columns and options that a later version added keep their values.
    return RunSQL({{"insert into card_field (card_name, side, camp, text, x, y, w, h, font_type, font_size, "
                    "font_color, bold, italic, underlined, align, justify) "
                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "on conflict (card_name, side, camp) do update set text = excluded.text, x = excluded.x, "
                    "y = excluded.y, w = excluded.w, h = excluded.h, font_type = excluded.font_type, "
                    "font_size = excluded.font_size, font_color = excluded.font_color, bold = excluded.bold, "
                    "italic = excluded.italic, underlined = excluded.underlined, align = excluded.align, "
                    "justify = excluded.justify;",
                    {card_name, side, camp, text, rec.x(), rec.y(), rec.width(), rec.height(),
                     txtSettings.FontFamily, txtSettings.FontSize, qlonglong(txtSettings.FontColor),
                     flag(txtSettings.Bold), flag(txtSettings.Italic), flag(txtSettings.Underline),
                     int(txtSettings.HorzAlign), int(txtSettings.VertAlign)}}}) &&
           WriteOption(key, OptionShrinkToFit, txtSettings.ShrinkToFit ? QStringLiteral("1") : QString()) &&
           WriteOption(key, OptionSymbology, txtSettings.Symbology);
}

bool TdmDDBB::WriteOption(const QVariantList &key, const char *name, const QString &value)
{
    // An option at its default has no row.
    if (value.isEmpty())
        return RunSQL({{"delete from card_field_option where card_name = ? and side = ? and camp = ? and "
                        "name = ?;",
                        key + QVariantList{name}}});
    return RunSQL(
        {{"insert into card_field_option (card_name, side, camp, name, value) values (?, ?, ?, ?, ?) "
          "on conflict (card_name, side, camp, name) do update set value = excluded.value;",
          key + QVariantList{name, value}}});
}

QList<TCardFieldSettings> TdmDDBB::CardFieldsRead(const QString &card_name, const QString &side)
{
    RequireConnected();
    if (ServerTemplates())
        return ServerSide(card_name, side).fields;
    QList<TCardFieldSettings> fields;
    try {
        TSqliteStatement query(*FConnection, SelectFields, {card_name, side});
        while (query.Next()) {
            TCardFieldSettings field;
            field.camp = query.Value(0).toString();
            field.text = query.Value(1).toString();
            field.rec = QRectF(query.Value(2).toDouble(), query.Value(3).toDouble(),
                               query.Value(4).toDouble(), query.Value(5).toDouble());
            field.txt.FontFamily = query.Value(6).toString();
            field.txt.FontSize = query.Value(7).toDouble();
            // Stored unsigned; the low 32 bits are the ARGB pattern whatever the sign.
            field.txt.FontColor = QRgb(quint32(query.Value(8).toLongLong()));
            field.txt.Bold = StoredFlag(query.Value(9));
            field.txt.Italic = StoredFlag(query.Value(10));
            field.txt.Underline = StoredFlag(query.Value(11));
            field.txt.HorzAlign = AlignFromOrdinal(query.Value(12).toInt());
            field.txt.VertAlign = AlignFromOrdinal(query.Value(13).toInt());
            fields << field;
        }
        ReadOptions(card_name, side, fields);
    } catch (const Exception &error) {
        throw Exception(
            QStringLiteral("The fields of side \"%1\" of card template \"%2\" cannot be read: %3. "
                           "Check the database path in the settings.")
                .arg(side, card_name, Excerpt(error.Message())));
    }
    return fields;
}

TCardSideDesign TdmDDBB::ServerSide(const QString &card_name, const QString &side)
{
    try {
        TServerDesign read = FServer->DesignRead(card_name);
        FServerStamps.insert(card_name, read.stamp);
        return side == CardLayout::Back ? std::move(read.design.back) : std::move(read.design.front);
    } catch (const Exception &error) {
        throw SideFailure(card_name, side, error.Message());
    }
}

void TdmDDBB::ReadOptions(const QString &card_name, const QString &side, QList<TCardFieldSettings> &fields)
{
    // A read-only file of an earlier version has no options table: its fields keep the defaults.
    TSqliteStatement exists(*FConnection, HasOptionsTable);
    if (!exists.Next() || exists.Value(0).toInt() == 0)
        return;
    TSqliteStatement query(*FConnection, SelectOptions, {card_name, side});
    while (query.Next()) {
        const QString camp = query.Value(0).toString();
        const QString name = query.Value(1).toString();
        const QString value = query.Value(2).toString();
        for (TCardFieldSettings &field : fields) {
            if (field.camp != camp)
                continue;
            // Options of a later version are not known here; they stay in the file as they are.
            if (name == QLatin1String(OptionShrinkToFit))
                field.txt.ShrinkToFit = value == QLatin1String("1");
            else if (name == QLatin1String(OptionSymbology))
                field.txt.Symbology = value;
        }
    }
}

QImage TdmDDBB::DefaultBackground()
{
    return Base64ToImage(QString::fromLatin1(DefaultBackgroundBase64));
}

TdmDDBB::Transaction::Transaction(TdmDDBB &ddbb) : FDDBB(ddbb)
{
    FDDBB.RequireConnected();
    if (FDDBB.ServerTemplates() && !FDDBB.FTransaction) {
        // The server takes the save whole at the commit.
        FOpen = true;
        FDDBB.FTransaction = this;
        return;
    }
    if (const QString refusal = FDDBB.WriteRefusal(); !refusal.isEmpty())
        throw Exception(ReadOnlySave(FDDBB.FPath, refusal));
    if (FDDBB.FTransaction)
        throw Exception(QStringLiteral("The template cannot be saved: another save is still under way. Wait "
                                       "for it to end and save again."));
    try {
        FDDBB.FConnection->Run("begin transaction;");
    } catch (const Exception &error) {
        throw Exception(
            QStringLiteral("The template cannot be saved: %1. Close the program and start it again.")
                .arg(error.Message()));
    }
    FOpen = true;
    FDDBB.FTransaction = this;
}

TdmDDBB::Transaction::~Transaction()
{
    if (FOpen && FDDBB.FTransaction == this)
        Rollback();
}

void TdmDDBB::Transaction::Rollback()
{
    FOpen = false;
    FDDBB.FTransaction = nullptr;
    if (FDDBB.ServerTemplates())
        return;
    try {
        FDDBB.FConnection->Run("rollback transaction;");
    } catch (const Exception &) {
        // SQLite has already rolled back after the failure that ended the transaction.
    }
}

void TdmDDBB::Transaction::Commit()
{
    if (!FOpen)
        throw Exception(QStringLiteral("The template save was already finished. Save the template again."));
    if (FDDBB.FTransaction != this) {
        FOpen = false;
        throw Exception(
            QStringLiteral("The template cannot be saved: the template database was closed before "
                           "the save ended. Open the card screen again and save once more."));
    }
    if (FDDBB.ServerTemplates()) {
        FOpen = false;
        FDDBB.FTransaction = nullptr;
        const QString name = FServerDesign.name;
        try {
            FDDBB.FServerStamps.insert(
                name, FDDBB.FServer->DesignWrite(FServerDesign, FDDBB.FServerStamps.value(name)));
        } catch (const Exception &error) {
            throw Exception(QStringLiteral("The template cannot be saved to the database server: %1")
                                .arg(error.Message()));
        }
        return;
    }
    QString reason = FFailedWrite;
    if (reason.isEmpty()) {
        try {
            FDDBB.FConnection->Run("commit transaction;");
            FOpen = false;
            FDDBB.FTransaction = nullptr;
            return;
        } catch (const Exception &error) {
            reason = error.Message();
        }
    }
    Rollback();
    throw Exception(QStringLiteral("The template cannot be saved to \"%1\": %2. The stored template is "
                                   "unchanged; try saving again.")
                        .arg(FDDBB.FPath, Excerpt(reason)));
}
