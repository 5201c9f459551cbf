#pragma once

#include "card/CardDesign.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <memory>

class TServerStore;
class TSqliteConnection;

// What a card side stores besides its fields.
struct TCardSide
{
    QImage background;
    QString orientation;
    // The background as stored (base64 PNG); empty when the side has none and shows the default.
    QString storedBackground;
};

// The card template database: one SQLite file with the templates, their sides
// and their fields. Reads raise Exception; writes answer true on success. A
// file that cannot be written is opened read-only: its templates can be read,
// writes answer false and a save raises the reason; so also once it is made
// read-only while open.
class TdmDDBB : public QObject
{
    Q_OBJECT

public:
    explicit TdmDDBB(QObject *parent = nullptr);
    ~TdmDDBB() override;

    // Opens (creating when missing or empty) the file and brings schema and seed
    // templates up to date. A damaged file is refused and left as it is.
    void connectar(const QString &bbdd);
    void desconnectar();
    bool Connected() const;

    bool CardInsert(const QString &card_name);
    bool CardDelete(const QString &card_name);
    QStringList CardsRead();

    // Stores background and orientation of a side and clears its fields.
    bool CardSideUpdate(const QString &card_name, const QString &side, const QImage &background,
                        const QString &orientation);
    // The same with a background already encoded (ImageToBase64) or read from the store: a save
    // whose picture did not change writes its text as it is instead of encoding the picture again.
    // An empty text stores no background (the default shows). A missing side row of a stored
    // template is created.
    bool CardSideUpdateStored(const QString &card_name, const QString &side, const QString &storedBackground,
                              const QString &orientation);
    TCardSide CardSideRead(const QString &card_name, const QString &side);
    // Saves a side as the designer shows it: its row and the rows of its fields are updated in
    // place, so what a later version stored with them stays; fields no longer shown are deleted;
    // the rows keep the fields' order.
    bool CardSideSave(const QString &card_name, const QString &side, const QString &storedBackground,
                      const QString &orientation, const QList<TCardFieldSettings> &fields);
    // The same without decoding the background (background stays null): what a side whose picture
    // cannot be shown keeps, so that saving it does not drop the picture.
    TCardSide CardSideReadStored(const QString &card_name, const QString &side);

    // Inserts the field, or updates the stored one of that kind in place.
    bool CardFieldsInsert(const QString &card_name, const QString &side, const QString &camp,
                          const QString &text, const QRectF &rec, const TTextSettings &txtSettings);
    QList<TCardFieldSettings> CardFieldsRead(const QString &card_name, const QString &side);

    // A whole design in one call and one read: its sides' pictures bounded as the card keeps them.
    // What cannot be read comes back as a new side shows it (the default picture, landscape, no
    // fields), each failure's message in failures; a side whose picture cannot be shown keeps its
    // stored text and orientation, so that saving it does not drop the picture.
    TCardDesign CardDesignRead(const QString &card_name, QStringList &failures);
    // Stores a whole design in one transaction: the template, created when missing, and both sides
    // as CardSideSave stores them, each background as its stored text. Raises when it could not be
    // stored; the stored template is then unchanged.
    void CardDesignSave(const TCardDesign &design);
    // The database server that holds the card log and the shared templates when several desks work
    // together; none keeps everything in the file. Connects at once: when that fails, card log rows
    // wait in the file for the server, the templates are the file's until the next UseServer, and
    // the answer says why; empty when connected.
    QString UseServer(std::unique_ptr<TServerStore> server);
    TServerStore *Server() const { return FServer.get(); }
    // Whether the templates are read from and saved to the server.
    bool ServerTemplates() const { return FServer && FServerTemplates; }
    // Copies the file's own templates to the server (see TServerStore::Publish); answers how many.
    int PublishToServer();

    // The picture of a side that has none of its own: 86 x 54, opaque white.
    static QImage DefaultBackground();

    // Groups the writes of one save: rolled back on destruction unless committed,
    // so a save that fails half-way leaves the stored template as it was. Commit
    // raises when the commit fails or when a write of the save answered false.
    class Transaction
    {
    public:
        explicit Transaction(TdmDDBB &ddbb);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

        void Commit();

    private:
        friend class TdmDDBB;

        void Rollback();

        TdmDDBB &FDDBB;
        bool FOpen = false;
        QString FFailedWrite;
        // With a database server, the save's sides gather here and go to the server whole.
        TCardDesign FServerDesign;
    };

private:
    // The card log keeps its own table on this connection.
    friend class TCardLog;

    struct TStatement
    {
        const char *sql;
        QVariantList values;
    };

    bool RunSQL(std::initializer_list<TStatement> statements);
    bool UpdateSideRow(const QString &card_name, const QString &side, const QString &storedBackground,
                       const QString &orientation);
    // Stores one known option of a field; an empty value removes it.
    bool WriteOption(const QVariantList &key, const char *name, const QString &value);
    // Why the file cannot be written now; empty when it can.
    QString WriteRefusal() const;
    TCardSideDesign ReadSideDesign(const QString &card_name, const QString &side, QStringList &failures);
    static QImage DecodedBackground(const QString &card_name, const QString &side, const QString &stored);
    void ReadOptions(const QString &card_name, const QString &side, QList<TCardFieldSettings> &fields);
    void WriteFailed(const QString &reason);
    void RequireConnected() const;
    // A side of a template on the database server; remembers the template's stamp.
    TCardSideDesign ServerSide(const QString &card_name, const QString &side);

    std::unique_ptr<TSqliteConnection> FConnection;
    QString FPath;
    // Why the open file cannot be written; empty when it can.
    QString FReadOnly;
    // The save under way on this connection, if any.
    Transaction *FTransaction = nullptr;
    std::unique_ptr<TServerStore> FServer;
    bool FServerTemplates = false;
    // The change stamp of each template as this desk last read it from the server.
    QHash<QString, qlonglong> FServerStamps;
};
