#pragma once

#include "base/Exception.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection, closed on destruction. Every failure raises Exception
// with SQLite's own message; LastFailureIsLock() then tells whether another
// connection held the file.
class TSqliteConnection
{
public:
    enum class TAccess
    {
        ReadOnly,
        ReadWriteCreate
    };

    TSqliteConnection(const QString &path, TAccess access);
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection &) = delete;
    TSqliteConnection &operator=(const TSqliteConnection &) = delete;

    // Runs a script of several statements whole. A script takes no parameters;
    // a value it needs comes from DefineText.
    void Exec(const QByteArray &script);
    // Runs one statement with its bound values to the end.
    void Run(const char *sql, const QVariantList &values = {});
    // Makes name() an SQL function of this connection that answers the text.
    void DefineText(const char *name, const QByteArray &utf8);
    // Makes name(text, part) an SQL function of this connection: 1 when text holds part in any case.
    void DefineContains(const char *name);

    bool LastFailureIsLock() const;

private:
    friend class TSqliteStatement;

    // Records the failure of rc and builds its exception.
    Exception Failure(int rc);

    sqlite3 *FHandle = nullptr;
    int FLastFailure = 0;
};

// One prepared statement with its parameters bound, finalized on destruction.
// Values map as SQLite types them: integer to qlonglong, real to double, text to
// QString, blob to QByteArray, NULL to an invalid QVariant. An invalid QVariant
// binds NULL; a QString binds text, a null one empty text.
class TSqliteStatement
{
public:
    TSqliteStatement(TSqliteConnection &connection, const char *sql, const QVariantList &values = {});

    // Steps once: true when a row is ready, false when the statement has run.
    bool Next();
    int Columns() const;
    QVariant Value(int column) const;

private:
    struct TFinalizer
    {
        void operator()(sqlite3_stmt *statement) const;
    };

    void Bind(int index, const QVariant &value);

    TSqliteConnection &FConnection;
    std::unique_ptr<sqlite3_stmt, TFinalizer> FStatement;
};
