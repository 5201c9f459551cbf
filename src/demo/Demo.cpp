#include "demo/Demo.h"

#include "Bs2Simulator.h"
#include "config/Crypt.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

const char *const DemoLogin = "demo-admin";

// A fresh password at every start: the demo server lives only as long as the program.
QString RandomPassword()
{
    static const QString chars = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 16; ++i)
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

    const QString password = RandomPassword();
    bs2sim::Options options;
    options.users = SampleUsers;
    options.adminLogin = DemoLogin;
    options.adminPassword = password.toStdString();
    FSimulator = std::make_unique<bs2sim::Simulator>(options);
    const int port = FSimulator->start();
    WriteConnectionSettings(DemoLogin, password, port);
}

TDemo::~TDemo() = default;

void TDemo::WriteConnectionSettings(const QString &login, const QString &password, int port)
{
    TAPIRegistry reg(SettingsFolder, true);
    reg.WriteString("bs2-api-protocol", "http");
    reg.WriteString("bs2-api-ip", "127.0.0.1");
    reg.WriteString("bs2-api-port", QString::number(port));
    reg.WriteString("bs2-userid", login);
    reg.WriteString("bs2-password", TCrypt::EncodePWDEx(password, TCrypt::PasswordSecurityString(), 0, 5));
    reg.WriteString("ddbb_path_with_filename", QDir::toNativeSeparators(FProfileFolder + "/Pictora_BBDD.db"));
}
