/*
 * Runs the program's main window against a simulated server on this machine and checks its pages,
 * user list, messages, card printing and card log. A test usually stores a connection in the
 * settings and then starts the window, which logs in and loads the list while it is being built.
 * Faults and extra users given to the simulator change what later requests bring. Requests and
 * modal dialogs block the calling test but keep Qt's events running, so a test arms a timer before
 * the blocking call and does its looking, clicking or closing from there. What the operator was
 * told is read back through TMsg.
 */
#include "Bs2Simulator.h"
#include "FreshProfile.h"
#include "Loopback.h"
#include "MarkupProbe.h"
#include "PanelState.h"
#include "WriteProtected.h"
#include "base/APIRegistry.h"
#include "base/DiagnosticLog.h"
#include "base/Parameters.h"
#include "canvas/Dialogs.h"
#include "card_screen/BatchPrintDialog.h"
#include "card_screen/CardLogPage.h"
#include "card_screen/UserPhoto.h"
#include "config/AppConfig.h"
#include "config/Crypt.h"
#include "designer/CardGadgets.h"
#include "encoder/AssignCard_RDW125.h"
#include "server_api/BS2_API.h"
#include "server_api/BS2_API_CustomTypes.h"
#include "shell/AppBottomPanel.h"
#include "shell/Main.h"
#include "shell/ProgramParts.h"
#include "shell/UsersModel.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The same pair goes to the simulator as its administrator and, with the password encoded, into
// the settings, so the login at the start passes.
const std::string Login = "operator";
const std::string Password = "s3cret-pass";

// Builds one user in the server's JSON form, in which both flags are the strings "true" and
// "false" and not JSON booleans. The values are pasted in as they are, so a name with a quote in
// it has to arrive already escaped.
std::string UserJson(const char *id, const char *name, const char *group, bool photo)
{
    return std::string(R"({"user_id": ")") + id + R"(", "name": ")" + name +
           R"(", "user_group_id": {"id": "1", "name": ")" + group + R"("}, "photo_exists": ")" +
           (photo ? "true" : "false") + R"(", "disabled": "false"})";
}

// A fresh settings profile, a small site on the simulator and the program's main window over it.
class MainWindowTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        FreshProfileTest::SetUp();
        bs2sim::Options options;
        // With no generated users the list is exactly the five below. The tests count on their
        // order and groups: row 2 is Mariana Soler with id 3, and "Staff" gives the ids 1, 3 and
        // 5.
        options.users = 0;
        options.adminLogin = Login;
        options.adminPassword = Password;
        server = std::make_unique<bs2sim::Simulator>(options);
        server->addUserJson(UserJson("1", "Ana Puig", "Staff", true));
        server->addUserJson(UserJson("ana1", "Joan Ferrer", "Visitors", false));
        server->addUserJson(UserJson("3", "Mariana Soler", "Staff", true));
        server->addUserJson(UserJson("4", "Àngels Vidal", "Board", false));
        server->addUserJson(UserJson("5", "àlex Roca", "Staff", false));
        // The port is known once the simulator runs, so StoreConnection can write it only after
        // this.
        port = server->start();
    }

    // The template file goes to a folder of the test's own unless the test wants the default.
    void StoreConnection(bool withTemplateFile = true)
    {
        // Has to run before Start, because the window uses the stored connection while it is being
        // built. Settings changed later do not reach the login made at the start.
        TAPIRegistry reg(SettingsFolder, true);
        reg.WriteString("bs2-api-protocol", "http");
        reg.WriteString("bs2-api-ip", "127.0.0.1");
        reg.WriteString("bs2-api-port", QString::number(port));
        reg.WriteString("bs2-userid", QString::fromStdString(Login));
        reg.WriteString("bs2-password", TCrypt::EncodePWDEx(QString::fromStdString(Password),
                                                            TCrypt::PasswordSecurityString(), 0, 5));
        // Two seconds keep the tests with a silent server short. A test that must rule out the
        // timeout as the end of a wait raises it to 30.
        reg.WriteInteger("bs2-api-timeout", 2);
        if (withTemplateFile)
            reg.WriteString("ddbb_path_with_filename", templates.filePath("cards.db"));
    }

    // The window's reader port opens through `reader`, set by the test that uses it.
    void Start(const QStringList &arguments = {})
    {
        // The lambda looks up the member at each call and does not copy it, so a test can still
        // replace the opener once the window exists.
        const TRDW125SerialOpener opener = [this](const TRDW125SerialSettings &settings) {
            return reader(settings);
        };
        // The constructor goes through the whole start, login and first list load included.
        // Settings, users and faults meant for the start have to be in place before this line, and
        // timers that look into it have to be armed.
        window = std::make_unique<TFMain>(arguments, TProgramParts{ddbb, cardLog, client, opener, {}});
    }

    // Gives the object name of the tab page in front: TI_config for the configuration,
    // TI_aplicacio for the user list, TI_card_log for the card log.
    QString Page() const { return window->findChild<QTabWidget *>("TC")->currentWidget()->objectName(); }
    QTableView *Grid() const { return window->findChild<QTableView *>("SG_users"); }
    QLineEdit *Filter() const { return window->findChild<QLineEdit *>("eFiltre"); }

    // Reads the ids from the model behind the grid in row order, so it reflects the filter and is
    // empty when no list is loaded.
    QStringList ShownIds() const
    {
        QStringList ids;
        const QAbstractItemModel *model = Grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->index(row, TUsersModel::SC_id).data().toString();
        return ids;
    }

    // Members are destroyed in reverse order: the window goes first, then the opener and the
    // client, then the card log before the database it is built on, and the simulator last.
    // Anything the window uses has to be declared above it.
    std::unique_ptr<bs2sim::Simulator> server;
    int port = 0;
    QTemporaryDir templates;
    TdmDDBB ddbb;
    TCardLog cardLog{ddbb};
    TDM_BS2API client{nullptr};
    // The default opens a real serial port. Tests that click in the card column put a simulated
    // link here first.
    TRDW125SerialOpener reader = TRDW125K::OpenSerialPort;
    std::unique_ptr<TFMain> window;
};

