#pragma once

#include <QString>

// Where the shared card log and templates live when several desks work together: a PostgreSQL
// server. An empty host keeps everything in the local file.
struct TServerSettings
{
    QString Host;
    QString Port = QStringLiteral("5432");
    QString Database;
    QString User;
    // Empty: libpq looks the password up in its own password file.
    QString Password;
    // The certificate authority that signed the server's certificate; empty: the system's.
    QString CaFile;
    // Off only when the operator switched certificate checks off for a test server.
    bool VerifyCertificate = true;
    // The name this desk writes beside its rows and saves.
    QString Desk;
    // Seconds a connection attempt may take.
    int ConnectTimeout = 5;

    bool Enabled() const { return !Host.trimmed().isEmpty(); }
    // "host:port/database", for messages.
    QString Where() const;
};
