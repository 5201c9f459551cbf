/*
 * Opens a PostgreSQL connection through libpq, runs statements on it and turns failures into
 * Exceptions the operator can read. The constructor either leaves a working connection or throws.
 * Script and Exec both hand their raw result to Check, which takes ownership, records the error
 * state in FLastState and throws unless the statement succeeded. Values travel as UTF-8 text both
 * ways, and NULL is an invalid QVariant in both directions.
 */
#include "template_store/Postgres.h"

#include <libpq-fe.h>

#include <vector>

QString TServerSettings::Where() const
{
    return QStringLiteral("%1:%2/%3").arg(Host, Port, Database);
}

namespace {

QString Trimmed(const char *message)
{
    return Exception::Excerpt(QString::fromUtf8(message).trimmed(), 300);
}

// The message of a failed connection, with what the operator can do about it.
QString ConnectFailure(const TServerSettings &settings, const QString &reason)
{
    // A failed connection has no result to take an error code from, so the cause is recognised by
    // the English message text. Wording that matches no case gets the general answer at the end.
    if (reason.contains(QLatin1String("password authentication failed")) ||
        reason.contains(QLatin1String("no password supplied")))
        return QStringLiteral("The database server %1 refused user \"%2\": the password is wrong or the user "
                              "does not exist (%3). Enter the right user and password on the configuration "
                              "page.")
            .arg(settings.Where(), Exception::Excerpt(settings.User), reason);
    // Both words are needed, because a missing role also "does not exist".
    if (reason.contains(QLatin1String("does not exist")) && reason.contains(QLatin1String("database")))
        return QStringLiteral("The database server %1 has no database \"%2\" (%3). Check the database name "
                              "on the configuration page, or ask the administrator to create it.")
            .arg(settings.Where(), Exception::Excerpt(settings.Database), reason);
    if (reason.contains(QLatin1String("certificate")) || reason.contains(QLatin1String("SSL")))
        return QStringLiteral("The database server %1 could not be trusted: %2. Give the certificate "
                              "authority file of the server's certificate on the configuration page.")
            .arg(settings.Where(), reason);
    return QStringLiteral("The database server %1 cannot be reached: %2. Check the host and port on the "
                          "configuration page and that the server runs.")
        .arg(settings.Where(), reason);
}

} // namespace

TPgResult::TPgResult(pg_result *result) : FResult(result) {}

void TPgResult::TClear::operator()(pg_result *result) const
{
    PQclear(result);
}

int TPgResult::Rows() const
{
    // Zero for a statement that returns no rows, such as an update.
    return PQntuples(FResult.get());
}

QVariant TPgResult::Value(int row, int column) const
{
    // Asked first because PQgetvalue gives an empty text for NULL as well. Other values come back
    // as text, a number 42 as "42".
    if (PQgetisnull(FResult.get(), row, column))
        return {};
    return QString::fromUtf8(PQgetvalue(FResult.get(), row, column), PQgetlength(FResult.get(), row, column));
}

void TPgConnection::TFinish::operator()(pg_conn *connection) const
{
    PQfinish(connection);
}

