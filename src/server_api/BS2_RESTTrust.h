#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

class QUrl;

// A server's own certificate that the operator chose to trust although it names
// another host or has no known issuer: the server ("host:port") and the SHA-256
// digest of the exact certificate. Nothing else about the check is relaxed.
struct TPinnedCertificate
{
    QString Server;
    QByteArray Sha256;

    bool IsEmpty() const { return Server.isEmpty() || Sha256.isEmpty(); }
    // The settings form: the server, a space, the digest in hex.
    QString Text() const;
    // Empty when the text is not in the settings form.
    static TPinnedCertificate FromText(const QString &text);
    // "host:port" of an address; the port defaults by the scheme.
    static QString ServerOf(const QUrl &address);
};

// The certificate a server presented when the secure connection was refused.
struct TUntrustedCertificate
{
    QString Server;
    QSslCertificate Certificate;
    QList<QSslError> Errors;
    bool Changed = false; // another certificate is pinned for this server

    // Only errors about the certificate's name or issuer can be overcome by trusting it.
    bool CanBePinned() const;
    TPinnedCertificate Pin() const;
    // Subject, issuer, validity and fingerprint, for the operator to compare.
    QString Description() const;
};

// "AB:CD:..." as certificate fingerprints are usually shown.
QString FingerprintText(const QByteArray &sha256);
// Errors that the exact certificate pinned for a server may have.
bool IsNameOrIssuerError(QSslError::SslError error);
