#pragma once

#include "template_store/CardLog.h"
#include "template_store/ServerSettings.h"

#include <QDateTime>

#include <QProcess>
#include <gtest/gtest.h>

// The PostgreSQL server that tests/support/pg-server started for this test run.
namespace PgTestServer {

inline QString Env(const char *name)
{
    return qEnvironmentVariable(name);
}

inline bool Running()
{
    return !Env("PICTORA_TEST_PG_PORT").isEmpty();
}

// The server as a desk of that name reaches it, with the test's own certificate authority.
inline TServerSettings Settings(const QString &desk)
{
    TServerSettings settings;
    settings.Host = Env("PICTORA_TEST_PG_HOST");
    settings.Port = Env("PICTORA_TEST_PG_PORT");
    settings.Database = Env("PICTORA_TEST_PG_DATABASE");
    settings.User = Env("PICTORA_TEST_PG_USER");
    settings.Password = Env("PICTORA_TEST_PG_PASSWORD");
    settings.CaFile = Env("PICTORA_TEST_PG_CA");
    settings.Desk = desk;
    return settings;
}

// Stops or starts the server ("stop", "start").
inline void Control(const char *action)
{
    QProcess control;
    control.start(Env("PICTORA_TEST_PG_SERVER"), {QString::fromLatin1(action), Env("PICTORA_TEST_PG_STATE")});
    ASSERT_TRUE(control.waitForFinished(90000)) << action;
    ASSERT_EQ(control.exitCode(), 0) << action << control.readAllStandardError().toStdString();
}

// Card i printed now at a desk: its user id names the desk, so every row is told apart.
inline TCardLogEntry PrintedCard(const QString &desk, int i)
{
    TCardLogEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.user_id = QStringLiteral("%1-%2").arg(desk).arg(i);
    entry.user_name = QStringLiteral("User %1").arg(i);
    entry.template_name = QStringLiteral("template-1");
    entry.printer = QStringLiteral("Card printer");
    entry.sides = 1;
    entry.outcome = CardLogOutcome::Printed;
    return entry;
}

} // namespace PgTestServer