TPgConnection::TPgConnection(const TServerSettings &settings) : FWhere(settings.Where())
{
    // Keywords and values apart: no setting can change what another one says.
    std::vector<QByteArray> keys{
        "host", "port", "dbname", "user", "sslmode", "connect_timeout", "client_encoding", "application_name",
        // A server lost mid-print is noticed in seconds, not after TCP's minutes.
        "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout"};
    // Paired with keys by position, so both lists must change together. The connect timeout is in
    // seconds and tcp_user_timeout in milliseconds: 5 gives "5" and "5000". The keepalives notice
    // a silent dead link after about 5 + 3 x 2 = 11 seconds. The desk's name is cut by bytes to
    // stay within the server's usual limit of 63.
    std::vector<QByteArray> values{settings.Host.toUtf8(),
                                   settings.Port.toUtf8(),
                                   settings.Database.toUtf8(),
                                   settings.User.toUtf8(),
                                   settings.VerifyCertificate ? "verify-full" : "require",
                                   QByteArray::number(settings.ConnectTimeout),
                                   "UTF8",
                                   ("Pictora " + settings.Desk).toUtf8().left(60),
                                   "1",
                                   "5",
                                   "2",
                                   "3",
                                   QByteArray::number(settings.ConnectTimeout * 1000)};
    // Left out when empty, so that libpq looks in its own places, the environment or the user's
    // password file.
    if (!settings.Password.isEmpty()) {
        keys.emplace_back("password");
        values.push_back(settings.Password.toUtf8());
    }
    if (!settings.CaFile.isEmpty()) {
        keys.emplace_back("sslrootcert");
        values.push_back(settings.CaFile.toUtf8());
    }
    // These only point into keys and values, which must stay unchanged until the connect call
    // returns. A null keyword ends the list.
    std::vector<const char *> keywords, texts;
    for (size_t i = 0; i < keys.size(); ++i) {
        keywords.push_back(keys[i].constData());
        texts.push_back(values[i].constData());
    }
    keywords.push_back(nullptr);
    texts.push_back(nullptr);
    // Waits until connected, refused or timed out. The final 0 keeps a database name containing
    // "=" from being read as a connection string.
    FConnection.reset(PQconnectdbParams(keywords.data(), texts.data(), 0));
    if (!FConnection)
        throw Exception(QStringLiteral("The database server %1 cannot be used: out of memory.").arg(FWhere));
    // A failed attempt still yields a connection object, which holds the message and has to be
    // finished; the member does that when the exception leaves the constructor.
    if (PQstatus(FConnection.get()) != CONNECTION_OK)
        throw Exception(ConnectFailure(settings, Trimmed(PQerrorMessage(FConnection.get()))));
    // The server's notices ("already exists, skipping") are no news for the operator: libpq would
    // print them on the console.
    PQsetNoticeProcessor(
        FConnection.get(), [](void *, const char *) {}, nullptr);
}

TPgConnection::~TPgConnection() = default;

bool TPgConnection::Alive() const
{
    // The state libpq last saw, without asking the server: a link that broke while idle shows only
    // after a statement has failed.
    return PQstatus(FConnection.get()) == CONNECTION_OK;
}

void TPgConnection::Script(const QByteArray &sql)
{
    // Several statements may be given, separated by semicolons. They run as one transaction unless
    // the script has its own transaction commands, and an error stops the rest. No values can be
    // bound here; use Exec for those.
    Check(PQexec(FConnection.get(), sql.constData()));
}

TPgResult TPgConnection::Exec(const char *sql, const QVariantList &values)
{
    std::vector<QByteArray> texts;
    std::vector<const char *> pointers;
    texts.reserve(size_t(values.size()));
    // The values 7, invalid and "" are sent as "7", NULL and an empty text. The texts own the
    // bytes that pointers refers to, so they must outlive the call below.
    for (const QVariant &value : values) {
        if (!value.isValid()) {
            texts.emplace_back();
            pointers.push_back(nullptr);
            continue;
        }
        texts.push_back(value.toString().toUtf8());
        // An empty text is a value, not NULL.
        pointers.push_back(texts.back().isNull() ? "" : texts.back().constData());
    }
    // Takes a single statement with $1, $2 and so on. The server works out the parameter types,
    // and the last 0 asks for text results, which Value relies on.
    return Check(PQexecParams(FConnection.get(), sql, int(values.size()), nullptr, pointers.data(), nullptr,
                              nullptr, 0));
}

TPgResult TPgConnection::Check(pg_result *raw)
{
    // Owned before anything can throw, so the result is freed on each way out.
    TPgResult result(raw);
    FLastState.clear();
    // No result at all means libpq ran out of memory or could not send the statement.
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    // For example 23505 for a duplicate key. It stays empty when the error arose in libpq and not
    // on the server.
    if (raw)
        FLastState = QString::fromLatin1(PQresultErrorField(raw, PG_DIAG_SQLSTATE));
    const QString reason = Trimmed(raw && *PQresultErrorMessage(raw) ? PQresultErrorMessage(raw)
                                                                     : PQerrorMessage(FConnection.get()));
    // Tested after the failure, when libpq has noticed a broken link, to tell a lost server from a
    // refused statement.
    if (!Alive())
        throw Exception(
            QStringLiteral("The link to the database server %1 was lost: %2").arg(FWhere, reason));
    throw Exception(QStringLiteral("The database server %1 refused a statement: %2").arg(FWhere, reason));
}
