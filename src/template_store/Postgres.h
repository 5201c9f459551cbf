#pragma once

#include "base/Exception.h"
#include "template_store/ServerSettings.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct pg_conn;
struct pg_result;

// One answer of the server, freed on destruction. Values come as text (NULL as an invalid QVariant).
class TPgResult
{
public:
    explicit TPgResult(pg_result *result);
    int Rows() const;
    QVariant Value(int row, int column) const;

private:
    struct TClear
    {
        void operator()(pg_result *result) const;
    };
    std::unique_ptr<pg_result, TClear> FResult;
};

// One libpq connection, closed on destruction. Statements go with their values apart from the SQL
// text, always. Every failure raises Exception with the server's message.
class TPgConnection
{
public:
    // Connects at once; raises with a message saying what to check.
    explicit TPgConnection(const TServerSettings &settings);
    ~TPgConnection();
    TPgConnection(const TPgConnection &) = delete;
    TPgConnection &operator=(const TPgConnection &) = delete;

    // A script of several statements, without values.
    void Script(const QByteArray &sql);
    // Values bind as text: an invalid QVariant binds NULL.
    TPgResult Exec(const char *sql, const QVariantList &values = {});
    // False once the link to the server is gone.
    bool Alive() const;
    // The SQLSTATE of the last failed statement; empty when it was no statement's fault.
    const QString &LastState() const { return FLastState; }

private:
    // Wraps the answer; raises when it is a failure.
    TPgResult Check(pg_result *raw);

    struct TFinish
    {
        void operator()(pg_conn *connection) const;
    };
    std::unique_ptr<pg_conn, TFinish> FConnection;
    QString FWhere;
    QString FLastState;
};
