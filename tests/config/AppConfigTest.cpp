// The configuration frame in a plain window, against the server simulator on loopback.
#include "config/AppConfig.h"
#include "base/APIRegistry.h"
#include "base/DiagnosticLog.h"
#include "base/Parameters.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "config/ConnectionSettings.h"
#include "config/Crypt.h"
#include "server_api/BS2_API.h"
#include "server_api/BS2_RESTTrust.h"

#include "Bs2Simulator.h"
#include "FreshProfile.h"
#include "MarkupProbe.h"
#include "QtPrinters.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The two header text colours the tests expect, Green for a passed login and Red for an
// unavailable server. QColor comparison is exact, so the label's palette must hold precisely these
// values.
const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0xFF, 0x00, 0x00);

// The main window as the frame sees it: the frame above a bottom panel that holds the access button.
struct HostWindow
{
    // Members are destroyed in reverse order, so the frame inside window goes before the client it
    // works with. Moving this member below window would turn that round.
    TDM_BS2API server{nullptr}; // the program's client, which outlives the window
    QWidget window;
    TFAppConfig *frame;
    QWidget *bottomPanel;
    QPushButton *accessButton;

    // Each widget has window as its parent, directly or through bottomPanel, so destroying window
    // frees them all. The frame is built and shown here but not initialised; a test that needs
    // settings loaded or a login tried calls start() or Inicialitzar() itself.
    HostWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        frame = new TFAppConfig(server, &window);
        bottomPanel = new QWidget(&window);
        accessButton = new QPushButton("design text", bottomPanel);
        layout->addWidget(frame);
        layout->addWidget(bottomPanel);
        window.show();
    }

    // Looks among the frame's descendants at any depth, so bottomPanel and accessButton, which lie
    // outside the frame, are not found this way. An unknown name records a failure that shows the
    // name and yields null, so callers that use the result at once depend on the object name
    // existing in the frame.
    template <typename T> T *control(const char *name) const
    {
        T *found = frame->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString header() const { return control<QLabel>("L_bs2_api_header")->text(); }
    QColor headerColor() const
    {
        return control<QLabel>("L_bs2_api_header")->palette().color(QPalette::WindowText);
    }
    QWidget *serverItem() const { return control<QWidget>("LBI_bs2_api"); }
};

// Fixture that pairs a fresh profile with an optional simulator. The usual order is startServer(),
// storeServerSettings() and then start() on a HostWindow: the settings take protocol and port from
// the running simulator, and start() reads them and tries the login. Tests of the page alone skip
// the first two and leave server null.
class AppConfigFrame : public FreshProfileTest
{
protected:
    // A fatal assertion in the base returns from the base function alone. The wrapper makes this
    // function return as well, so a step added below would not run on a half-prepared profile.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp()); }

    // On an ephemeral port, or on the given one (the same address after a restart).
    void startServer(bool https = false, const std::string &certificateHost = std::string(), int port = 0)
    {
        bs2sim::Options options;
        options.users = 5;
        options.https = https;
        options.adminPassword = adminPassword.toStdString();
        options.certificateHost = certificateHost;
        // The previous simulator is destroyed before the next one is built, so the two do not
        // overlap. Tests that start again on the same port depend on this.
        server.reset();
        server = std::make_unique<bs2sim::Simulator>(options);
        // serverPort follows the simulator just started. After a restart on a new port the stored
        // settings and the port edit still hold the old one until the test changes them.
        serverPort = QString::number(server->start(port));
    }

    // Hashes the first certificate in the simulator's file. value(0) gives a null certificate
    // instead of failing if the file holds none. The result is raw bytes: tests apply toHex() for
    // the stored form and FingerprintText() for the form shown to the operator.
    QByteArray certificateDigest() const
    {
        return QSslCertificate::fromPath(QString::fromStdString(server->certificateFile()))
            .value(0)
            .digest(QCryptographicHash::Sha256);
    }

    // Settings of an installation that reaches the simulator over HTTP.
    void storeServerSettings(const QString &password)
    {
        // Needs a started simulator, since server is dereferenced and serverPort is written. The
        // protocol follows that simulator, so the same helper serves the HTTPS tests too.
        // bs2-api-url is left out on purpose of the set: a test that finds it later knows that the
        // frame derived it.
        TAPIRegistry reg(SettingsFolder, true);
        reg.WriteString("bs2-api-protocol", server->https() ? "https" : "http");
        reg.WriteString("bs2-api-ip", "127.0.0.1");
        reg.WriteString("bs2-api-port", serverPort);
        reg.WriteString("bs2-userid", "admin");
        // Scrambled with the profile's own security string, the same one the tests decode with. A
        // plain text here would not be what a saved login leaves behind.
        reg.WriteString("bs2-password",
                        TCrypt::EncodePWDEx(password, TCrypt::PasswordSecurityString(), 0, 5));
    }

    // Runs the start-up with the server section on and returns whether the login passed. 798 by
    // 535 is the window size used when no geometry is stored. A settings store that cannot be used
    // surfaces as TStartupAborted instead of a false result.
    bool start(HostWindow &host)
    {
        return host.frame->Inicialitzar(&host.window, true, host.accessButton, 798, 535);
    }

    // Opens the store anew at each call, so it sees what the frame has written and not what its
    // edits show.
    static QString stored(const QString &name) { return TAPIRegistry::GetString(SettingsFolder, name); }
    static bool exists(const QString &name) { return TAPIRegistry(SettingsFolder, true).ValueExists(name); }

    // The whole picture of a passed login, in non-fatal checks so that one run shows every
    // mismatch. isHidden() tells whether the widget itself was hidden, whatever the state of its
    // parents. The error label must be empty, so a login that passes with a remark cannot use this
    // helper.
    void expectPassed(const HostWindow &host)
    {
        EXPECT_TRUE(host.frame->LoginPassed());
        EXPECT_EQ(host.header(), "BIOSTAR2 API COMMUNICATION");
        EXPECT_EQ(host.headerColor(), Green);
        EXPECT_FALSE(host.bottomPanel->isHidden());
        EXPECT_TRUE(host.accessButton->isEnabled());
        EXPECT_TRUE(host.control<QLabel>("L_bs2_api_error")->text().isEmpty());
    }

    void expectUnavailable(const HostWindow &host)
    {
        EXPECT_FALSE(host.frame->LoginPassed());
        EXPECT_EQ(host.header(), "BIOSTAR2 API COMMUNICATION - UNAVAILABLE");
        EXPECT_EQ(host.headerColor(), Red);
        EXPECT_TRUE(host.bottomPanel->isHidden());
        EXPECT_FALSE(host.accessButton->isEnabled());
        // The operator is told why, without a message box.
        EXPECT_FALSE(host.control<QLabel>("L_bs2_api_error")->text().isEmpty());
        EXPECT_FALSE(host.control<QLabel>("L_bs2_api_header")->toolTip().isEmpty());
        // The last message stays recorded until it is reset. A test in which a question was asked
        // during the failed login has to call TMsg::reset() before it uses this helper.
        EXPECT_TRUE(TMsg::lastMessage().isEmpty());
    }

