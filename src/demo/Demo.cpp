#include "demo/Demo.h"

#include "Bs2Simulator.h"
#include "Loopback.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/PlainText.h"
#include "config/ConnectionSettings.h"
#include "template_store/DDBB.h"

#include <QDir>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

const char *const DemoLogin = "demo-admin";
const char *const DemoTemplate = "demo-badge";
const QString Front = QStringLiteral("front");
const QString Back = QStringLiteral("back");

// A fresh password at every start: the demo server lives only as long as the program.
QString RandomPassword()
{
    static const QString chars = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 8; ++i)
        password += chars.at(int(QRandomGenerator::system()->bounded(chars.size())));
    return password;
}

// A template of the demo's own, shown first: the user's id as a barcode, id and name as a QR code
// and a name that shrinks into its frame; on the back a return note, so the card prints on two
// sides. The seed templates stay as every operator's file has them.
void CreateDemoTemplate(const QString &databasePath)
{
    TdmDDBB ddbb;
    ddbb.connectar(databasePath);
    if (ddbb.CardsRead().contains(DemoTemplate))
        return;
    const TCardSide seed = ddbb.CardSideRead("template-1", Front);
    const struct
    {
        const QString &side;
        const char *camp, *text;
        QRectF rec;
        int size;
        bool shrink;
    } fields[] = {
        {Front, "name", "", {20, 80, 280, 44}, 30, true},
        {Front, "user_group", "", {20, 128, 280, 26}, 16, false},
        {Front, "photo", "", {325, 15, 80, 105}, 12, false},
        {Front, "<barcode>", "{user_id}", {20, 168, 250, 60}, 12, false},
        {Front, "<qr>", "{user_id} {name}", {325, 138, 96, 96}, 12, false},
        {Back, "<free>", "Found this card? Please hand it in at reception.", {20, 100, 395, 60}, 16, true},
    };
    bool written = ddbb.CardInsert(DemoTemplate) &&
                   ddbb.CardSideUpdateStored(DemoTemplate, Front, seed.storedBackground, seed.orientation);
    for (const auto &field : fields) {
        TTextSettings style;
        style.FontFamily = "Arial";
        style.FontSize = field.size;
        style.FontColor = 0xFF1D3F7A;
        style.HorzAlign = TTextAlign::Leading;
        style.ShrinkToFit = field.shrink;
        written = written &&
                  ddbb.CardFieldsInsert(DemoTemplate, field.side, field.camp, field.text, field.rec, style);
    }
    if (!written)
        throw Exception("The demo cannot write its card template into \"" +
                        QDir::toNativeSeparators(databasePath) + "\". Check that your user may write there.");
    TAPIRegistry::SetString(SettingsFolder, Setting::LastCard.Name, DemoTemplate);
}

} // namespace

TDemo::TDemo() : FProfileFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/demo")
{
    if (!QDir().mkpath(FProfileFolder))
        throw Exception("The demo cannot create its settings folder \"" +
                        QDir::toNativeSeparators(FProfileFolder) +
                        "\". Check that your user may write there.");
    // Everything from here on reads and writes the demo profile, never the operator's settings.
    TAPIRegistry::UseProfile("demo", FProfileFolder);

    FPassword = RandomPassword();
    bs2sim::Options options;
    options.users = SampleUsers;
    options.adminLogin = DemoLogin;
    options.adminPassword = FPassword.toStdString();
    FSimulator = std::make_unique<bs2sim::Simulator>(options);
    const int port = FSimulator->start();
    WriteConnectionSettings(DemoLogin, FPassword, port);
    CreateDemoTemplate(DatabasePath());
}

TDemo::~TDemo() = default;

TRDW125SerialOpener TDemo::SerialOpener()
{
    return
        [this](const TRDW125SerialSettings &) { return std::make_unique<rdw125sim::InProcessLink>(FCard); };
}

void TDemo::ShowPasswordOn(QWidget &window) const
{
    if (auto *edit = window.findChild<QLineEdit *>("E_bs2_password")) {
        edit->setPlaceholderText("demo: " + FPassword);
        edit->setToolTip(
            PlainToolTip("The demo server's password, made anew at each start and stored: a login test "
                         "with this field left empty uses it. It is " +
                         FPassword));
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
    reg.WriteString(Setting::DatabasePath.Name, QDir::toNativeSeparators(DatabasePath()));
    // The demo needs no webcam: the camera dialog shows the program's own test camera.
    reg.WriteString(Setting::CameraSource.Name, Setting::CameraSourceSynthetic);
}

QString TDemo::DatabasePath() const
{
    return FProfileFolder + "/Pictora_BBDD.db";
}
