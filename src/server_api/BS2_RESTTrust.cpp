/*
 * Describes a refused TLS certificate for the operator and, where its errors permit, turns it into
 * a pin. CanBePinned filters the errors through IsNameOrIssuerError. Pin makes no check of its
 * own, so CanBePinned has to be asked first. Text and FromText carry a pin to its one-line
 * settings form and back.
 */
#include "server_api/BS2_RESTTrust.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace {

const int Sha256Bytes = 32;
// Names in a certificate come from outside: a long one is cut, not shown whole.
const int LongestName = 120;

// A text of 121 characters comes out as its first 120 plus three dots.
QString Excerpt(const QString &text)
{
    return text.size() <= LongestName ? text : text.left(LongestName) + QStringLiteral("...");
}

// An attribute may occur more than once, and each value gets its own label, as in "CN=a, OU=b,
// OU=c". The cut applies to the joined text, so late attributes go first.
QString NameText(const QSslCertificate &certificate, bool issuer)
{
    struct TPart
    {
        QSslCertificate::SubjectInfo info;
        const char *label;
    };
    const TPart parts[] = {{QSslCertificate::CommonName, "CN"},
                           {QSslCertificate::Organization, "O"},
                           {QSslCertificate::OrganizationalUnitName, "OU"},
                           {QSslCertificate::LocalityName, "L"},
                           {QSslCertificate::CountryName, "C"}};
    QStringList shown;
    for (const TPart &part : parts) {
        const QStringList values =
            issuer ? certificate.issuerInfo(part.info) : certificate.subjectInfo(part.info);
        for (const QString &value : values)
            shown << QString::fromLatin1(part.label) + QLatin1Char('=') + value;
    }
    return shown.isEmpty() ? QStringLiteral("(none)") : Excerpt(shown.join(QStringLiteral(", ")));
}

QString HostsText(const QSslCertificate &certificate)
{
    QStringList hosts;
    const auto names = certificate.subjectAlternativeNames();
    // Other kinds of alternative name, such as e-mail addresses, name no server and are left out.
    for (auto name = names.cbegin(); name != names.cend(); ++name)
        if (name.key() == QSsl::DnsEntry || name.key() == QSsl::IpAddressEntry)
            hosts << name.value();
    return hosts.isEmpty() ? QStringLiteral("(none listed)") : Excerpt(hosts.join(QStringLiteral(", ")));
}

QString DateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

} // namespace

QString TPinnedCertificate::Text() const
{
    return Server + QLatin1Char(' ') + QString::fromLatin1(Sha256.toHex());
}

TPinnedCertificate TPinnedCertificate::FromText(const QString &text)
{
    // Splitting at the last space leaves the digest alone on the right. A result of -1 (no space)
    // or 0 (no server before it) is refused.
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    if (space <= 0)
        return {};
    const QString hex = text.mid(space + 1);
    const QByteArray digest = QByteArray::fromHex(hex.toLatin1());
    // Both lengths count because fromHex skips characters that are not hex: 64 characters with a
    // stray one decode to too few bytes, while 66 with two strays still decode to 32.
    if (hex.size() != 2 * Sha256Bytes || digest.size() != Sha256Bytes)
        return {};
    return {text.left(space), digest};
}

QString TPinnedCertificate::ServerOf(const QUrl &address)
{
    // A port written in the address wins; otherwise https gives 443 and any other scheme 80.
    const int port = address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
    const QString host = address.host();
    // An IPv6 address keeps its brackets, so the port stays apart from it.
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shownHost + QLatin1Char(':') + QString::number(port);
}

bool TUntrustedCertificate::CanBePinned() const
{
    // all_of is true for an empty list, so without the isEmpty test a certificate with no recorded
    // error would pass.
    return !Changed && !Certificate.isNull() && !Errors.isEmpty() &&
           std::all_of(Errors.cbegin(), Errors.cend(),
                       [](const QSslError &error) { return IsNameOrIssuerError(error.error()); });
}

TPinnedCertificate TUntrustedCertificate::Pin() const
{
    return {Server, Certificate.digest(QCryptographicHash::Sha256)};
}

QString TUntrustedCertificate::Description() const
{
    QStringList reasons;
    for (const QSslError &error : Errors)
        if (!reasons.contains(error.errorString()))
            reasons << error.errorString();
    // One arg call with all the values replaces in a single pass, so a "%1" inside a certificate's
    // name stays as text.
    return QStringLiteral("Server: %1\nWhy it is not trusted: %2\nSubject: %3\nMade for: %4\nIssuer: %5\n"
                          "Valid from %6 to %7\nSHA-256 fingerprint: %8")
        .arg(Server, reasons.join(QStringLiteral("; ")), NameText(Certificate, false), HostsText(Certificate),
             NameText(Certificate, true), DateText(Certificate.effectiveDate()),
             DateText(Certificate.expiryDate()),
             FingerprintText(Certificate.digest(QCryptographicHash::Sha256)));
}

QString FingerprintText(const QByteArray &sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

bool IsNameOrIssuerError(QSslError::SslError error)
{
    // The list is closed: an error not named here, such as an expired certificate, falls to
    // default and blocks pinning.
    switch (error) {
    case QSslError::HostNameMismatch:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return true;
    default:
        return false;
    }
}