    // Null until startServer(). As a fixture member it outlives the HostWindow that a test body
    // creates, so the client is gone before its server.
    std::unique_ptr<bs2sim::Simulator> server;
    QString adminPassword = "admin"; // of the next startServer
    QString serverPort;
};

TEST_F(AppConfigFrame, FirstStartWithEmptySettings)
{
    HostWindow host;
    // There is neither a user id nor a server address in the store, so the start-up login cannot
    // pass. The controls below show the defaults that remain.
    EXPECT_FALSE(start(host));

    EXPECT_EQ(host.window.windowTitle(), "Pictora - Biostar2 (V.1.2.2)");
    EXPECT_EQ(host.accessButton->text(), ">> Application >>");
    EXPECT_TRUE(host.control<QRadioButton>("RB_https")->isChecked());
    EXPECT_FALSE(host.control<QRadioButton>("RB_http")->isChecked());
    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_ip")->text(), IPLocal());
    // The default port goes with the protocol: 443 under the preselected HTTPS, while the legacy
    // address test gets 80 under HTTP.
    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_port")->text(), "443");
    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_ta_port")->text(), "3002");
    EXPECT_TRUE(host.control<QLineEdit>("E_bs2_userid")->text().isEmpty());
    // The edit carries its default of 3002 although it is hidden, together with its label and the
    // slash before it.
    EXPECT_TRUE(host.control<QLineEdit>("E_bs2_api_ta_port")->isHidden());
    EXPECT_TRUE(host.control<QLabel>("L_bs2_api_ta_port")->isHidden());
    EXPECT_TRUE(host.control<QLabel>("L_bs2_api_port_slash")->isHidden());
    EXPECT_FALSE(host.serverItem()->isHidden());
    EXPECT_EQ(host.window.size(), QSize(798, 535));
    expectUnavailable(host);
    // A failed login writes nothing.
    EXPECT_FALSE(exists("bs2-api-ip"));
    EXPECT_FALSE(exists("bs2-password"));
}

TEST_F(AppConfigFrame, PassingStartUpLoginSavesSettingsAndEmptiesThePassword)
{
    startServer();
    storeServerSettings("admin");
    HostWindow host;
    EXPECT_TRUE(start(host));
    expectPassed(host);
    EXPECT_TRUE(host.control<QLineEdit>("E_bs2_password")->text().isEmpty());
    ASSERT_TRUE(host.server.HasSession());

    EXPECT_EQ(stored("bs2-api-protocol"), "http");
    // storeServerSettings() wrote only protocol, address and port, so both URLs are the frame's
    // own work. The second one uses port 3000 under HTTP, where the first start shows 3002 under
    // HTTPS.
    EXPECT_EQ(stored("bs2-api-url"), "http://127.0.0.1:" + serverPort + "/api/");
    EXPECT_EQ(stored("bs2-api-ta-url"), "http://127.0.0.1:3000/tna/");
    const QString scrambled = stored("bs2-password");
    // The scrambled text is checked to differ from the password and to decode back to it. Its
    // exact form is left open, so the test does not tie down the scrambling itself.
    EXPECT_NE(scrambled, "admin");
    EXPECT_EQ(TCrypt::DecodePWDEx(scrambled, TCrypt::PasswordSecurityString()), "admin");

    // The session serves later calls through the program's client.
    TResponse response;
    TUsers users;
    // The frame logged in through host.server, so this call needs no login of its own. Five users
    // come back because startServer() sets options.users to 5.
    host.server.getUsersList(response, users, 1, QString());
    EXPECT_EQ(users.user.size(), 5u);

    // Again without typing the password: the stored one is used, and stays stored.
    host.control<QPushButton>("btn_try_api_login")->click();
    expectPassed(host);
    EXPECT_EQ(TCrypt::DecodePWDEx(stored("bs2-password"), TCrypt::PasswordSecurityString()), "admin");
}

// The field stays empty after the start; a test after changing only the port logs in with the stored
// password, as the field's prompt says; a typed password that is refused does not replace it.
TEST_F(AppConfigFrame, AnEmptyPasswordFieldKeepsTheStoredPassword)
{
    startServer();
    storeServerSettings("admin");
    HostWindow host;
    EXPECT_TRUE(start(host));
    // Kept in a variable because the edit is read, filled and cleared several times below. The
    // prompt is the operator's one sign that an empty edit still stands for a password.
    auto *password = host.control<QLineEdit>("E_bs2_password");
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(password->placeholderText(), "<Stored: leave empty>");

    startServer(); // the same server on another port
    host.control<QLineEdit>("E_bs2_api_port")->setText(serverPort);
    host.control<QPushButton>("btn_try_api_login")->click();
    expectPassed(host);
    // The second simulator begins with an empty request list, so its front entry is the login just
    // made. Guarding against an empty list keeps front() valid.
    ASSERT_FALSE(server->requests().empty());
    // Looks at what went over the wire: the body must hold the decoded password, neither an empty
    // one nor the scrambled text from the store.
    EXPECT_NE(server->requests().front().body.find(R"("password":"admin")"), std::string::npos)
        << server->requests().front().body;
    EXPECT_EQ(stored("bs2-api-port"), serverPort);

    // First a typed password that the server refuses, then an empty edit again. The last login can
    // pass only if the refused text was not written over the stored password.
    password->setText("wrong");
    host.control<QPushButton>("btn_try_api_login")->click();
    expectUnavailable(host);
    password->clear(); // a refused password does not replace the stored one
    host.control<QPushButton>("btn_try_api_login")->click();
    expectPassed(host);
}

