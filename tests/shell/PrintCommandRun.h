#pragma once

// pictora print as a script runs it: the real program against the simulator, its PDF read back.
// The fixture holds the stored settings of an operator and a template file.
#include "Bs2Simulator.h"
#include "SymbolDecode.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "config/ConnectionSettings.h"
#include "server_api/BS2_API.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline const QString Template = "badge";

struct TRun
{
    int status = -1;
    QString err;
};

// What a scanner reads from the barcode on each page, in page order.
inline QStringList Barcodes(const QString &pdf)
{
    const QString prefix = pdf + ".page";
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "200", "-png", pdf, prefix});
    EXPECT_TRUE(pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0)
        << "pdftoppm (poppler-utils) could not draw " << pdf.toStdString();
    const QFileInfo file(prefix);
    QStringList codes;
    for (const QString &page :
         QDir(file.path()).entryList({file.fileName() + "-*.png"}, QDir::Files, QDir::Name)) {
        const QImage picture(file.path() + "/" + page);
        EXPECT_NEAR(picture.width(), 85.6 / 25.4 * 200, 2) << "a page of the card's own size";
        codes << DecodeSymbol(picture, ZXing::BarcodeFormat::Code128);
    }
    return codes;
}

// The stored settings of an operator who passed the login test against the simulator, and a template
// file with a two-sided template whose front carries the user's id as a barcode.
class PrintCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitPictoraParameters();
        port = sim.start();
        StoreConnection("admin");
        TdmDDBB ddbb;
        ddbb.connectar(Db());
        TTextSettings style;
        style.FontFamily = "Liberation Sans";
        style.FontSize = 12;
        ASSERT_TRUE(ddbb.CardInsert(Template));
        ASSERT_TRUE(
            ddbb.CardFieldsInsert(Template, "front", "<barcode>", "{user_id}", {20, 120, 300, 120}, style));
        ASSERT_TRUE(ddbb.CardFieldsInsert(Template, "front", "name", "", {20, 20, 300, 40}, style));
        ASSERT_TRUE(ddbb.CardFieldsInsert(Template, "back", "<free>", "Return to reception",
                                          {20, 20, 300, 40}, style));
    }

    QString Db() const { return dir.filePath("cards.db"); }
    QString Out(const QString &name) const { return dir.filePath("out/" + name); }

    void StoreConnection(const QString &password, int serverPort = 0)
    {
        TConnectionSettings connection;
        connection.Https = false;
        connection.IP = "127.0.0.1";
        connection.Port = QString::number(serverPort ? serverPort : port);
        connection.TAPort = "1";
        connection.UserId = "admin";
        connection.Password = password;
        TAPIRegistry reg(SettingsFolder, true);
        connection.Save(reg);
        reg.WriteString(Setting::DatabasePath.Name, Db());
    }

    TRun Print(const QStringList &arguments)
    {
        QDir().mkpath(Out(QString()));
        QProcess program;
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(PICTORA_PROGRAM, arguments);
        EXPECT_TRUE(program.waitForFinished(60000)) << "pictora print did not end";
        TRun run{program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                 QString::fromUtf8(program.readAllStandardError())};
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << "standard output is the script's own";
        return run;
    }

    // user id:outcome of each card log row, oldest first.
    QStringList Logged()
    {
        TdmDDBB ddbb;
        ddbb.connectar(Db());
        QStringList rows;
        const QList<TCardLogEntry> entries = TCardLog(ddbb).Read();
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
            rows << entry->user_id + ":" + entry->outcome + ":" + entry->template_name;
        return rows;
    }

    bs2sim::Simulator sim{{30}};
    int port = 0;
    QTemporaryDir dir;
};
