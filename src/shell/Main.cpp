/*
 * Runs the main window: four pages in a tab widget without visible tabs, for configuration, user
 * list, card and card log. The constructor builds the controls, then offers the settings, tries
 * the login and opens the user list if nothing stopped the start. The loaded users belong to one
 * list, while the table model and the row handlers use plain pointers into it, so the model is
 * detached before that list is freed or replaced. Events are still handled while a server request
 * waits, so loading and closing both have to reckon with a request that is further down the stack.
 */
#include "shell/Main.h"

#include "base/APIRegistry.h"
#include "base/DiagnosticLog.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/Platform.h"
#include "base/SettingNames.h"
#include "canvas/BusyCursor.h"
#include "canvas/Icons.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "card_screen/BatchPrint.h"
#include "card_screen/BatchPrintDialog.h"
#include "card_screen/CalibrationPanel.h"
#include "card_screen/CardLogPage.h"
#include "card_screen/UserPhoto.h"
#include "config/AppConfig.h"
#include "config/DatabaseServer.h"
#include "designer/CardGadgets.h"
#include "designer/PopupGadgets.h"
#include "encoder/AssignCard_RDW125.h"
#include "encoder/CardRegistrationPanel.h"
#include "encoder/CardWriteReport.h"
#include "server_api/BS2_API.h"
#include "shell/AppBottomPanel.h"
#include "shell/ProgramParts.h"
#include "shell/UsersModel.h"
#include "template_store/CardLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <future>

namespace {

const int DefaultClientWidth = 798;
const int DefaultClientHeight = 535;
const int AllUsersGroup = 1;

// Shows how much of the user list has arrived while the client waits for it, with
// a Cancel button that ends the wait. The dialog is not modal: the client's wait
// lets input reach this dialog alone, and a modal dialog would dispatch events
// from inside the client's progress callback.
class TUserListProgress
{
public:
    // Hooks two callbacks into the client for the lifetime of this object. Both capture this, as
    // does the dialog's cancel handler, so the object must stay where it is and is not copyable.
    TUserListProgress(QWidget *owner, TDM_BS2API &api)
        : FAPI(api), FDialog("Loading the users from the server...", "Cancel", 0, 0, owner)
    {
        FDialog.setWindowTitle(AppDescription);
        FDialog.setObjectName("ProgressUsers");
        FDialog.setWindowModality(Qt::NonModal);
        FDialog.setMinimumDuration(500);
        // Otherwise the dialog would reset itself as soon as the value reached the maximum,
        // although the request may not have returned yet.
        FDialog.setAutoReset(false);
        FDialog.setValue(0); // starts the clock: the dialog shows once the load lasts half a second
        QObject::connect(&FDialog, &QProgressDialog::canceled, [this] {
            // Set before the request is cancelled, so that Show and LoadUsers already see the flag
            // when the cancel takes effect.
            FCancelled = true;
            FAPI.CancelRequest();
        });
        FAPI.SetProgressHandler([this](qint64 received, qint64 total) { Show(received, total); });
        FAPI.SetInputAdmission([this](QObject *receiver) { return IsInDialog(receiver); });
    }
    ~TUserListProgress()
    {
        // The client outlives this object, and a callback left in it would reach a destroyed
        // dialog. The destructor also runs when the request raises.
        FAPI.SetInputAdmission(nullptr);
        FAPI.SetProgressHandler(nullptr);
    }
    TUserListProgress(const TUserListProgress &) = delete;
    TUserListProgress &operator=(const TUserListProgress &) = delete;

