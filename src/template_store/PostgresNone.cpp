#include "template_store/Postgres.h"

// This build has no libpq: a database server set in the settings is refused at the first connection,
// and the program keeps to the local file.

QString TServerSettings::Where() const
{
    return QStringLiteral("%1:%2/%3").arg(Host, Port, Database);
}

TPgResult::TPgResult(pg_result *) {}

void TPgResult::TClear::operator()(pg_result *) const {}

int TPgResult::Rows() const
{
    return 0;
}

QVariant TPgResult::Value(int, int) const
{
    return {};
}

void TPgConnection::TFinish::operator()(pg_conn *) const {}

TPgConnection::TPgConnection(const TServerSettings &settings)
{
    throw Exception(QStringLiteral("The database server %1 cannot be used: this build of Pictora has no "
                                   "database server support. Clear the database server host on the "
                                   "configuration page to keep the card log in the local file.")
                        .arg(settings.Where()));
}

TPgConnection::~TPgConnection() = default;

bool TPgConnection::Alive() const
{
    return false;
}

void TPgConnection::Script(const QByteArray &) {}

TPgResult TPgConnection::Exec(const char *, const QVariantList &)
{
    return TPgResult(nullptr);
}

TPgResult TPgConnection::Check(pg_result *raw)
{
    return TPgResult(raw);
}