TEST_F(AppConfigFrame, FailingThenPassingLoginShowsTheDatabaseItem)
{
    startServer();
    storeServerSettings("wrong");
    HostWindow host;
    EXPECT_FALSE(start(host));
    expectUnavailable(host);

    QTemporaryDir data;
    const QString path = QDir::toNativeSeparators(data.filePath("Pictora_BBDD.db"));
    // Added while the page is locked after the failed login, so the item must start out hidden and
    // appear when a login passes.
    host.frame->API_OpenDialogField("ddbb_path_with_filename", "DD.BB. Path+Name", path, OD_Directory_File);
    QWidget *item = host.control<QWidget>("LBI_ddbb_path_with_filename");
    EXPECT_TRUE(item->isHidden());
    // An unnamed findChild() returns the item's first label, its caption. The item shows the
    // caption in capitals: "DD.BB. Path+Name" becomes "DD.BB. PATH+NAME".
    EXPECT_EQ(item->findChild<QLabel *>()->text(), "DD.BB. PATH+NAME");

    host.control<QLineEdit>("E_bs2_password")->setText("admin");
    host.control<QPushButton>("btn_try_api_login")->click();
    expectPassed(host);
    // Nobody asks for the item again; the passing login itself has to reveal what was added before
    // it.
    EXPECT_FALSE(item->isHidden());

    // Back to the page from the application: the session stays but the page locks again.
    host.frame->VisualitzarSettings(true, false);
    EXPECT_TRUE(host.bottomPanel->isHidden());
    EXPECT_TRUE(item->isHidden());
    EXPECT_FALSE(host.serverItem()->isHidden());
    EXPECT_TRUE(host.server.HasSession());
}

// A login test that cannot reach the server: the session of the login before is dropped first, and
// no later request carries it, to this server or another.
TEST_F(AppConfigFrame, ALoginTestThatFailsLeavesNoSessionOfTheOneBefore)
{
    startServer();
    storeServerSettings("admin");
    HostWindow host;
    ASSERT_TRUE(start(host));
    ASSERT_TRUE(host.server.HasSession());
    // The restarted simulator takes the same port, so the address the client holds stays valid and
    // a session it had kept would be sent there.
    const int port = serverPort.toInt();
    server->stop();
    host.control<QPushButton>("btn_try_api_login")->click();
    expectUnavailable(host);
    EXPECT_FALSE(host.server.HasSession());

    startServer(false, std::string(), port);
    TResponse response;
    TUsers users;
    // Both outcomes are accepted, an exception or a normal return. What counts is the request that
    // the simulator recorded.
    try {
        host.server.getUsersList(response, users, 1, QString());
    } catch (const Exception &) {
        // refused: the client holds no session here
    }
    const std::vector<bs2sim::RecordedRequest> requests = server->requests();
    ASSERT_FALSE(requests.empty());
    const auto &headers = requests.back().headers;
    const auto session = headers.find("bs-session-id");
    // A missing header and an empty one both mean that no session was sent. The message may read
    // session->second because it is evaluated on failure alone, and then the iterator is not
    // end().
    EXPECT_TRUE(session == headers.end() || session->second.empty()) << session->second;
}

TEST_F(AppConfigFrame, EnterInThePasswordEditRunsTheLoginTest)
{
    startServer();
    storeServerSettings("wrong");
    HostWindow host;
    EXPECT_FALSE(start(host));
    QLineEdit *password = host.control<QLineEdit>("E_bs2_password");
    // The keys add to whatever the edit holds, so the login passes only if the failed start left
    // the edit empty. Return is handled before keyClick() comes back, which is why the result can
    // be checked right after it.
    QTest::keyClicks(password, "admin");
    QTest::keyClick(password, Qt::Key_Return);
    expectPassed(host);
}

TEST_F(AppConfigFrame, WithoutServerSectionTheApplicationIsOpen)
{
    HostWindow host;
    // With the server section off no simulator is needed: the start-up reports success without a
    // login, opens the application and writes no connection settings.
    EXPECT_TRUE(host.frame->Inicialitzar(&host.window, false, host.accessButton, 798, 535));
    EXPECT_TRUE(host.frame->LoginPassed());
    EXPECT_TRUE(host.serverItem()->isHidden());
    EXPECT_TRUE(host.accessButton->isEnabled());
    EXPECT_FALSE(exists("bs2-api-protocol"));

    host.frame->API_OpenDialogField("export_folder", "Exports", settings.filePath("exports"), OD_Directory);
    QWidget *item = host.control<QWidget>("LBI_export_folder");
    // Across the calls in these tests, the first argument decides whether the server item shows
    // and the second whether the path items do. The bottom panel stays open here with (false,
    // false), while (true, false) hides it after a server login.
    host.frame->VisualitzarSettings(false, false);
    EXPECT_FALSE(host.bottomPanel->isHidden());
    EXPECT_TRUE(item->isHidden());
    host.frame->VisualitzarSettings(false, true);
    EXPECT_FALSE(item->isHidden());
    EXPECT_TRUE(host.serverItem()->isHidden());
}

TEST_F(AppConfigFrame, PasswordButtonShowsAndHidesThePassword)
{
    HostWindow host;
    // No start() is needed, since the button and the masked edit are ready once the frame is
    // constructed.
    QLineEdit *password = host.control<QLineEdit>("E_bs2_password");
    auto *button = host.control<QToolButton>("Btn_bs2_password");
    // The button sits inside the edit as its child, not beside it in the layout.
    EXPECT_EQ(button->parentWidget(), password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    button->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    button->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(AppConfigFrame, TabGoesThroughProtocolAddressPortUserPasswordLogin)
{
    HostWindow host;
    const QStringList expected = {"RB_http",      "RB_https",       "E_bs2_api_ip",     "E_bs2_api_port",
                                  "E_bs2_userid", "E_bs2_password", "btn_try_api_login"};
    QStringList chain;
    QWidget *widget = host.control<QWidget>("RB_http");
    // Walks Qt's focus chain and keeps the widgets that take Tab and are not hidden. The chain is
    // a ring, so a missing control leads to another round and a differing list, not to an endless
    // loop, as long as some widget qualifies. Collecting stops at seven names, so what follows the
    // login button is not checked.
    while (chain.size() < expected.size()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&host.window))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);
}

struct LegacyFrameCase
{
    const char *urlFormat; // %1: the simulator's port
    // True where the old URL names a port, which the start-up then stores under its own key. False
    // where it names none, so the key stays absent and the edit shows the protocol's default.
    bool portWritten;
};

class LegacyUrlStart : public AppConfigFrame, public ::testing::WithParamInterface<LegacyFrameCase>
{
};

TEST_P(LegacyUrlStart, MigratesTheAddressIntoTheEdit)
{
    startServer();
    const LegacyFrameCase c = GetParam();
    TAPIRegistry::SetString(SettingsFolder, "bs2-api-protocol", "http");
    // replace() leaves a format without %1 as it is, where arg() would warn about the missing
    // marker. The second case has none.
    TAPIRegistry::SetString(SettingsFolder, "bs2-api-url", QString(c.urlFormat).replace("%1", serverPort));
    HostWindow host;
    EXPECT_FALSE(start(host)); // no credentials yet

    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_ip")->text(), "127.0.0.1");
    // The port key is written during the start-up although the login fails, whereas the address
    // appears in the edit alone and waits for a passing login.
    EXPECT_EQ(exists("bs2-api-port"), c.portWritten);
    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_port")->text(), c.portWritten ? serverPort : "80");
    EXPECT_FALSE(exists("bs2-api-ip"));

    if (c.portWritten) {
        // The migrated address reaches the server; only now is it stored.
        host.control<QLineEdit>("E_bs2_userid")->setText("admin");
        host.control<QLineEdit>("E_bs2_password")->setText("admin");
        host.control<QPushButton>("btn_try_api_login")->click();
        expectPassed(host);
        EXPECT_EQ(stored("bs2-api-ip"), "127.0.0.1");
    }
}