TEST_F(MainWindowTest, FirstStartWithEmptySettingsStaysOnConfiguration)
{
    Start();
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_TRUE(window->AppBottomPanel()->isHidden());
    EXPECT_EQ(Grid()->model()->rowCount(), 0);
    EXPECT_EQ(window->windowTitle(), "Pictora - Biostar2 (V.1.2.2)");
    EXPECT_EQ(window->AppBottomPanel()->Btn_AccesAplicacio()->text(), ">> Application >>");
    // The database path is offered with its default, stored at once.
    EXPECT_TRUE(
        TAPIRegistry::GetString(SettingsFolder, "ddbb_path_with_filename").endsWith("Pictora_BBDD.db"));
}

TEST_F(MainWindowTest, LoginOpensTheListWithoutTheSelectionColumn)
{
    StoreConnection();
    Start();
    EXPECT_EQ(Page(), "TI_aplicacio");
    EXPECT_EQ(ShownIds(), QStringList({"1", "ana1", "3", "4", "5"}));
    // Without a card type on the command line there is nothing to assign from the list, so the
    // column stays hidden.
    EXPECT_TRUE(Grid()->isColumnHidden(TUsersModel::SC_select));
    const QAbstractItemModel *model = Grid()->model();
    EXPECT_EQ(model->index(0, TUsersModel::SC_users_name).data().toString(), "Ana Puig");
    EXPECT_EQ(model->index(0, TUsersModel::SC_photo_exist).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->index(1, TUsersModel::SC_photo_exist).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The bottom panel on the user list page: config full, user list greyed.
    TFAppBottomPanel *panel = window->AppBottomPanel();
    EXPECT_TRUE(panel->Btn_AccesAplicacio()->isHidden());
    EXPECT_TRUE(panel->imgConfig()->isEnabled());
    EXPECT_FALSE(panel->imgSettings()->isEnabled());
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << TMsg::lastMessage().toStdString();
    // What a desk's scripts wait on before they click in the list: written once the list shows.
    QFile log(TDiagnosticLog::FilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // It has to be the last line of the log, so an entry written after the list shows would break
    // this check as well as a missing one.
    EXPECT_TRUE(lines.last().contains(" user list shown: 5 users (")) << lines.last().toStdString();
}

TEST_F(MainWindowTest, FilterWithEnterAndButton)
{
    StoreConnection();
    Start();
    // The filter looks in ids, names and groups. "ANA" finds Ana Puig, the id ana1 and Mariana, so
    // plain letters match in either case. "À" finds Àngels but not àlex, so for the accented
    // letter the case counts. Each case starts again from all five users, as the empty filter at
    // the end shows.
    struct
    {
        const char *filter;
        QStringList ids;
    } cases[] = {{"ANA", {"1", "ana1", "3"}},
                 {"À", {"4"}},
                 {"Staff", {"1", "3", "5"}},
                 {"xyz", {}},
                 {"", {"1", "ana1", "3", "4", "5"}}};
    EXPECT_FALSE(Filter()->isClearButtonEnabled()) << "the start made the clear button's icon";
    // Enter and the button take turns: Enter applies "ANA", "Staff" and the empty filter, the
    // button "À" and "xyz".
    bool byEnter = true;
    for (const auto &c : cases) {
        Filter()->setText(QString::fromUtf8(c.filter));
        if (byEnter)
            QTest::keyClick(Filter(), Qt::Key_Return);
        else
            QTest::mouseClick(window->findChild<QToolButton *>("btnFiltre"), Qt::LeftButton);
        EXPECT_EQ(ShownIds(), c.ids) << c.filter << (byEnter ? " (Enter)" : " (button)");
        byEnter = !byEnter;
    }
    EXPECT_TRUE(Filter()->isClearButtonEnabled());
}

TEST_F(MainWindowTest, ReloadKeepsTheFilterText)
{
    StoreConnection();
    Start();
    // The text is typed but not applied, and user 6 is added after the first load. The ids 1,
    // ana1, 3 and 6 at the end therefore prove two things: the list was fetched again, and the
    // text left in the field was applied to it. Joana Mas matches through the end of "Joana".
    Filter()->setText("ana");
    server->addUserJson(UserJson("6", "Joana Mas", "Staff", false));
    QTest::mouseClick(window->AppBottomPanel()->imgConfig(), Qt::LeftButton);
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_TRUE(window->AppBottomPanel()->isHidden());
    window->FAppConfigBtn_AccesAplicacioClick();
    EXPECT_EQ(Page(), "TI_aplicacio");
    EXPECT_EQ(Filter()->text(), "ana");
    EXPECT_EQ(ShownIds(), QStringList({"1", "ana1", "3", "6"}));
}

TEST_F(MainWindowTest, CardTypeShowsTheCardPictureInEveryRow)
{
    StoreConnection();
    // The card type brings the selection column into view. The baud rate arrives as an integer;
    // the early-stop cases below show what happens to an integer option with other text in it.
    Start({"card_type=Q5", "card_format=x", "baudrate=19200"});
    EXPECT_FALSE(Grid()->isColumnHidden(TUsersModel::SC_select));
    EXPECT_EQ(window->CommandLine().card_type, "Q5");
    EXPECT_EQ(window->CommandLine().rdw125_baudrate, 19200);
    const QAbstractItemModel *model = Grid()->model();
    ASSERT_EQ(model->rowCount(), 5);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_FALSE(
            model->index(row, TUsersModel::SC_select).data(Qt::DecorationRole).value<QIcon>().isNull());
}

struct EarlyStopCase
{
    // Becomes the last part of the test's name, for which GoogleTest takes only ASCII letters,
    // digits and underscores, and each name once per suite.
    const char *title;
    QStringList arguments;
    bool documentsBlocked; // a plain file where the documents folder would be created
    QStringList told;      // what the message names: the setting and how to change it
};

// Joins the window fixture with a parameter, so each case gets a simulator, a settings profile and
// a window of its own.
class EarlyStopTest : public MainWindowTest, public ::testing::WithParamInterface<EarlyStopCase>
{
};

// The start stops on the configuration page with a message, and leaves the window in working order:
// the panel in its hidden state and following the pages, the database path item in its place.
TEST_P(EarlyStopTest, LeavesAWorkingWindow)
{
    const EarlyStopCase &c = GetParam();
    if (c.documentsBlocked) {
        // A plain file with the folder's name keeps the folder from being created. If a Documents
        // folder is already there, the open fails and the assertion ends the test before the
        // window starts.
        QFile blocker(QDir(QDir::homePath()).filePath("Documents"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // In the blocked case the template path is left out of the settings. The program then takes
    // its default path, which leads into the blocked folder; a stored path would avoid the failure
    // this case is about.
    StoreConnection(!c.documentsBlocked);
    Start(c.arguments);
    // A child widget counts as visible only while its window is shown, so the isVisible checks
    // below need this.
    window->show();
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_EQ(Grid()->model()->rowCount(), 0);
    const QString shown = TMsg::lastMessage();
    EXPECT_TRUE(shown.startsWith("Error: ")) << shown.toStdString();
    for (const QString &part : c.told)
        EXPECT_TRUE(shown.contains(part)) << part.toStdString() << " not in: " << shown.toStdString();

    TFAppBottomPanel *panel = window->AppBottomPanel();
    ExpectOnlyTheAccessButton(*panel);

    // The login passed, so the path item shows, laid out below the server item.
    auto *item = window->findChild<QWidget *>("LBI_ddbb_path_with_filename");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    // indexOf gives -1 for a widget the layout does not hold, so this tells an item laid out on
    // the page from one that merely floats over it.
    EXPECT_GE(item->parentWidget()->layout()->indexOf(item), 0);
    EXPECT_GE(item->y(), window->findChild<QWidget *>("LBI_bs2_api")->geometry().bottom());

    // The cases part here. A refused option stops only the start, so the button now opens the
    // list, while the blocked folder makes the second try fail as well.
    QTest::mouseClick(panel->Btn_AccesAplicacio(), Qt::LeftButton);
    if (c.documentsBlocked) {
        // The user list needs the template file, which cannot be made there.
        EXPECT_EQ(Page(), "TI_config");
        EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
        return;
    }
    EXPECT_EQ(Page(), "TI_aplicacio");
    EXPECT_FALSE(panel->Btn_AccesAplicacio()->isVisible());
    EXPECT_TRUE(panel->imgConfig()->isVisible());
    EXPECT_FALSE(panel->imgSettings()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EarlyStopTest,
    ::testing::Values(EarlyStopCase{"NonIntegerOption",
                                    {"port=COM3"},
                                    false,
                                    {"\"port=COM3\"", "Start the program again with a decimal number"}},
                      EarlyStopCase{"DocumentsFolderCannotBeCreated",
                                    {},
                                    true,
                                    {"DD.BB. Path+Name", "could not be created",
                                     "DD.BB. PATH+NAME button on the configuration page"}}),
    [](const ::testing::TestParamInfo<EarlyStopCase> &info) { return std::string(info.param.title); });

struct BadListCase
{
    const char *title;
    bs2sim::FaultKind kind;
    // The HTTP status for a Status fault; the other kinds used here carry 0.
    int value;
};

class BadUsersListTest : public MainWindowTest, public ::testing::WithParamInterface<BadListCase>
{
};

TEST_P(BadUsersListTest, ErrorShownPageAndListUnchanged)
{
    StoreConnection();
    Start();
    ASSERT_EQ(Page(), "TI_aplicacio");
    window->imgConfigClick();
    ASSERT_EQ(Page(), "TI_config");
    // The fault comes after a load that worked, so the failing one meets a window that has already
    // shown five users. The login is not touched, because the fault names the users request.
    server->addFault({GetParam().kind, GetParam().value, "users", -1});
    window->FAppConfigBtn_AccesAplicacioClick();
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
    // "Error: " alone has 7 characters, so at least two more have to follow: a prefix with no
    // reason behind it does not pass.
    EXPECT_GT(TMsg::lastMessage().size(), 8);
    // The five rows of the first load are gone too. After a failed load the grid is empty and does
    // not go on showing old users.
    EXPECT_TRUE(ShownIds().isEmpty()) << "the grid never shows a list that did not load";
}

INSTANTIATE_TEST_SUITE_P(Faults, BadUsersListTest,
                         ::testing::Values(BadListCase{"Malformed", bs2sim::FaultKind::Malformed, 0},
                                           BadListCase{"Truncated", bs2sim::FaultKind::Truncated, 0},
                                           BadListCase{"JsonArray", bs2sim::FaultKind::JsonArray, 0},
                                           BadListCase{"ServerError", bs2sim::FaultKind::Status, 500},
                                           BadListCase{"Unauthorised", bs2sim::FaultKind::Status, 401},
                                           BadListCase{"Dropped", bs2sim::FaultKind::Drop, 0}),
                         [](const ::testing::TestParamInfo<BadListCase> &info) {
                             return std::string(info.param.title);
                         });

TEST_F(MainWindowTest, ServerDownOrSilentIsAnErrorOnTheSamePage)
{
    StoreConnection();
    Start();
    window->imgConfigClick();
    server->addFault({bs2sim::FaultKind::Delay, 4000, "users", 1}); // longer than the 2 s timeout
    window->FAppConfigBtn_AccesAplicacioClick();
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();

    // Without this the check after the stop could pass on the message left by the timeout.
    TMsg::reset();
    server->stop();
    window->FAppConfigBtn_AccesAplicacioClick();
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
}

// Closing the window while the client waits for the server: the request ends first, the window
// closes once it has returned, and the client keeps its session until then.
TEST_F(MainWindowTest, ClosingWhileARequestWaitsEndsTheRequestThenCloses)
{
    StoreConnection();
    Start();
    ASSERT_EQ(Page(), "TI_aplicacio");
    // The running client already has its timeout, so it is changed there as well as in the
    // settings. With the 2 s from StoreConnection the request would end by itself inside the 5 s
    // limit below, and the test would prove nothing about the close.
    TAPIRegistry(SettingsFolder, true).WriteInteger("bs2-api-timeout", 30);
    client.SetTransferTimeout(30);
    server->addFault({bs2sim::FaultKind::Delay, 10000, "users", 1});
    bool clientAliveAfterClose = false;
    // Runs inside the client's wait, with OpenUserList still on the stack. close() may only ask
    // for the end at this point: session and window both have to be there when it returns, since
    // the interrupted request still has to unwind through them.
    QTimer::singleShot(0, window.get(), [&] {
        window->close();
        clientAliveAfterClose = client.HasSession() && window->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    window->OpenUserList();
    // The answer takes 10 s and the timeout is 30 s, so a return within 5 s has to come from the
    // close.
    EXPECT_LT(clock.elapsed(), 5000) << "the request was not ended by the close";
    EXPECT_TRUE(clientAliveAfterClose);
    // The window closes some time after the request has returned, so events have to go on running
    // until both conditions hold.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client.HasSession() && !window->isVisible(); }, 5000))
        << "the window did not close after";
}

// A stored server that does not answer: the window is on screen while the start-up login waits,
// and that test's Cancel ends the wait.
TEST_F(MainWindowTest, ASilentServerDoesNotKeepTheWindowFromShowing)
{
    StoreConnection();
    TAPIRegistry(SettingsFolder, true).WriteInteger("bs2-api-timeout", 30);
    server->addFault({bs2sim::FaultKind::Delay, 10000, "login", 1});
    bool shownWhileWaiting = false;
    // The constructor is still running when this fires, so the window member is not set yet. That
    // is why the timer has no context object and the window is looked up by object name among the
    // top-level widgets. A click on the login button during the wait ends the login.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == "FMain") {
                shownWhileWaiting = top->isVisible();
                top->findChild<QPushButton *>("btn_try_api_login")->click();
            }
    });
    QElapsedTimer clock;
    clock.start();
    Start();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_EQ(Page(), "TI_config");
}

TEST_F(MainWindowTest, SlowListShowsProgressAndABusyCursor)
{
    StoreConnection();
    Start();
    // The delay has to stay between two limits: above the 900 ms of the timer, or the look would
    // come after the load, and below the 2 s timeout, or the load would fail.
    server->addFault({bs2sim::FaultKind::Delay, 1200, "users", 1});
    bool progressShown = false;
    bool busyCursor = false;
    // Runs inside the client's wait, while the answer is still outstanding.
    QTimer::singleShot(900, window.get(), [&] {
        auto *progress = window->findChild<QProgressDialog *>("ProgressUsers");
        progressShown = progress && progress->isVisible();
        busyCursor =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    window->OpenUserList();
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(busyCursor);
    // Neither may outlast the load. An override cursor left behind would cover the whole
    // application, and the null child shows that the dialog was deleted and not just hidden.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->findChild<QProgressDialog *>("ProgressUsers"), nullptr);
    EXPECT_EQ(ShownIds().size(), 5);
}

TEST_F(MainWindowTest, CancelOnTheProgressDialogEndsADrippingLoadAndTheNextLoadWorks)
{
    StoreConnection();
    Start();
    window->imgConfigClick();
    // The last value, 1, limits the fault to one request, which is why the second load at the end
    // of the test gets a normal answer.
    server->addFault({bs2sim::FaultKind::Drip, 200, "users", 1}); // each byte restarts the 2 s timeout
    bool cancelled = false;
    // Runs inside the client's wait: typing into the main window does nothing, Cancel ends the wait.
    QTimer poll;
    // Polls every 50 ms, because the dialog does not appear at a moment the test could know
    // beforehand.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *progress = window->findChild<QProgressDialog *>("ProgressUsers");
        if (!progress || !progress->isVisible())
            return;
        // Stopped before any events are sent or clicks made, so that the body cannot run a second
        // time while those are handled.
        poll.stop();
        // The key goes straight to the filter field and is delivered at once, so the field has met
        // it before Cancel is clicked. An empty text afterwards means that the field refused the
        // key, not that it came too late.
        QCoreApplication::postEvent(Filter(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        QCoreApplication::sendPostedEvents(Filter());
        auto *cancel = progress->findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        cancelled = true;
    });
    poll.start(50);
    window->FAppConfigBtn_AccesAplicacioClick();
    // Matters when the dialog never showed: the timer would still be running and would cancel the
    // second load.
    poll.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(Filter()->text().isEmpty()) << "the main window took input during the wait";
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << "the operator's own cancel is no error";
    EXPECT_TRUE(ShownIds().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    window->FAppConfigBtn_AccesAplicacioClick();
    EXPECT_EQ(Page(), "TI_aplicacio");
    EXPECT_EQ(ShownIds().size(), 5);
}

TEST_F(MainWindowTest, GarbageAtStartKeepsTheConfigurationPage)
{
    StoreConnection();
    // Set before the start and on the users request alone, so the login passes and the first list
    // load is what fails.
    server->addFault({bs2sim::FaultKind::Malformed, 0, "users", -1});
    Start();
    EXPECT_EQ(Page(), "TI_config");
    EXPECT_EQ(Grid()->model()->rowCount(), 0);
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
}

TEST_F(MainWindowTest, CloseStoresGeometryAndDropsTheSessionWithoutLogout)
{
    StoreConnection();
    Start();
    window->show();
    window->resize(900, 600);
    // Forgets the requests of the start, so the loop at the end judges only what closing the
    // window sends.
    server->clearRequests();
    ASSERT_TRUE(client.HasSession());
    window->close();
    EXPECT_FALSE(client.HasSession());
    EXPECT_EQ(TAPIRegistry::GetInteger(SettingsFolder, "Width"), 900);
    for (const bs2sim::RecordedRequest &request : server->requests())
        EXPECT_EQ(request.path.find("logout"), std::string::npos) << request.path;
}

TEST_F(MainWindowTest, TheFifthColumnAloneOpensTheAssignCardDialogForItsRow)
{
    StoreConnection();
    Start({"card_type=Q5", "card_format=12XXXY", "port=9", "baudrate=19200"});
    window->show();
    rdw125sim::Card card;
    QStringList opened;
    // Replaces the opener after the start, which works because the window's opener reads this
    // member at each call. Each opening is noted with its port and speed, so one that should not
    // happen shows up as well.
    reader = [&](const TRDW125SerialSettings &settings) {
        opened << settings.portName + " " + QString::number(settings.baudrate);
        return std::make_unique<rdw125sim::InProcessLink>(card);
    };
    QString title;
    auto clickCell = [&](int row, int column) {
        // The dialog is modal and keeps mouseClick from returning until it closes, so the timer
        // that presses its OK button has to be armed before the click.
        QTimer::singleShot(0, [&] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                title = dialog->windowTitle();
                QTest::mouseClick(dialog->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
            }
        });
        const QRect cell = Grid()->visualRect(Grid()->model()->index(row, column));
        // visualRect gives viewport coordinates, so the click goes to the viewport; sent to the
        // table itself it would be off by the headers.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents(); // the timer of a click that opened nothing
    };
    for (int column = TUsersModel::SC_id; column < TUsersModel::SC_select; ++column)
        clickCell(2, column);
    EXPECT_TRUE(opened.isEmpty()) << opened.join("; ").toStdString();
    clickCell(2, TUsersModel::SC_select);
    // One click, one opening: port=9 and baudrate=19200 from the command line arrive as the
    // system's name for serial port 9 and the speed. The title below names the user of row 2, the
    // row that was clicked.
    EXPECT_EQ(opened, QStringList({TRDW125K::SerialPortName(9) + " 19200"}));
    EXPECT_EQ(title, "Assign Card Id. to \"Mariana Soler (Id.3)\"");
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << TMsg::lastMessage().toStdString();
}

TEST_F(MainWindowTest, SelectedFilteredUsersArePrintedLoggedFilteredExportedAndReprinted)
{
    StoreConnection();
    Start();
    ASSERT_EQ(Page(), "TI_aplicacio");
    TFUserPhoto *cardScreen = window->FUserPhoto();
    // The batch prints with the template open on the card screen, so it has to be loaded before
    // the button is pressed. Its name is kept to compare with the question and with the state
    // after the batch.
    cardScreen->cardFields()->CardTemplate_Load("template-2");
    const QString cardTemplate = cardScreen->cardFields()->CardName();
    Filter()->setText("Staff");
    window->btnFiltreClick();
    Grid()->setFocus();
    // Select-all reaches only the rows the filter shows: three of the five users.
    QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
    QStringList selected;
    for (const TBatchUser &user : window->SelectedUsers())
        selected << user.id;
    EXPECT_EQ(selected, (QStringList{"1", "3", "5"}));

    const QString pdf = templates.filePath("batch.pdf");
    TDialogs::setNextPrintFile(pdf);
    QString asked;
    // Armed before the click, because the batch dialog blocks the test until it is accepted. If
    // another dialog came up, the question would stay empty and the check after the click would
    // fail.
    QTimer::singleShot(0, [&] {
        if (auto *dialog = dynamic_cast<TFBatchPrint *>(QApplication::activeModalWidget())) {
            asked = dialog->findChild<QLabel *>("lblBatch")->text();
            dialog->findChild<QComboBox *>("cbJobs")->setCurrentIndex(1);
            dialog->accept();
        }
    });
    QTest::mouseClick(window->findChild<QToolButton *>("btnPrintSelected"), Qt::LeftButton);
    EXPECT_EQ(asked, "Print the cards of 3 users with the template \"" + cardTemplate + "\".");
    // Users 1 and 3 claim photos the server does not hold: they are listed, user 5 is printed.
    const QString summary = TMsg::lastMessage();
    EXPECT_TRUE(summary.contains("1 of 3 cards printed")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Ana Puig (1): ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Mariana Soler (3): ")) << summary.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(cardScreen->cardFields()->CardName(), cardTemplate);

    QTest::mouseClick(window->AppBottomPanel()->imgCardLog(), Qt::LeftButton);
    ASSERT_EQ(Page(), "TI_card_log");
    auto *table = window->findChild<QTableView *>("tblCardLog");
    // Each of the three users has an entry, the two failures included. The newest comes first, so
    // user 5, the last one handled, is in row 0.
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColUserId).data().toString(), "5");
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColOutcome).data().toString(), "printed");
    EXPECT_FALSE(window->AppBottomPanel()->imgCardLog()->isEnabled());

    // The log filter acts as soon as the text changes, without Enter, and finds "Mariana Soler" in
    // spite of the capital.
    window->findChild<QLineEdit *>("eLogFilter")->setText("mariana");
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColOutcome).data().toString(), "failed");
    const QString csv = templates.filePath("log.csv");
    TDialogs::setNextFileName(csv);
    QTest::mouseClick(window->findChild<QPushButton *>("btnLogExport"), Qt::LeftButton);
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    // The byte-order mark first, so spreadsheets read the names as UTF-8.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The 3 bytes dropped are the byte-order mark. Two lines remain, the header and Mariana's
    // entry, so the export holds the filtered rows and not the whole log.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("\"time\",\"user_id\",\"user_name\""));
    EXPECT_TRUE(lines[1].contains(",\"3\",\"Mariana Soler\",")) << lines[1].toStdString();

    // Brings all three entries back, so row 0 is user 5 again, whose card can be printed without a
    // photo from the server.
    window->findChild<QLineEdit *>("eLogFilter")->clear();
    table->selectRow(0);
    const QString reprint = templates.filePath("reprint.pdf");
    TDialogs::setNextPrintFile(reprint);
    QTest::mouseClick(window->findChild<QPushButton *>("btnLogReprint"), Qt::LeftButton);
    EXPECT_TRUE(TMsg::lastMessage().startsWith("1 of 1 cards printed")) << TMsg::lastMessage().toStdString();
    EXPECT_TRUE(QFile::exists(reprint));
    // A reprint adds an entry of its own and leaves the old one alone: 3 + 1 = 4, with the new one
    // on top. Its printer column holds the path of the file printed to.
    ASSERT_EQ(table->model()->rowCount(), 4);
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColUserId).data().toString(), "5");
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColPrinter).data().toString(),
              QDir::toNativeSeparators(reprint));

    // Both ends of the date range are inclusive: the same day as start and end keeps all four
    // entries. A start one day later lies after the end and leaves none, and clearing the check
    // box brings the four back, whatever the dates say.
    const QDate printed = window->FCardLogPage()->Shown().first().time.date();
    window->findChild<QDateEdit *>("deLogFrom")->setDate(printed);
    window->findChild<QDateEdit *>("deLogTo")->setDate(printed);
    window->findChild<QCheckBox *>("cbLogDates")->setChecked(true);
    EXPECT_EQ(table->model()->rowCount(), 4);
    window->findChild<QDateEdit *>("deLogFrom")->setDate(printed.addDays(1));
    EXPECT_EQ(table->model()->rowCount(), 0);
    window->findChild<QCheckBox *>("cbLogDates")->setChecked(false);
    EXPECT_EQ(table->model()->rowCount(), 4);
}

