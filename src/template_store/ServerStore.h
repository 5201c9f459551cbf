#pragma once

#include "base/Exception.h"
#include "card/CardDesign.h"
#include "template_store/CardLog.h"
#include "template_store/ServerSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TPgConnection;
class TdmDDBB;

// A save refused because another desk saved the template since it was read.
class TSaveConflict : public Exception
{
public:
    TSaveConflict(const QString &desk, const QDateTime &changed);
};

// A card log row as a desk sends it: its own key makes a second sending of it the same row.
struct TQueuedLogRow
{
    QString key;
    TCardLogEntry entry;
};

// A template as the server has it, with the stamp of its last save.
struct TServerDesign
{
    TCardDesign design;
    // 0 for a template the server does not have.
    qlonglong stamp = 0;
};

// The card log and the templates that several desks share on a PostgreSQL server. Connects on first
// use (making the tables when the database has none) and again after a lost link. Every failure
// raises Exception saying what to check.
class TServerStore
{
public:
    // Saves with this stamp replace whatever the server holds.
    static constexpr qlonglong AnyStamp = -1;
    static constexpr int SchemaVersion = 1;
    // Said after why the server cannot be used, wherever a desk prints on without it.
    static constexpr char WhileAway[] =
        "Cards are logged in this computer's file meanwhile and sent when the server is back.";

    explicit TServerStore(TServerSettings settings);
    ~TServerStore();
    TServerStore(const TServerStore &) = delete;
    TServerStore &operator=(const TServerStore &) = delete;

    const TServerSettings &Settings() const { return FSettings; }
    // Connects now when not connected; raises when it cannot.
    void Connect();
    void Disconnect();

    // The rows in one transaction; a row whose key the server has is left as it is.
    void LogSend(const QList<TQueuedLogRow> &rows);
    void LogEach(const TCardLogFilter &filter, int offset, int limit,
                 const std::function<bool(const TCardLogEntry &)> &row);
    int LogCount(const TCardLogFilter &filter);
    qint64 LogLastRow();

    QStringList CardsRead();
    // A template the server does not have comes back with stamp 0 and no sides' fields.
    TServerDesign DesignRead(const QString &name);
    // The whole design in one transaction; refused with TSaveConflict when the stored stamp is not
    // basedOn (unless AnyStamp). Answers the new stamp.
    qlonglong DesignWrite(const TCardDesign &design, qlonglong basedOn);
    bool CardDelete(const QString &name);
    // Copies every template of the local file to the server, replacing the server's ones of the
    // same names; answers how many.
    int Publish(TdmDDBB &local);

    // Why card log rows could not be sent last time; empty when the last sending went through. A
    // desk's card logs share it, so each print does not wait on a server that just failed.
    const QString &Problem() const { return FProblem; }
    void SetProblem(const QString &problem);
    // Whether a print should try the server now: not for half a minute after a failure.
    bool RetryDue() const;

private:
    TPgConnection &Link();
    void WriteSide(const QString &name, const QString &side, const TCardSideDesign &design);

    TServerSettings FSettings;
    std::unique_ptr<TPgConnection> FConnection;
    QString FProblem;
    qint64 FRetryAt = 0; // msecs since the epoch
};
