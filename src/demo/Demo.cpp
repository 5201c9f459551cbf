#include "demo/Demo.h"

#include "Bs2Simulator.h"
#include "Loopback.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "config/ConnectionSettings.h"
#include "encoder/AssignCard_RDW125.h"

#include <QDir>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

const char *const DemoLogin = "demo-admin";

// A fresh password at every start: the demo server lives only as long as the program.
QString RandomPassword()
{
    static const QString chars = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 8; ++i)
        password += chars.at(int(QRandomGenerator::system()->bounded(chars.size())));
    return password;
}

} // namespace

TDemo::TDemo() : FProfileFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/demo")
{
    if (!QDir().mkpath(FProfileFolder))
        throw Exception("The demo cannot create its settings folder \"" +
                        QDir::toNativeSeparators(FProfileFolder) +
                        "\". Check that your user may write there.");
    // Everything from here on reads and writes the demo profile, never the operator's settings.
    qputenv("PICTORA_CONFIG_HOME", QDir::toNativeSeparators(FProfileFolder).toLocal8Bit());

    FPassword = RandomPassword();
    bs2sim::Options options;
    options.users = SampleUsers;
    options.adminLogin = DemoLogin;
    options.adminPassword = FPassword.toStdString();
    FSimulator = std::make_unique<bs2sim::Simulator>(options);
    const int port = FSimulator->start();
    WriteConnectionSettings(DemoLogin, FPassword, port);
    // Whatever port the command line names, the dialog talks to the simulated reader.
    TFAssignCard_RDW125::SetSerialOpener(
        [this](const TRDW125SerialSettings &) { return std::make_unique<rdw125sim::InProcessLink>(FCard); });
}

TDemo::~TDemo()
{
    TFAssignCard_RDW125::SetSerialOpener(nullptr);
}

void TDemo::ShowPasswordOn(QWidget &window) const
{
    if (auto *edit = window.findChild<QLineEdit *>("E_bs2_password")) {
        edit->setPlaceholderText("demo: " + FPassword);
        edit->setToolTip("The demo server's password, made anew at each start: " + FPassword);
    }
}

void TDemo::WriteConnectionSettings(const QString &login, const QString &password, int port)
{
    TConnectionSettings connection;
    connection.Https = false;
    connection.IP = "127.0.0.1";
    connection.Port = QString::number(port);
    connection.TAPort = TConnectionSettings::DefaultTAPort(false);
    connection.UserId = login;
    connection.Password = password;
    TAPIRegistry reg(SettingsFolder, true);
    connection.Save(reg);
    reg.WriteString(Setting::DatabasePath.Name,
                    QDir::toNativeSeparators(FProfileFolder + "/Pictora_BBDD.db"));
}