// A user's name comes from the server: one that looks like markup is shown as it is while it prints.
TEST_F(MainWindowTest, AUserNameThatLooksLikeMarkupIsShownAsItIsWhileTheBatchPrints)
{
    const TMarkupProbe probe;
    // UserJson does not escape its values, so quotes in the probe's text are escaped here to keep
    // the user valid JSON. The label is later compared with the unescaped text.
    const std::string name = probe.Text().replace("\"", "\\\"").toStdString();
    server->addUserJson(UserJson("6", name.c_str(), "Guests", false));
    StoreConnection();
    Start();
    ASSERT_EQ(Page(), "TI_aplicacio");
    window->FUserPhoto()->cardFields()->CardTemplate_Load("template-2");
    // User 6 is the only one in this group, so row 0 is certain to be that user.
    Filter()->setText("Guests");
    window->btnFiltreClick();
    Grid()->selectRow(0);
    ASSERT_EQ(window->SelectedUsers().size(), 1);

    // The batch reads the user from the server with its progress on screen: look at it meanwhile.
    QStringList shown;
    bool readAsMarkup = false;
    QTimer watch;
    // An interval of 0 fires each time the event loop has worked off its events, so the label is
    // looked at again and again while the batch waits for the server. One sighting as markup is
    // enough to keep the flag set.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *progress = window->findChild<QProgressDialog *>("ProgressBatch"))
            for (const QLabel *label : progress->findChildren<QLabel *>())
                if (label->text().startsWith("User 1 of 1")) {
                    shown << label->text();
                    readAsMarkup = readAsMarkup || TMarkupProbe::ReadAsMarkup(*label);
                }
    });
    watch.start(0);
    TDialogs::setNextPrintFile(templates.filePath("batch.pdf"));
    QTest::mouseClick(window->findChild<QToolButton *>("btnPrintSelected"), Qt::LeftButton);
    watch.stop();
    // Proves that the label was seen at all. Without it the markup check would also pass when the
    // timer never met the progress dialog.
    ASSERT_FALSE(shown.isEmpty()) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(shown.first(), "User 1 of 1: " + probe.Text());
    EXPECT_FALSE(readAsMarkup);
    EXPECT_TRUE(TMsg::lastMessage().contains("1 of 1 cards printed")) << TMsg::lastMessage().toStdString();
}