    // Lets LoadUsers tell the operator's cancel from a real failure, as both reach it as an
    // Exception.
    bool Cancelled() const { return FCancelled; }

private:
    void Show(qint64 received, qint64 total)
    {
        if (FCancelled)
            return; // a late report must not bring the dialog back
        const int kilobytes = int(received / 1024);
        // A total that is not above zero counts as unknown: the label gives only the received
        // amount. With 1536 of 4096 bytes the label says 1 of 4 KB, and the bar stands at 1 with a
        // maximum of 4.
        if (total > 0) {
            FDialog.setMaximum(int(total / 1024));
            SetPlainLabelText(
                FDialog,
                QString("Loading the users from the server... %1 of %2 KB").arg(kilobytes).arg(total / 1024));
        } else {
            SetPlainLabelText(FDialog, QString("Loading the users from the server... %1 KB").arg(kilobytes));
        }
        // While no total is known, minimum, maximum and value all stay 0, which Qt shows as a busy
        // bar without a percentage.
        FDialog.setValue(total > 0 ? kilobytes : 0);
    }

    // Input goes first to the dialog's window, then to its widgets.
    bool IsInDialog(QObject *receiver) const
    {
        // A child such as the Cancel button qualifies because its top-level window is the dialog.
        // A receiver that is neither a widget nor a window is refused.
        if (const auto *widget = qobject_cast<const QWidget *>(receiver))
            return widget->window() == &FDialog;
        const auto *window = qobject_cast<const QWindow *>(receiver);
        return window && window == FDialog.windowHandle();
    }

    TDM_BS2API &FAPI;
    QProgressDialog FDialog;
    bool FCancelled = false;
};
} // namespace

// Keeps references to the parts it is given, so the caller must keep them alive longer than this
// window.
TFMain::TFMain(const QStringList &arguments, const TProgramParts &parts, QWidget *parent)
    : QWidget(parent), FDDBB(parts.templates), FCardLog(parts.cardLog), FServer(parts.server),
      FSerialOpener(parts.serialOpener), FCardPrinter(std::make_unique<TCardPrinter>(parts.templates)),
      FPopupGadgets(std::make_unique<TDM_PopupGadgets>())
{
    // A large site's list is freed at every opening: its memory must not stay with the program.
    ReturnFreeMemorySoon();
    CreateControls();
    // FormCreate can go straight on to the user list, which starts the card screen, so the capture
    // factory is set before it.
    FFUserPhoto->SetCaptureFactory(parts.captureFactory);
    FormCreate(arguments);
}

TFMain::~TFMain()
{
    // The model is a child object, which Qt deletes only after this class's members are gone.
    // Detaching it here keeps it from pointing into a freed list in between.
    FUsersModel->SetUsers(nullptr);
    FreeUsers();
}

// Gives the old list to FreeAside together with the previous FFreeing and keeps the result.
// Pointers to the old TUser objects must not be used after this call. A new empty list takes its
// place at once, because OpenUserList dereferences users right afterwards.
void TFMain::FreeUsers()
{
    FFreeing = FreeAside(std::move(users), std::move(FFreeing));
    users = std::make_unique<TUsers>();
}

