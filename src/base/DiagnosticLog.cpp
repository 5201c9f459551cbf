/*
 * Turns each event into one line of text and appends it to the log. Request, Error and Step only
 * format their event; Write cleans the text, puts the time and version before it, moves a full
 * file aside and opens the file afresh for the append. The secrets are one list for the whole
 * process, applied as a line is written, so a secret must be added before the first line that
 * could contain it.
 */
#include "base/DiagnosticLog.h"

#include "base/Parameters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace {

const qsizetype MaxLineCharacters = 500;

QStringList &Secrets()
{
    static QStringList secrets;
    return secrets;
}

// A line of its own, without what must never be kept.
QString Cleaned(QString text)
{
    // Secrets are hidden before the text is cut to its maximum length. Cut first, a secret lying
    // across character 500 would lose its end, no longer match and leave its beginning in the
    // line.
    for (const QString &secret : Secrets())
        text.replace(secret, QStringLiteral("[hidden]"));
    static const QRegularExpression base64(QStringLiteral("[A-Za-z0-9+/=]{100,}"));
    text.replace(base64, QStringLiteral("[data]"));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.left(MaxLineCharacters);
}

} // namespace

QString TDiagnosticLog::FilePath()
{
    // Tests and the demo keep it in their own settings profile, as they keep the settings.
    QString root = qEnvironmentVariable("PICTORA_CONFIG_HOME");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(QDir(root).filePath(SettingsFolder)).filePath(QStringLiteral("pictora.log"));
}

void TDiagnosticLog::Request(const QByteArray &method, const QString &path, const QString &outcome,
                             qint64 milliseconds)
{
    Write(QStringLiteral("request %1 %2 %3 (%4 ms)")
              .arg(QString::fromLatin1(method), path, outcome)
              .arg(milliseconds));
}

void TDiagnosticLog::Error(const QString &message)
{
    Write(QStringLiteral("error ") + message);
}

void TDiagnosticLog::Step(const QString &what, qint64 milliseconds)
{
    Write(QStringLiteral("%1 (%2 ms)").arg(what).arg(milliseconds));
}

void TDiagnosticLog::AddSecret(const QString &secret)
{
    // An empty secret would match between all characters and fill every line with "[hidden]".
    if (!secret.isEmpty() && !Secrets().contains(secret))
        Secrets().append(secret);
}

void TDiagnosticLog::Write(const QString &what)
{
    const QString path = FilePath();
    const QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + " " + AppVersion +
                         " " + Cleaned(what) + "\n";
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray bytes = line.toUtf8();
    // A missing file counts as size 0. With 262100 bytes in the file and a line of 60, the sum
    // 262160 exceeds 262144, so the file is moved aside first. The older ".1" has to go before
    // that, as QFile::rename does not overwrite.
    if (QFileInfo(path).size() + bytes.size() > MaxBytes) {
        QFile::remove(path + ".1");
        QFile::rename(path, path + ".1");
    }
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(bytes);
}