INSTANTIATE_TEST_SUITE_P(Urls, LegacyUrlStart,
                         ::testing::Values(LegacyFrameCase{"http://127.0.0.1:%1/api/", true},
                                           LegacyFrameCase{"http://127.0.0.1/api/", false}));

TEST_F(AppConfigFrame, CapitalisedProtocolSelectsHttps)
{
    // The protocol is compared with its exact spelling. "HTTP" is not "http", so the frame falls
    // to HTTPS and to that protocol's port 443.
    TAPIRegistry::SetString(SettingsFolder, "bs2-api-protocol", "HTTP");
    HostWindow host;
    start(host);
    EXPECT_TRUE(host.control<QRadioButton>("RB_https")->isChecked());
    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_port")->text(), "443");
}

TEST_F(AppConfigFrame, GeometryIsRestoredKeptOnTheDesktopAndSavedAtClose)
{
    startServer();
    storeServerSettings("admin");
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    {
        // The block ends this writer before the frame opens the same store.
        TAPIRegistry reg(SettingsFolder, true);
        // With a width of 400 the window would reach 300 pixels past the right edge. On a desktop
        // 1920 wide starting at 0, Left is 1820 and the right side would be at 2220, so the frame
        // puts x at 0. Top fits and is kept.
        reg.WriteInteger("Left", desktop.x() + desktop.width() - 100); // partly off to the right
        reg.WriteInteger("Top", desktop.y() + 20);
        reg.WriteInteger("Width", 400);
        reg.WriteInteger("Height", 300);
    }
    HostWindow host;
    start(host);
    EXPECT_EQ(host.window.x(), 0);
    EXPECT_EQ(host.window.y(), desktop.y() + 20);
    EXPECT_EQ(host.window.size(), QSize(400, 300));

    host.frame->API_OpenDialogField("export_folder", "Exports", settings.filePath("exports"), OD_Directory);
    // Moved and resized after the restore, so the values read back at the end cannot be the ones
    // stored at the beginning.
    host.window.move(30, 40);
    host.window.resize(640, 480);
    ASSERT_TRUE(host.server.HasSession());
    // Closing does three things that are checked one by one below: it ends the session, removes
    // the path items and saves the window's geometry.
    host.frame->Tancar(&host.window, true);
    EXPECT_FALSE(host.server.HasSession());
    // Asked of the frame directly, because control() would record a failure for the null expected
    // here. No event loop runs in between, so the item must be gone by the time Tancar() returns.
    EXPECT_EQ(host.frame->findChild<QWidget *>("LBI_export_folder"), nullptr);
    TAPIRegistry reg(SettingsFolder, true);
    EXPECT_EQ(reg.ReadInteger("WindowState"), 0);
    EXPECT_EQ(reg.ReadInteger("Left"), 30);
    EXPECT_EQ(reg.ReadInteger("Top"), 40);
    EXPECT_EQ(reg.ReadInteger("Width"), 640);
    EXPECT_EQ(reg.ReadInteger("Height"), 480);
}

TEST_F(AppConfigFrame, FirstStartStoresTheDefaultPathAndCreatesItsFolder)
{
    HostWindow host;
    start(host);
    QTemporaryDir data;
    const QString folder = QDir::toNativeSeparators(data.filePath("Pictora"));
    const QString path = folder + QDir::separator() + "Pictora_BBDD.db";
    // Without this the check after the call would prove nothing, as the folder might have been
    // there before.
    ASSERT_FALSE(QDir(folder).exists());

    host.frame->API_OpenDialogField("ddbb_path_with_filename", "DD.BB. Path+Name", path, OD_Directory_File);
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(stored("ddbb_path_with_filename"), path);
    // The button carries the setting's name as its object name, while the item around it has the
    // same name with LBI_ in front.
    EXPECT_EQ(host.control<TPathButton>("ddbb_path_with_filename")->Text(), path);
}

TEST_F(AppConfigFrame, DefaultFolderThatCannotBeCreatedIsReported)
{
    HostWindow host;
    start(host);
    QTemporaryDir data;
    // Two levels are missing here, "no" and "such", where the test above lacks just one. A single
    // missing folder is created, a longer missing path is a failure.
    const QString path = QDir::toNativeSeparators(data.filePath("no/such/Pictora_BBDD.db"));
    // Written as try and catch because the message is inspected too. FAIL() returns from the test
    // and throws no Exception, so the handler below does not take it for the expected failure.
    try {
        host.frame->API_OpenDialogField("ddbb_path_with_filename", "DD.BB. Path+Name", path,
                                        OD_Directory_File);
        FAIL() << "no failure for a folder that cannot be created";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("could not be created")) << e.Message().toStdString();
    }
    // The default is not stored when its folder fails, so the next start does not find a path that
    // leads nowhere.
    EXPECT_FALSE(exists("ddbb_path_with_filename"));
}

struct FileDialogCase
{
    // Serves as the expected text of the button as well, since a stored path is shown unchanged.
    const char *storedPath;
    const char *folder, *fileName;
};

class PathFieldDialog : public AppConfigFrame, public ::testing::WithParamInterface<FileDialogCase>
{
};

TEST_P(PathFieldDialog, StartsAtTheStoredPathAndKeepsItOnCancel)
{
    const FileDialogCase c = GetParam();
    // Stored before the field is created, so it must win over the default passed below, whose
    // folder is not wanted and does not have to exist.
    TAPIRegistry::SetString(SettingsFolder, "ddbb_path_with_filename", c.storedPath);
    HostWindow host;
    start(host);
    host.frame->API_OpenDialogField("ddbb_path_with_filename", "DD.BB. Path+Name", "/unused/default.db",
                                    OD_Directory_File);
    auto *button = host.control<TPathButton>("ddbb_path_with_filename");
    EXPECT_EQ(button->Text(), c.storedPath);

    // Queues a cancelled dialog. The request is still recorded, which shows where the dialog would
    // have opened, and neither the button nor the store may change.
    TDialogs::setNextFileName(std::nullopt);
    button->click();
    EXPECT_EQ(TDialogs::lastRequest().Folder, c.folder);
    EXPECT_EQ(TDialogs::lastRequest().FileName, c.fileName);
    EXPECT_EQ(button->Text(), c.storedPath);
    EXPECT_EQ(stored("ddbb_path_with_filename"), c.storedPath);

    TDialogs::setNextFileName(QString("/srv/cards/chosen.db"));
    button->click();
    EXPECT_EQ(button->Text(), "/srv/cards/chosen.db");
    EXPECT_EQ(stored("ddbb_path_with_filename"), "/srv/cards/chosen.db");
}