void TFMain::CreateControls()
{
    setObjectName("FMain");
    setWindowTitle("FMain");
    resize(800, 536);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TC = new QTabWidget(this);
    TC->setObjectName("TC");
    // With the tab bar hidden, pages change only through code that sets the current widget.
    TC->tabBar()->hide();
    TC->setDocumentMode(true);

    TI_config = new QWidget;
    TI_config->setObjectName("TI_config");
    auto *configLayout = new QVBoxLayout(TI_config);
    configLayout->setContentsMargins(0, 0, 0, 0);
    FAppConfig = new TFAppConfig(FServer, TI_config);
    FAppConfig->setObjectName("FAppConfig");
    configLayout->addWidget(FAppConfig);
    TC->addTab(TI_config, QString());

    TI_aplicacio = CreateUserListPage();
    TC->addTab(TI_aplicacio, QString());

    TI_photo_card = new QWidget;
    TI_photo_card->setObjectName("TI_photo_card");
    auto *cardLayout = new QVBoxLayout(TI_photo_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    FFUserPhoto = new TFUserPhoto(FDDBB, FCardLog, *FPopupGadgets, TI_photo_card);
    cardLayout->addWidget(FFUserPhoto);
    TC->addTab(TI_photo_card, QString());
    // Leaving the card page uses the same slot as the access button below, so it loads the user
    // list from the server again instead of only switching pages.
    connect(FFUserPhoto->btnExit(), &QToolButton::clicked, this, &TFMain::FAppConfigBtn_AccesAplicacioClick);
    connect(FFUserPhoto->btnNextUseer(), &QToolButton::clicked, this, &TFMain::FUserPhotobtnNextUseerClick);
    connect(FFUserPhoto->btnPreviousUser(), &QToolButton::clicked, this,
            &TFMain::FUserPhotobtnPreviousUserClick);

    TI_card_log = new QWidget;
    TI_card_log->setObjectName("TI_card_log");
    auto *logLayout = new QVBoxLayout(TI_card_log);
    logLayout->setContentsMargins(0, 0, 0, 0);
    // The log page gets functions instead of values, so each call sees the user list and the
    // database path as they are at that moment.
    FFCardLog = new TFCardLog(
        FCardLog, [this] { return Printing(); }, [this](const QString &id) { return FindUser(id); },
        TI_card_log);
    logLayout->addWidget(FFCardLog);
    TC->addTab(TI_card_log, QString());
    layout->addWidget(TC, 1);

    FAppBottomPanel = new TFAppBottomPanel(this);
    FAppBottomPanel->setFixedHeight(36);
    layout->addWidget(FAppBottomPanel);

    connect(FAppBottomPanel->Btn_AccesAplicacio(), &QPushButton::clicked, this,
            &TFMain::FAppConfigBtn_AccesAplicacioClick);
    connect(FAppBottomPanel->imgSettings(), &QToolButton::clicked, this,
            &TFMain::FAppConfigBtn_AccesAplicacioClick);
    connect(FAppBottomPanel->imgConfig(), &QToolButton::clicked, this, &TFMain::imgConfigClick);
    connect(FAppBottomPanel->imgCardLog(), &QToolButton::clicked, this, &TFMain::imgCardLogClick);
}

// Builds the page without a parent; CreateControls puts it into the tab widget, which then owns
// it.
QWidget *TFMain::CreateUserListPage()
{
    auto *page = new QWidget;
    page->setObjectName("TI_aplicacio");
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(10, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto *Layout1 = new QWidget(page);
    Layout1->setObjectName("Layout1");
    Layout1->setFixedHeight(38);
    auto *filterLayout = new QHBoxLayout(Layout1);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    eFiltre = new QLineEdit(Layout1);
    eFiltre->setObjectName("eFiltre");
    eFiltre->setFixedWidth(329);
    eFiltre->setPlaceholderText("filer by 'user id' or 'user name' or 'user group'");
    // Its icon comes with the first text: making it costs the start some 8 ms.
    connect(
        eFiltre, &QLineEdit::textChanged, eFiltre, [this] { eFiltre->setClearButtonEnabled(true); },
        Qt::SingleShotConnection);
    btnFiltre = new QToolButton(Layout1);
    btnFiltre->setObjectName("btnFiltre");
    btnFiltre->setIcon(PictoraIcon("search"));
    btnFiltre->setToolTip("Filter the users");
    btnPrintSelected = new QToolButton(Layout1);
    btnPrintSelected->setObjectName("btnPrintSelected");
    btnPrintSelected->setIcon(PictoraIcon("change"));
    btnPrintSelected->setText("Print selected");
    btnPrintSelected->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnPrintSelected->setToolTip("Print the card of every selected user (Ctrl/Shift-click, Ctrl+A)");
    filterLayout->addWidget(eFiltre);
    filterLayout->addWidget(btnFiltre);
    filterLayout->addWidget(btnPrintSelected);
    filterLayout->addStretch(1);
    pageLayout->addWidget(Layout1);
    connect(eFiltre, &QLineEdit::returnPressed, this, &TFMain::btnFiltreClick);
    connect(btnFiltre, &QToolButton::clicked, this, &TFMain::btnFiltreClick);
    connect(btnPrintSelected, &QToolButton::clicked, this, &TFMain::btnPrintSelectedClick);

    FUsersModel = new TUsersModel(this);
    FUsersModel->SetSelectIcon(PictoraIcon("card"));
    SG_users = new QTableView(page);
    SG_users->setObjectName("SG_users");
    SG_users->setModel(FUsersModel);
    SG_users->setAlternatingRowColors(true);
    // SelectedUsers asks for selected rows, and Qt reports only rows that are selected in full, so
    // selection has to go by rows.
    SG_users->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_users->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SG_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_users->setShowGrid(true);
    SG_users->setWordWrap(false);
    SG_users->verticalHeader()->hide();
    // Fixed row heights keep a grid of a hundred thousand rows instant.
    SG_users->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SG_users->horizontalHeader()->setSectionsMovable(true);
    SG_users->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SG_users->horizontalHeader()->setHighlightSections(false);
    // One width for each model column, in the model's order. A column added to the model without a
    // width here would be given 0.
    const int widths[TUsersModel::ColumnCount] = {121, 295, 199, 39, 31};
    for (int column = 0; column < TUsersModel::ColumnCount; ++column)
        SG_users->setColumnWidth(column, widths[column]);
    pageLayout->addWidget(SG_users, 1);
    // A single click acts only in the select column, while a double click opens the user's card
    // from whichever column it hits.
    connect(SG_users, &QTableView::clicked, this, &TFMain::SG_usersCellSelectClick);
    connect(SG_users, &QTableView::doubleClicked, this, &TFMain::SG_usersCellDblClick);
    return page;
}

// Goes through the whole start even when a step fails: messages are collected in stops and shown
// together at the end. The user list opens only if stops is empty and the login has passed.
void TFMain::FormCreate(const QStringList &arguments)
{
    InitPictoraParameters();
    TC->setCurrentWidget(TI_config);

    // The panel and the database path item come before anything that can stop the start: a start that
    // stops leaves a panel that follows the pages and a path that can be changed on screen.
    FAppBottomPanel->Inicialitzar(TC, TI_config, TI_aplicacio, nullptr, nullptr, nullptr, helpSingle);
    FAppBottomPanel->SetCardLogPage(TI_card_log);
    QStringList stops;
    for (const auto &offer :
         {&TFMain::OfferDatabasePath, &TFMain::OfferCardSettings, &TFMain::OfferDatabaseServer}) {
        // Each offer has its own try, so one that fails does not keep the next from appearing on
        // the configuration page.
        try {
            (this->*offer)();
        } catch (const Exception &e) {
            stops << e.Message();
        }
    }

    // Runs even when an offer has failed, so that the configuration page is ready for the operator
    // to put things right.
    const bool loginPassed = FAppConfig->Inicialitzar(this, true, FAppBottomPanel->Btn_AccesAplicacio(),
                                                      DefaultClientWidth, DefaultClientHeight);
    try {
        FCommandLine.card_type.clear();
        TCommandLine::Read(arguments, FCommandLine);
        // Cards are written only with a card type given, so only then is their registration offered.
        if (!FCommandLine.card_type.isEmpty())
            OfferCardRegistration();
    } catch (const Exception &e) {
        stops << e.Message();
    }
    // A collected message outweighs a passed login, so the user list is not opened even then.
    if (!stops.isEmpty()) {
        // The start stops here, on the configuration page, as after a failed login.
        TMsg::ShowError(stops.join("\n\n"));
        return;
    }
    if (loginPassed)
        OpenUserList();
}

void TFMain::OfferDatabasePath()
{
    // In upper case this is DD.BB. PATH+NAME, the button name that the command line's message
    // about a missing template file also gives. Change both together.
    const QString caption = "DD.BB. Path+Name";
    try {
        FAppConfig->API_OpenDialogField(Setting::DatabasePath.Name, caption, DefaultDatabasePath(),
                                        OD_Directory_File);
    } catch (const Exception &e) {
        // Raised again with the setting's name and the way to mend it. FormCreate collects the
        // message instead of ending the program.
        throw Exception("The card template file (setting \"" + caption + "\") cannot be used: " +
                        e.Message() + "\nChoose another file with the " + caption.toUpper() +
                        " button on the configuration page; the button shows once the login test has "
                        "passed.");
    }
}

// API_ItemWidget is given a function that makes the panel for a list item, instead of a finished
// panel.
void TFMain::OfferCardSettings()
{
    FAppConfig->API_FieldBool(Setting::DesignBackSide.Name, "Card design", "Design the back side of cards",
                              true);
    FAppConfig->API_ItemWidget(
        Setting::PrinterCalibration.Name, "Printer calibration", TCalibrationPanel::PreferredHeight,
        [](TListBoxItem *item) { return new TCalibrationPanel(&QPrinterInfo::availablePrinterNames, item); });
}

void TFMain::OfferDatabaseServer()
{
    FAppConfig->API_ItemWidget(Setting::DbServerHost.Name, "Database server (several desks)",
                               TFDatabaseServer::PreferredHeight,
                               [this](TListBoxItem *item) { return new TFDatabaseServer(FDDBB, item); });
}

void TFMain::OfferCardRegistration()
{
    FAppConfig->API_ItemWidget(
        Setting::RegisterWrittenCards.Name, "Written cards", TCardRegistrationPanel::PreferredHeight,
        [this](TListBoxItem *item) { return new TCardRegistrationPanel([this] { return &FServer; }, item); });
}

// Used at the start and by the buttons that lead to the list. Each run starts the card screen
// again, frees the old list and asks the server for a new one; the page is switched only after
// that has succeeded.
void TFMain::OpenUserList()
{
    // Asked before anything is touched: if the operator wants to stay, the card screen and the
    // loaded list remain as they are.
    if (!FFUserPhoto->CanLeaveTemplate())
        return;
    try {
        TBusyCursor busy;
        QElapsedTimer opening;
        opening.start();
        // Every return to the list starts the card screen again: unsaved template changes are dropped.
        FFUserPhoto->Inicialitza(&FServer,
                                 TAPIRegistry::GetString(SettingsFolder, Setting::DatabasePath.Name));
        // The old list goes before the new one arrives: a large site must not be held twice.
        FUsersModel->SetUsers(nullptr);
        // Safe only after the model has let go of the list, as its rows refer to these users.
        FreeUsers();
        if (!LoadUsers(*users)) {
            // The operator cancelled: the page stays, without a list, and what was read goes.
            FreeUsers();
            return;
        }
        // The model gets a plain pointer, while ownership stays with users.
        FUsersModel->SetUsers(users.get());
        // Applies the text still in the filter box to the new list and settles the select column
        // before the page shows.
        btnFiltreClick();
        TC->setCurrentWidget(TI_aplicacio);
        // The request's own line comes before the list is read and shown; this one after.
        TDiagnosticLog::Step(QString("user list shown: %1 users").arg(users->user.size()), opening.elapsed());
    } catch (const Exception &e) {
        // After a failed load the table is left without a list, and the page that was open stays
        // open.
        TMsg::ShowError(e.Message());
    } catch (const std::exception &e) {
        // Catches standard library errors such as std::bad_alloc, whose text is plain bytes and
        // not a QString.
        TMsg::ShowError(QString::fromLocal8Bit(e.what()));
    }
}

// Returns false only when the operator cancelled. Other failures raise, so the caller shows a
// message for those and stays silent after a cancel.
bool TFMain::LoadUsers(TUsers &loaded)
{
    if (!FServer.HasSession())
        throw Exception("There is no connection to the server. Pass the login test on the configuration page "
                        "first.");
    // Lives just as long as the request: leaving this method, by return or by exception, takes the
    // dialog and its callbacks away.
    TUserListProgress progress(this, FServer);
    TResponse response;
    try {
        FServer.getUsersList(response, loaded, AllUsersGroup, QString());
    } catch (const Exception &) {
        // A cancelled request comes back as an Exception. The flag tells it from a lost
        // connection, which is passed on.
        if (progress.Cancelled())
            return false;
        throw;
    }
    // Reached when the request came back without raising but the server refused it. The code and
    // message in the answer are then all there is to show.
    if (!response.ok)
        throw Exception("The server did not list the users (code " + response.code + "): " +
                        response.message + "\nCheck the connection settings and pass the login test again.");
    return true;
}

bool TFMain::UserListShown() const
{
    return TC->currentWidget() == TI_aplicacio;
}

void TFMain::btnFiltreClick()
{
    // The select column starts writing a card, which needs a card type from the command line;
    // without one it is hidden.
    SG_users->setColumnHidden(TUsersModel::SC_select, FCommandLine.card_type.isEmpty());
    FUsersModel->ApplyFilter(eFiltre->text());
}

void TFMain::SG_usersCellSelectClick(const QModelIndex &index)
{
    if (index.column() != TUsersModel::SC_select || FCommandLine.card_type.isEmpty())
        return;
    // The row counts the rows the filter has left, so the user is taken from the model and not
    // from the full list.
    const TUser *user = FUsersModel->UserAt(index.row());
    if (!user)
        return;
    try {
        const TCommandLineOptions &c = FCommandLine;
        // A device name given on the command line wins; the port number is turned into a name only
        // when there is none.
        const QString port =
            c.rdw125_device.isEmpty() ? TRDW125K::SerialPortName(c.rdw125_port) : c.rdw125_device;
        // The report callback keeps a pointer into the user list, so the list must not be replaced
        // while that callback can still run.
        TFAssignCard_RDW125::Execute(
            this, "Assign Card Id. to \"" + user->Name() + " (Id." + user->UserId() + ")\"", user->UserId(),
            c.card_type, c.card_format,
            {port, c.rdw125_baudrate, c.rdw125_databits, c.rdw125_stopbits, c.rdw125_parity}, &FServer,
            [this, user](const TCardWriteReport &report) { LogCardWritten(*user, report); }, FSerialOpener);
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
}

void TFMain::SG_usersCellDblClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const TUser *user = FUsersModel->UserAt(index.row());
    const TCardFields *fields = FFUserPhoto->cardFields();
    // Empty while the card screen has no template.
    const QString shown = fields ? fields->User().UserId() : QString();
    // The question about unsaved changes comes up only for a different user; a double click on the
    // one already shown goes straight to the card page. If the filter hides that user, no row
    // matches and the selection stays where it was clicked.
    if (user && user->UserId() != shown && !FFUserPhoto->CanLeaveTemplate()) {
        // The selection goes back to the user the card page still shows.
        for (int row = 0; row < FUsersModel->rowCount(); ++row)
            if (const TUser *held = FUsersModel->UserAt(row); held && held->UserId() == shown)
                SG_users->setCurrentIndex(FUsersModel->index(row, index.column()));
        return;
    }
    ShowUserOfRow(index.row());
}

void TFMain::ShowUserOfRow(int row)
{
    const TUser *user = FUsersModel->UserAt(row);
    if (!user)
        return;
    try {
        // The user is set before the page is switched, so an error leaves the operator on the page
        // he came from.
        FFUserPhoto->NewUser(user->UserId(), user->PhotoExist() == "true");
        TC->setCurrentWidget(TI_photo_card);
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
}

// Moves through the filtered rows by step and stops at both ends. With 3 rows, going forward from
// row 2 gives 3 and going back from row 0 gives -1, and both do nothing. CanLeaveTemplate is
// tested last, so the operator is not asked when there is no user to go to.
void TFMain::StepUser(int step)
{
    const QModelIndex current = SG_users->currentIndex();
    const int row = current.isValid() ? current.row() + step : -1;
    if (row < 0 || row >= SG_users->model()->rowCount() || !FFUserPhoto->CanLeaveTemplate())
        return;
    // Keeps the table on the user shown, since the next step counts from the current row.
    SG_users->setCurrentIndex(SG_users->model()->index(row, current.column()));
    ShowUserOfRow(row);
}

void TFMain::FUserPhotobtnNextUseerClick()
{
    StepUser(1);
}

void TFMain::FUserPhotobtnPreviousUserClick()
{
    StepUser(-1);
}

QList<TBatchUser> TFMain::SelectedUsers() const
{
    QList<int> rows;
    for (const QModelIndex &index : SG_users->selectionModel()->selectedRows())
        rows << index.row();
    // Qt gives the selected rows in no promised order; sorting makes the cards print in the order
    // of the table.
    std::sort(rows.begin(), rows.end());
    QList<TBatchUser> selected;
    for (int row : rows)
        if (const TUser *user = FUsersModel->UserAt(row))
            selected << TBatchUser{user->UserId(), user->Name(), user->PhotoExist() == "true"};
    return selected;
}

// Searches the whole loaded list, whatever the filter shows. An unknown id gives nullopt, and so
// does any id before a list is loaded.
std::optional<TBatchUser> TFMain::FindUser(const QString &user_id) const
{
    const int found = users ? users->Find(user_id) : -1;
    if (found < 0)
        return std::nullopt;
    const TUser &user = *users->user[size_t(found)];
    return TBatchUser{user.UserId(), user.Name(), user.PhotoExist() == "true"};
}

TCardPrinting TFMain::Printing() const
{
    // The path is read from the settings at each call, so a change on the configuration page
    // counts from the next print. The printer, the log and the server are only lent to the result.
    return {*FCardPrinter, FCardLog, &FServer,
            TAPIRegistry::GetString(SettingsFolder, Setting::DatabasePath.Name)};
}

void TFMain::btnPrintSelectedClick()
{
    const QList<TBatchUser> selected = SelectedUsers();
    if (selected.isEmpty()) {
        TMsg::MsgBox("Select the users whose cards are to be printed first (Ctrl/Shift-click, Ctrl+A).",
                     TMsgDlgType::mtInformation, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Null until the card screen has a template, which OpenUserList brings about through
    // Inicialitza.
    const TCardFields *fields = FFUserPhoto->cardFields();
    if (!fields) {
        TMsg::ShowError("The card screen has no template yet. Open the user list again and print once more.");
        return;
    }
    // The template as stored: changes not saved on the card screen are not printed.
    PrintUserCards(this, Printing(), fields->CardName(), selected);
}

void TFMain::imgCardLogClick()
{
    // Read again on each visit, so that cards logged since the last one are shown.
    FFCardLog->Refresh();
    TC->setCurrentWidget(TI_card_log);
}

// The card is already written when this runs, so a failing log is shown and not raised. The
// message holds the card number, which the operator could not find in the log afterwards.
void TFMain::LogCardWritten(const TUser &user, const TCardWriteReport &report)
{
    const TCardLogEntry entry = CardWrittenEntry(user.UserId(), user.Name(), report);
    try {
        FCardLog.Add(entry);
    } catch (const Exception &e) {
        TMsg::ShowError("The card number " + entry.card_number + " is not in the card log. " + e.Message());
    }
}

void TFMain::FAppConfigBtn_AccesAplicacioClick()
{
    OpenUserList();
}

void TFMain::imgConfigClick()
{
    try {
        FAppConfig->VisualitzarSettings(true, false);
        TC->setCurrentWidget(TI_config);
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
}

// Closes in stages: a waiting request is ended first, then the operator may keep unsaved template
// changes, and only then do the pages shut down. The first two can refuse the event and leave the
// window open.
void TFMain::closeEvent(QCloseEvent *event)
{
    // A request waiting for the server is on the stack below this event: end it, and close once it
    // has returned, so the screens it works for are not closed under it.
    if (FServer.RequestWaiting()) {
        FServer.CancelRequest();
        event->ignore();
        // If this fires while the request is still waiting, the same branch runs again and sets
        // the next try, until the request has returned.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    // Once FormClose has run, a further close event no longer asks about the template.
    if (!FClosed && !FFUserPhoto->CanLeaveTemplate()) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TFMain::FormClose()
{
    if (FClosed)
        return;
    // Set before the work, so a second call, even one made while the pages are closing, returns at
    // once.
    FClosed = true;
    // An error from the configuration page is shown and goes no further, so the card screen below
    // is closed all the same.
    try {
        FAppConfig->Tancar(this, true);
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
    FFUserPhoto->Tancar();
}
