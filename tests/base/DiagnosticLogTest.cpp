/*
 * Checks the diagnostic log by writing entries through TDiagnosticLog and reading the resulting
 * files back. Both tests set up a TScopedConfigHome and the parameters before they ask for
 * FilePath(), so the log lands under a profile of their own. One covers the layout of a line and
 * what is masked in it, the other the limit on size.
 */
#include "base/DiagnosticLog.h"

#include "ConfigHome.h"
#include "base/Parameters.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DiagnosticLog, LinesCarryTheVersionAndNeverASecretOrAPicture)
{
    TScopedConfigHome profile;
    InitPictoraParameters();
    const QString path = TDiagnosticLog::FilePath();
    EXPECT_TRUE(path.startsWith(profile.path())) << path.toStdString();

    TDiagnosticLog::AddSecret("pw-Secret-1");
    TDiagnosticLog::Request("GET", "/api/users/7", "200", 12);
    // The line break inside the message must become a space, or the two entries would give three
    // lines.
    TDiagnosticLog::Error("refused for pw-Secret-1 with photo " + QString(400, 'Q') + "\nsecond line");
    const QStringList lines = Contents(path).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << Contents(path).toStdString();
    EXPECT_TRUE(lines[0].endsWith(" V.1.2.2 request GET /api/users/7 200 (12 ms)")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" V.1.2.2 error refused for [hidden] with photo [data] second line"))
        << lines[1].toStdString();
}

TEST(DiagnosticLog, AFullFileBecomesTheOneOlderFile)
{
    TScopedConfigHome profile;
    InitPictoraParameters();
    const QString path = TDiagnosticLog::FilePath();
    QString text;
    for (int i = 0; i < 100; ++i)
        text += "word ";
    // Each pass hands over 500 characters, 100 times "word ", so about three times MaxBytes goes
    // in and the file has to roll over.
    for (qint64 written = 0; written < 3 * TDiagnosticLog::MaxBytes; written += 500)
        TDiagnosticLog::Error(text);
    EXPECT_LE(QFileInfo(path).size(), TDiagnosticLog::MaxBytes);
    EXPECT_GT(QFileInfo(path + ".1").size(), TDiagnosticLog::MaxBytes / 2);
    EXPECT_LE(QFileInfo(path + ".1").size(), TDiagnosticLog::MaxBytes);
    EXPECT_FALSE(QFileInfo::exists(path + ".2"));
}

} // namespace