// A bare name has no folder part, so the dialog gets an empty folder. The other two are split at
// their last separator, and the backslashes of the second count as separators on every platform
// the tests run on.
INSTANTIATE_TEST_SUITE_P(Paths, PathFieldDialog,
                         ::testing::Values(FileDialogCase{"Pictora_BBDD.db", "", "Pictora_BBDD.db"},
                                           FileDialogCase{"C:\\Users\\Public\\Documents\\Pictora_BBDD.db",
                                                          "C:\\Users\\Public\\Documents", "Pictora_BBDD.db"},
                                           FileDialogCase{"/home/op/Documents/Pictora_BBDD.db",
                                                          "/home/op/Documents", "Pictora_BBDD.db"}));

// TDialogs keeps its queue and last request in static state, so this test needs no window and no
// fixture. One queued answer serves one call, in the order in which they were set.
TEST(Dialogs, QueuedAnswersComeInOrderAndAnUnseenDialogIsCancelled)
{
    TDialogs::setNextFileName(QString("/a.db"));
    TDialogs::setNextFileName(std::nullopt);
    EXPECT_EQ(TDialogs::OpenFileName(nullptr, "Open", "/srv", "x.db", "All Files (*)"), QString("/a.db"));
    EXPECT_EQ(TDialogs::lastRequest().Folder, "/srv");
    EXPECT_EQ(TDialogs::lastRequest().FileName, "x.db");
    EXPECT_EQ(TDialogs::OpenFileName(nullptr, "Open", "/srv", "x.db", "All Files (*)"), std::nullopt);
    // Nothing queued in the unattended mode of the tests: cancelled instead of waiting for nobody.
    EXPECT_EQ(TDialogs::OpenFileName(nullptr, "Open", "/srv", "x.db", "All Files (*)"), std::nullopt);
    // A folder request behaves the same way with nothing queued, and it is recorded as the last
    // request although it was cancelled.
    EXPECT_EQ(TDialogs::ExistingDirectory(nullptr, "Select Directory", "/srv"), std::nullopt);
    EXPECT_EQ(TDialogs::lastRequest().Caption, "Select Directory");
}

// The real dialog: the path button takes a file that does not exist yet, and an existing one without
// asking whether to replace it (the file is opened, not replaced).
TEST_F(AppConfigFrame, PathButtonTakesANewOrAnExistingFile)
{
    QTemporaryDir data;
    QFile existing(data.filePath("existing.db"));
    // The file has to exist before the dialog picks it, as a replace question could arise for an
    // existing file alone.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    HostWindow host;
    start(host);
    host.frame->API_OpenDialogField("ddbb_path_with_filename", "DD.BB. Path+Name",
                                    QDir::toNativeSeparators(data.filePath("Pictora_BBDD.db")),
                                    OD_Directory_File);
    auto *button = host.control<TPathButton>("ddbb_path_with_filename");
    // From here the button opens a real QFileDialog instead of taking a queued answer.
    TDialogs::setUnattended(false);
    for (const char *name : {"new.db", "existing.db"}) {
        const QString chosen = QDir::toNativeSeparators(data.filePath(name));
        bool accepted = false;
        // Scheduled before the click because click() does not return while the modal dialog is
        // open. The timer fires inside the dialog's own event loop, and the captured locals are
        // still alive then.
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                dialog->selectFile(chosen);
                // accept() is protected in QFileDialog but public in QDialog. The cast makes the
                // call possible, and since the function is virtual the file dialog's own checks
                // still run.
                static_cast<QDialog *>(dialog)->accept();
                // Read after accept(), so it stays false if the dialog did not close with the
                // chosen file.
                accepted = dialog->result() == QDialog::Accepted;
            }
        });
        // A question or a "File not found" in between is closed after a bound, and so is the dialog.
        QTimer guard;
        // The timer repeats, so a nested message box goes at one timeout and the file dialog under
        // it at the next. A hanging dialog thus becomes a failed check instead of a blocked run.
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        guard.start(3000);
        button->click();
        EXPECT_TRUE(accepted) << name;
        EXPECT_EQ(button->Text(), chosen);
        EXPECT_EQ(stored("ddbb_path_with_filename"), chosen);
    }
    EXPECT_FALSE(QFile::exists(data.filePath("new.db"))) << "choosing a file creates nothing yet";
}

TEST_F(AppConfigFrame, FolderFieldStoresTheChosenFolder)
{
    QTemporaryDir data;
    const QString folder = QDir::toNativeSeparators(data.filePath("exports"));
    HostWindow host;
    start(host);
    host.frame->API_OpenDialogField("export_folder", "Exports", folder, OD_Directory);
    // For OD_Directory the default path itself is created as a folder. For OD_Directory_File it is
    // the folder around the file.
    EXPECT_TRUE(QDir(folder).exists());
    auto *button = host.control<TPathButton>("export_folder");

    TDialogs::setNextDirectory(QString("/srv/exports"));
    button->click();
    EXPECT_EQ(TDialogs::lastRequest().Caption, "Select Directory");
    // The dialog opens at the field's current value. The folder picked afterwards is stored as
    // given, although the test does not create it.
    EXPECT_EQ(TDialogs::lastRequest().Folder, folder);
    EXPECT_EQ(button->Text(), "/srv/exports");
    EXPECT_EQ(stored("export_folder"), "/srv/exports");
}