// A settings folder made read-only: the login that passed opens the list and the batch prints; the
// settings that cannot be kept (the connection, the last template) are told once.
TEST_F(MainWindowTest, ReadOnlySettingsStillOpenTheListAndPrintAndAreToldOnce)
{
    StoreConnection();
    // Written, like the connection, before the folder is made read-only. This test loads no
    // template itself, so the batch depends on the window opening the one stored here.
    TAPIRegistry(SettingsFolder, true).WriteString("last-card", "template-2");
    const TWriteProtected readOnly(TAPIRegistry::FolderLocation(SettingsFolder));
    QStringList boxes;
    // Collects each message, where lastMessage gives only the latest: that a warning came once can
    // be shown only by counting.
    TMsg::setUnattendedObserver([&](const QString &text) { boxes << text; });
    Start();
    EXPECT_EQ(Page(), "TI_aplicacio");
    EXPECT_EQ(window->UsersModel()->rowCount(), 5);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n---\n").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("A setting could not be saved: ")) << boxes[0].toStdString();

    // Row 4 is user 5, who claims no photo, so the card prints and the summary is the only new
    // message. A second warning about the settings would make three boxes.
    Grid()->selectRow(4);
    TDialogs::setNextPrintFile(templates.filePath("batch.pdf"));
    QTest::mouseClick(window->findChild<QToolButton *>("btnPrintSelected"), Qt::LeftButton);
    // The observer refers to a local list, so it is taken away before the list goes out of scope.
    TMsg::setUnattendedObserver(nullptr);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n---\n").toStdString();
    EXPECT_TRUE(boxes[1].startsWith("1 of 1 cards printed")) << boxes[1].toStdString();
}

TEST_F(MainWindowTest, ACardNumberWrittenFromTheListGoesToTheCardLog)
{
    StoreConnection();
    Start({"card_type=Q5", "card_format=12XXXY", "port=9", "baudrate=19200"});
    window->show();
    rdw125sim::Card card;
    reader = [&](const TRDW125SerialSettings &) { return std::make_unique<rdw125sim::InProcessLink>(card); };
    bool written = false;
    // If no dialog comes up, the flag stays false and the assertion after the click reports it.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        QTest::mouseClick(dialog->findChild<QPushButton *>("btnWriteCard"), Qt::LeftButton);
        // The write goes on while events run, so the test waits for the number to appear on the
        // simulated card before it presses OK. For the user with id 3 the format 12XXXY gives
        // 120030.
        written = QTest::qWaitFor([&] { return card.number == 120030; }, 10000);
        QTest::mouseClick(dialog->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    const QRect cell = Grid()->visualRect(Grid()->model()->index(2, TUsersModel::SC_select));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(written);

    QTest::mouseClick(window->AppBottomPanel()->imgCardLog(), Qt::LeftButton);
    auto *table = window->findChild<QTableView *>("tblCardLog");
    // The log was empty before, so this one entry comes from the write; it carries the user of the
    // clicked row and the number found on the card.
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColUserId).data().toString(), "3");
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColUserName).data().toString(), "Mariana Soler");
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColCardNumber).data().toString(), "120030");
    EXPECT_EQ(table->model()->index(0, TFCardLog::ColOutcome).data().toString(), "written");
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << TMsg::lastMessage().toStdString();
}

} // namespace