TEST_F(AppConfigFrame, BrokenSettingsStoreStopsTheStartUp)
{
    // A plain file where the settings folder's parent should be: the store cannot be created.
    QFile blocker(settings.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Set before the frame opens the store. A plain file in the path stops the creation of a
    // folder below it even for a privileged user, whom permission bits would not hold back.
    qputenv("PICTORA_CONFIG_HOME", blocker.fileName().toUtf8());

    HostWindow host;
    EXPECT_THROW(start(host), TStartupAborted);
    const QString shown = TMsg::lastMessage();
    EXPECT_TRUE(shown.startsWith("\"Pictora - Biostar2\" must be executed as Administrator !\n\n"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("Error opening \\SYSTEM\\CurrentControlSet\\Services\\BS2_Pictora"))
        << shown.toStdString();
}

// What stops a start-up that is no matter of rights says what to mend, not "Administrator".
struct BrokenSettingCase
{
    // Becomes the suffix of the test's name, so it must be made of letters, digits or underscores
    // and be unique in the list.
    const char *what;
    // Runs inside the test body, after SetUp(), so it damages the fresh profile and not whatever
    // was in place when the list was built. It returns void, which the ASSERT macros require.
    std::function<void()> breakIt;
    const char *says;
};

void PrintTo(const BrokenSettingCase &c, std::ostream *os)
{
    *os << c.what;
}

class BrokenSettingStart : public AppConfigFrame, public ::testing::WithParamInterface<BrokenSettingCase>
{
};

// Both causes share the opening sentence and differ in the detail after it. The first step must
// come before start(), which reads the settings once they are broken.
TEST_P(BrokenSettingStart, NamesWhatToMend)
{
    GetParam().breakIt();
    HostWindow host;
    EXPECT_THROW(start(host), TStartupAborted);
    const QString shown = TMsg::lastMessage();
    EXPECT_TRUE(shown.startsWith("\"Pictora - Biostar2\" cannot start: its settings need attention.\n\n"))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains("Administrator")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(GetParam().says)) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, BrokenSettingStart,
    ::testing::Values(BrokenSettingCase{"InvalidPasswordKey",
                                        [] {
                                            // A key of the wrong form next to a stored password
                                            // that depends on it. The message has to name the
                                            // setting, so that the operator knows which value to
                                            // mend.
                                            TAPIRegistry reg(SettingsFolder, true);
                                            reg.WriteString(TCrypt::PasswordSecurityStringKey(), "short-key");
                                            reg.WriteString("bs2-password", "Kp4x");
                                        },
                                        "\"password-security-string\""},
                      BrokenSettingCase{"DamagedSettingsFile",
                                        [] {
                                            // Nothing has been saved in this profile yet, so the
                                            // folder may not exist and opening the file for
                                            // writing would fail without it.
                                            QDir().mkpath(TAPIRegistry::FolderLocation(SettingsFolder));
                                            QFile file(TAPIRegistry::FolderLocation(SettingsFolder) +
                                                       "/settings.json");
                                            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                            file.write("{ not json");
                                        },
                                        "Repair it or move it away"}),
    [](const ::testing::TestParamInfo<BrokenSettingCase> &info) { return std::string(info.param.what); });

TEST_F(AppConfigFrame, PasswordAbove255PassesIsStoredAndServesTheNextStart)
{
    // The first letter is U+0141 and the fourth U+017A, both above 255, while the second, U+00F3,
    // is not. The literal is split before the "d" because a hex escape takes in every hex digit
    // that follows, and "\xB3d" would be read as one number.
    const QString password = QString::fromUtf8("\xC5\x81\xC3\xB3"
                                               "d\xC5\xBA-2024"); // Łódź-2024
    // Set before startServer(), which copies it into the simulator's options.
    adminPassword = password;
    startServer();
    // The stored password is wrong on purpose: the first start fails, so the typed one must be
    // what the passing login saves.
    storeServerSettings("wrong");
    {
        HostWindow host;
        EXPECT_FALSE(start(host));
        host.control<QLineEdit>("E_bs2_userid")->setText("admin");
        host.control<QLineEdit>("E_bs2_password")->setText(password);
        host.control<QPushButton>("btn_try_api_login")->click();
        expectPassed(host);
    }
    EXPECT_FALSE(stored("bs2-password").contains("2024"));
    HostWindow next;
    // No typing this time. The login passes only if the letters above 255 came through storing and
    // decoding unchanged.
    EXPECT_TRUE(start(next));
    expectPassed(next);
}

// Puts a folder's permission bits back however the test ends.
class TPermissionsGuard
{
public:
    // The old bits are read in the initialiser list, before the body changes them. The other way
    // round, the changed bits would be the ones put back.
    TPermissionsGuard(const QString &path, QFile::Permissions changed)
        : FPath(path), FOld(QFile::permissions(path))
    {
        QFile::setPermissions(path, changed);
    }
    // Runs on the early return of a failed ASSERT as well, so the folder is writable again when
    // the profile is cleaned up.
    ~TPermissionsGuard() { QFile::setPermissions(FPath, FOld); }

private:
    QString FPath;
    QFile::Permissions FOld;
};

TEST_F(AppConfigFrame, ReadOnlySettingsFolderStillLetsAGoodLoginIn)
{
    startServer();
    storeServerSettings("admin");
    const QString folder = TAPIRegistry::FolderLocation(SettingsFolder);
    const QString file = folder + "/settings.json";
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Taken before the folder is locked and compared at the end, to show that the failed save left
    // the file byte for byte as it was.
    const QByteArray contents = before.readAll();
    TPermissionsGuard readOnly(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    HostWindow host;
    EXPECT_TRUE(start(host));
    // Checked piece by piece because expectPassed() demands an empty error label, and here that
    // label carries the remark about the unsaved settings.
    EXPECT_TRUE(host.frame->LoginPassed());
    EXPECT_EQ(host.header(), "BIOSTAR2 API COMMUNICATION");
    EXPECT_TRUE(host.accessButton->isEnabled());
    EXPECT_FALSE(host.bottomPanel->isHidden());
    const QString remark = host.control<QLabel>("L_bs2_api_error")->text();
    EXPECT_TRUE(remark.startsWith("Login passed; the settings could not be saved: ")) << remark.toStdString();
    EXPECT_TRUE(remark.contains(file)) << remark.toStdString();
    EXPECT_TRUE(remark.contains("is read-only")) << remark.toStdString();
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), contents);
}

// Anything answering on a plain-HTTP address can send markup; it is quoted as the text it is.
TEST_F(AppConfigFrame, AnAnswerThatLooksLikeMarkupIsQuotedAsPlainText)
{
    const TMarkupProbe probe;
    startServer();
    storeServerSettings("admin");
    // The status is 200, so it is the content of the answer that makes the login fail and brings
    // the foreign text onto the page.
    server->setAnswer("POST", "/api/login", 200, probe.Text().toStdString());
    HostWindow host;
    EXPECT_FALSE(start(host));
    const auto *error = host.control<QLabel>("L_bs2_api_error");
    ASSERT_TRUE(error->text().contains(probe.Text())) << error->text().toStdString();
    // Label and tooltips are tested apart, because Qt guesses for each whether a text is rich
    // text. Quoting it correctly in one place says nothing about the other.
    EXPECT_FALSE(TMarkupProbe::ReadAsMarkup(*error));
    EXPECT_TRUE(TMarkupProbe::ShownToolTip(error->toolTip()).contains(probe.Text()));
    EXPECT_TRUE(TMarkupProbe::ShownToolTip(host.control<QLabel>("L_bs2_api_header")->toolTip())
                    .contains(probe.Text()));
}

// The diagnostic log tells what was asked of the server and how it went, and the page says where it
// is; a login, a refused one and the users it unlocks leave no password, session id, body or photo.
TEST_F(AppConfigFrame, TheDiagnosticLogKeepsTheRequestsAndNoSecret)
{
    // Both passwords are unusual texts, so finding one in the log cannot be chance. A word such as
    // "admin" could stand there for other reasons.
    adminPassword = "Pw-9f3k-Secret";
    startServer();
    storeServerSettings("Wrong-2hd8-Pass");
    HostWindow host;
    EXPECT_FALSE(start(host));
    host.control<QLineEdit>("E_bs2_password")->setText(adminPassword);
    host.control<QPushButton>("btn_try_api_login")->click();
    expectPassed(host);
    TResponse response;
    TUsers users;
    host.server.getUsersList(response, users, 1, QString());
    ASSERT_GE(users.user.size(), 2u);
    // The second user of the list, hence the check for at least two above.
    const QString id = users.user[1]->UserId();
    QImage picture(60, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Gives the user a real picture, so that the following getUser() brings a photo over the wire
    // that the log could have caught.
    host.server.putUser(response, id, "photo", QString::fromLatin1(png.toBase64()));
    TUser user;
    host.server.getUser(response, user, id);
    // An empty text is contained in every string, so an empty photo or session would make the
    // search below fail for the wrong reason.
    ASSERT_FALSE(user.Photo().isEmpty());
    const std::string session = server->requests().back().headers.at("bs-session-id");
    ASSERT_FALSE(session.empty());

    QFile file(TDiagnosticLog::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << TDiagnosticLog::FilePath().toStdString();
    const QString log = QString::fromUtf8(file.readAll());
    // The refused login of the start-up leaves the 401 and the one after typing leaves the 200, so
    // failures are logged as well as successes.
    EXPECT_TRUE(log.contains(" V.1.2.2 request POST /api/login 401 (")) << log.toStdString();
    EXPECT_TRUE(log.contains(" V.1.2.2 request POST /api/login 200 (")) << log.toStdString();
    EXPECT_TRUE(log.contains(" V.1.2.2 request GET /api/users/" + id + " 200 (")) << log.toStdString();
    // "login_id" is a field name of the login body and stands for bodies in general. Forty
    // characters of the encoded photo are enough to recognise it.
    for (const QString &secret : {adminPassword, QString("Wrong-2hd8-Pass"), QString::fromStdString(session),
                                  QString("login_id"), user.Photo().left(40)})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    EXPECT_TRUE(host.control<QLabel>("L_diagnostic_log")
                    ->text()
                    .endsWith(QDir::toNativeSeparators(TDiagnosticLog::FilePath())));
}

TEST_F(AppConfigFrame, ServerDownIsUnavailable)
{
    startServer();
    storeServerSettings("admin");
    // Stopped after its port went into the settings, so the login goes to an address where nothing
    // listens any more.
    server->stop();
    HostWindow host;
    EXPECT_FALSE(start(host));
    expectUnavailable(host);
}

TEST_F(AppConfigFrame, SlowServerTimesOutWithoutFreezing)
{
    startServer();
    storeServerSettings("admin");
    // One second is far below the simulator's delay of 4000 and the bound of 3500 lies between
    // them, so the check passes only if the client gave up by itself. The limit of 7 plays no part
    // in the wait and is checked only to have reached the client.
    TAPIRegistry(SettingsFolder, true).WriteInteger("bs2-api-timeout", 1);
    TAPIRegistry(SettingsFolder, true).WriteInteger("bs2-api-request-limit", 7);
    server->addFault(bs2sim::Fault{bs2sim::FaultKind::Delay, 4000, "", -1});
    HostWindow host;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(start(host));
    EXPECT_LT(clock.elapsed(), 3500);
    expectUnavailable(host);
    EXPECT_EQ(host.server.TransferTimeout(), 1);
    EXPECT_EQ(host.server.RequestTimeLimit(), 7);
}

// A server that does not answer: the old reason goes at once, the page says the test runs, and the
// test's button, the one control that takes input meanwhile, cancels it.
TEST_F(AppConfigFrame, AWaitingLoginTestSaysSoAndItsButtonCancelsIt)
{
    startServer();
    storeServerSettings("wrong");
    HostWindow host;
    EXPECT_FALSE(start(host));
    auto *error = host.control<QLabel>("L_bs2_api_error");
    // The old reason has to be there first, or its disappearance during the next test would show
    // nothing.
    ASSERT_TRUE(error->text().contains("Invalid Login")) << error->text().toStdString();
    // Set after start(), which takes the timeout from the settings. The same 30 must appear in the
    // waiting text. It also exceeds the 5000 ms bound below, as does the simulator's delay, so a
    // quick end can come from the cancel alone.
    host.server.SetTransferTimeout(30);
    server->addFault(bs2sim::Fault{bs2sim::FaultKind::Delay, 10000, "login", 1});
    auto *button = host.control<QPushButton>("btn_try_api_login");
    QString shown, caption, header;
    bool passwordTakesInput = true;
    // Runs inside the event loop of the waiting login, since the click below does not return
    // before the test ends. The texts are copied here because they change again once the wait is
    // over.
    QTimer::singleShot(0, button, [&] {
        shown = error->text();
        caption = button->text();
        header = host.control<QLabel>("L_bs2_api_header")->toolTip();
        auto *password = host.control<QLineEdit>("E_bs2_password");
        // Types into the edit instead of asking for its enabled state, so it proves that input
        // really has no effect. The edit was empty before.
        QTest::keyClicks(password, "x");
        passwordTakesInput = !password->text().isEmpty();
        // A second click on the same button, which now means cancel and not another login.
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 5000) << "Cancel did not end the wait";
    EXPECT_EQ(shown,
              "Trying the login at http://127.0.0.1:" + serverPort +
                  "/api/ ... The server has 30 seconds to answer; \"Cancel the login test\" ends the wait.");
    EXPECT_EQ(caption, "Cancel the login test");
    EXPECT_TRUE(header.isEmpty()) << "the old reason stayed in the header's tooltip";
    EXPECT_FALSE(passwordTakesInput);
    expectUnavailable(host);
    EXPECT_TRUE(error->text().contains("cancelled")) << error->text().toStdString();
    EXPECT_EQ(button->text(), "Try Biostar2 local API Login ");
}

TEST_F(AppConfigFrame, HttpsLoginTrustsTheConfiguredAuthority)
{
    startServer(true);
    storeServerSettings("admin");
    // The simulator's certificate is self-signed, so its own file can serve as the authority that
    // the client checks it against.
    const QString caFile = QString::fromStdString(server->certificateFile());
    TAPIRegistry::SetString(SettingsFolder, "bs2-api-ca-file", caFile);
    HostWindow host;
    EXPECT_TRUE(start(host));
    expectPassed(host);
    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_ca_file")->text(), caFile);
    EXPECT_EQ(stored("bs2-api-protocol"), "https");
}

TEST_F(AppConfigFrame, HttpsCertificateChosenAfterAFailedLogin)
{
    startServer(true);
    storeServerSettings("admin");
    HostWindow host;
    // Queued before start(), because the question comes up during the start-up login.
    TMsg::setNextAnswer(QMessageBox::No); // its own certificate is offered, and declined
    EXPECT_FALSE(start(host));            // a self-signed server is not trusted by default
    EXPECT_TRUE(TMsg::lastMessage().contains("Trust this exact certificate"))
        << TMsg::lastMessage().toStdString();
    EXPECT_FALSE(exists("bs2-api-trusted-certificate"));
    // expectUnavailable() demands that no message was shown, so the question just checked has to
    // be cleared first.
    TMsg::reset();
    expectUnavailable(host);

    const QString caFile = QString::fromStdString(server->certificateFile());
    TDialogs::setNextFileName(caFile);
    // Picking the file fills the edit; the login after it uses the new authority, and no question
    // about the certificate is needed.
    host.control<QToolButton>("Btn_bs2_api_ca_file")->click();
    EXPECT_EQ(host.control<QLineEdit>("E_bs2_api_ca_file")->text(), caFile);
    host.control<QLineEdit>("E_bs2_password")->setText("admin");
    host.control<QPushButton>("btn_try_api_login")->click();
    expectPassed(host);
    EXPECT_EQ(stored("bs2-api-ca-file"), caFile);
}

TEST_F(AppConfigFrame, ServersOwnCertificateForAnotherHostIsTrustedWhenTheOperatorSaysSo)
{
    startServer(true, "bs2.example.com");
    storeServerSettings("admin");
    const QByteArray digest = certificateDigest();
    {
        HostWindow host;
        TMsg::setNextAnswer(QMessageBox::No);
        EXPECT_FALSE(start(host));
        EXPECT_FALSE(exists("bs2-api-trusted-certificate")) << "a No trusts nothing";
        EXPECT_TRUE(host.control<QLabel>("L_bs2_api_error")->text().contains("host name"));

        TMsg::setNextAnswer(QMessageBox::Yes);
        host.control<QLineEdit>("E_bs2_password")->setText("admin");
        host.control<QPushButton>("btn_try_api_login")->click();
        expectPassed(host);
        const QString question = TMsg::lastMessage();
        // The operator must see everything needed to decide. Subject and issuer are equal because
        // the certificate is self-signed. The bare literals are wrapped in QString because the
        // elements of a braced list in a range-for must share one type.
        for (const QString &part :
             {"Server: 127.0.0.1:" + serverPort, QString("host name"), QString("Subject: CN=bs2.example.com"),
              QString("Issuer: CN=bs2.example.com"), QString("Valid from "),
              "SHA-256 fingerprint: " + FingerprintText(digest),
              "Trust this exact certificate for 127.0.0.1:" + serverPort})
            EXPECT_TRUE(question.contains(part)) << part.toStdString() << "\n" << question.toStdString();
        // The stored form is host and port, a space and the SHA-256 digest in hex. The trust
        // therefore holds for one certificate at one address.
        EXPECT_EQ(stored("bs2-api-trusted-certificate"),
                  "127.0.0.1:" + serverPort + " " + QString::fromLatin1(digest.toHex()));
        auto *forget = host.control<QPushButton>("Btn_bs2_api_trusted_forget");
        EXPECT_FALSE(forget->isHidden());
        EXPECT_TRUE(forget->toolTip().contains(FingerprintText(digest)));
    }
    // The next start logs in without asking again.
    TMsg::reset();
    // A second window on the same profile stands for the next program start. It has just the
    // stored certificate to go by.
    HostWindow host;
    EXPECT_TRUE(start(host));
    expectPassed(host);
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << TMsg::lastMessage().toStdString();
}

TEST_F(AppConfigFrame, ChangedCertificateAfterTrustingIsRefusedUntilForgotten)
{
    startServer(true, "bs2.example.com");
    storeServerSettings("admin");
    // Writes the entry in the form that a Yes would have stored, so the first start passes without
    // a question.
    TAPIRegistry::SetString(SettingsFolder, "bs2-api-trusted-certificate",
                            "127.0.0.1:" + serverPort + " " +
                                QString::fromLatin1(certificateDigest().toHex()));
    const QString trusted = stored("bs2-api-trusted-certificate");
    HostWindow host;
    EXPECT_TRUE(start(host));

    // The restart brings a new certificate on the same port. The port must not change, because the
    // trust is stored by address and another one would count as a server not yet seen.
    startServer(true, "bs2.example.com", serverPort.toInt());
    host.control<QLineEdit>("E_bs2_password")->setText("admin");
    host.control<QPushButton>("btn_try_api_login")->click();
    expectUnavailable(host); // refused without a question
    const QString shown = host.control<QLabel>("L_bs2_api_error")->text();
    EXPECT_TRUE(shown.startsWith("Login failed: The server's certificate has changed since it was trusted"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("press \"Forget the trusted certificate\" and run the login test again"));
    // A refusal leaves the old trust in place, so trying again does not wear it down. It takes the
    // operator's own button to remove it.
    EXPECT_EQ(stored("bs2-api-trusted-certificate"), trusted);

    // Forgotten: the new certificate is shown and asked about like any other.
    host.control<QPushButton>("Btn_bs2_api_trusted_forget")->click();
    EXPECT_FALSE(exists("bs2-api-trusted-certificate"));
    EXPECT_TRUE(host.control<QPushButton>("Btn_bs2_api_trusted_forget")->isHidden());
    TMsg::setNextAnswer(QMessageBox::Yes);
    host.control<QLineEdit>("E_bs2_password")->setText("admin");
    host.control<QPushButton>("btn_try_api_login")->click();
    expectPassed(host);
    // certificateDigest() reads the file of the simulator running now, so both the question and
    // the stored entry must show the new certificate and not the forgotten one.
    EXPECT_TRUE(TMsg::lastMessage().contains(FingerprintText(certificateDigest())));
    EXPECT_EQ(stored("bs2-api-trusted-certificate"),
              "127.0.0.1:" + serverPort + " " + QString::fromLatin1(certificateDigest().toHex()));
}

} // namespace
