/*
 * Shows the application's settings and, with access control on, opens the application only after a
 * login to the server has passed. Inicialitzar reads the store, places the window, fills the
 * server item and runs the login test. ProvarLoginAPI makes the login, and ShowLoginState turns
 * its result into the server item's tag, which LoginPassed reads, and into what is visible and
 * enabled. The other settings items enter through AddSettingsItem, stay hidden until the
 * VisualitzarItems step shows them, and their path buttons write a confirmed choice straight to
 * the store.
 */
#include "config/AppConfig.h"

#include "base/APIRegistry.h"
#include "base/DiagnosticLog.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "canvas/SettingsSave.h"
#include "config/ConnectionSettings.h"
#include "config/PathParts.h"
#include "config/ServicePanel.h"
#include "config/SettingsFields.h"
#include "config/WindowGeometry.h"
#include "server_api/BS2_API.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <functional>

namespace {

const QColor HeaderGreen(0x00, 0x80, 0x00);
const QColor HeaderRed(0xFF, 0x00, 0x00);
// The server item is laid out by fixed coordinates: its lowest control, the log label, starts at
// 188, which leaves 18 pixels for it. A control added below needs a larger height here.
const int ServerItemHeight = 206;
const int DialogFieldItemHeight = 72;
const QString PasswordPrompt = "<Admin. - 'Password'>";
// Shared by CreateServerItem and the end of a login test, which puts this caption back after the
// button has served as Cancel.
const QString LoginButtonCaption = "Try Biostar2 local API Login ";
const QColor WaitingGrey(0x50, 0x50, 0x50);
const QString StoredPasswordPrompt = "<Stored: leave empty>";

template <typename TControl> TControl *Place(TControl *control, const QString &name, int x, int y)
{
    control->setObjectName(name);
    control->move(x, y);
    return control;
}

QLabel *AddLabel(QWidget *parent, const QString &name, const QString &text, int x, int y)
{
    QLabel *label = Place(PlainLabel(text, parent), name, x, y);
    // No layout manages these labels, so the label takes the size of its text here.
    label->adjustSize();
    return label;
}

QLineEdit *AddEdit(QWidget *parent, const QString &name, int x, int y, int width, const QString &prompt)
{
    QLineEdit *edit = Place(new QLineEdit(parent), name, x, y);
    edit->resize(width, 22);
    edit->setPlaceholderText(prompt);
    return edit;
}

void SetTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QString MessageOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Tells the operator why the program cannot start and ends the start-up.
[[noreturn]] void AbortStart(const QString &headline, const QString &reason)
{
    // The reason is shown here because the exception carries the headline alone.
    TMsg::MsgBox(headline + "\n\n" + reason, TMsgDlgType::mtError, QMessageBox::Ok, QMessageBox::Ok);
    throw TStartupAborted(headline);
}

// Window state ordinals as the settings keep them.
int StateOrdinal(Qt::WindowStates state)
{
    // Minimized is tested first because the flags can be set together: a maximized window that was
    // then minimized gives 1, not 2. Full screen gives 0, like a normal window.
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & Qt::WindowMaximized)
        return 2;
    return 0;
}

Qt::WindowState StateOfOrdinal(int ordinal)
{
    switch (ordinal) {
    case 1:
        return Qt::WindowMinimized;
    case 2:
        return Qt::WindowMaximized;
    // An ordinal outside 1 and 2, such as a damaged setting, gives a normal window.
    default:
        return Qt::WindowNoState;
    }
}

// Lets the operator choose starting from the button's path; a confirmed choice
// becomes the button's text and its setting, Cancel changes nothing.
void StoreChosenPath(TPathButton *button,
                     const std::function<std::optional<QString>(const QString &)> &choose)
{
    // The callers pass a cast of sender(), which is null when the sender is not a path button.
    if (!button)
        return;
    try {
        const std::optional<QString> chosen = choose(button->Text());
        if (!chosen)
            return;
        // The store is written before the text changes, so when the write raises, the button goes
        // on showing the path that was there before.
        TAPIRegistry::SetString(SettingsFolder, button->TagString(), *chosen);
        button->SetText(*chosen);
    } catch (const std::exception &e) {
        TMsg::ShowError(MessageOf(e));
    }
}

} // namespace

TListBoxItem::TListBoxItem(QWidget *parent, const QString &header, int height, const QColor &headerColor)
    : QFrame(parent), FHeader(PlainLabel(header, this)), FLine(new QWidget(this))
{
    setFixedHeight(height);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    SetTextColor(FHeader, headerColor);
    FLine->setStyleSheet("background-color: rgba(0, 0, 139, 40%);");
}

// The children are placed by hand, not by a layout, so every resize has to place the header, the
// line and the aligned children again.
void TListBoxItem::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The header takes the top 25 pixels, the same 25 that Arrange leaves free above a client
    // child. The lower limit of 0 keeps an item narrower than 16 pixels from giving a negative
    // width.
    FHeader->setGeometry(16, 0, std::max(0, width() - 16), 25);
    FLine->setGeometry(0, height() - 1, width(), 1);
    for (const TAligned &aligned : FAligned)
        Arrange(aligned);
}

void TListBoxItem::AlignClient(QWidget *child, const QMargins &margins)
{
    // Height 0 is the mark by which Arrange knows a child that fills the item.
    FAligned.push_back({child, 0, margins});
    Arrange(FAligned.back());
}

void TListBoxItem::AlignBottom(QWidget *child, int height, const QMargins &margins)
{
    // The height must be above 0, because Arrange would treat 0 as a child that fills the item.
    FAligned.push_back({child, height, margins});
    Arrange(FAligned.back());
}

void TListBoxItem::Arrange(const TAligned &aligned)
{
    // In an item of 400 x 100 with margins of 10, a client child gets x 10, y 35, 380 x 55. A
    // bottom child 20 high gets y 70: the room ends at bottom() 89, which is the last row inside
    // it, hence the + 1.
    const QRect room =
        QRect(0, aligned.Height > 0 ? 0 : 25, width(), height() - (aligned.Height > 0 ? 0 : 25))
            .marginsRemoved(aligned.Margins);
    if (aligned.Height > 0)
        aligned.Child->setGeometry(room.left(), room.bottom() + 1 - aligned.Height, room.width(),
                                   aligned.Height);
    else
        aligned.Child->setGeometry(room);
}

TPathButton::TPathButton(QWidget *parent, const QString &tagString)
    : QPushButton(parent), FLabel(PlainLabel(QString(), this)), FTagString(tagString)
{
    // The path is shown by a label inside the button because a push button does not wrap its own
    // text.
    FLabel->setWordWrap(true);
    // Without this the label would take the clicks that are meant for the button under it.
    FLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(FLabel);
}

QString TPathButton::Text() const
{
    return FLabel->text();
}

void TPathButton::SetText(const QString &text)
{
    FLabel->setText(text);
    setToolTip(PlainToolTip(text));
}

TFAppConfig::TFAppConfig(TDM_BS2API &server, QWidget *parent, TServiceControlFactory serviceControl)
    : QFrame(parent), FServer(server)
{
    setObjectName("FAppConfig");
    resize(528, 572);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    LB_components = new QScrollArea(this);
    LB_components->setObjectName("LB_components");
    LB_components->setFrameShape(QFrame::NoFrame);
    LB_components->setWidgetResizable(true);
    LB_components->setFocusPolicy(Qt::NoFocus);
    auto *items = new QWidget(LB_components);
    FItemsLayout = new QVBoxLayout(items);
    FItemsLayout->setContentsMargins(0, 0, 0, 0);
    FItemsLayout->setSpacing(0);
    // The stretch stays last and pushes the items to the top. Settings items go in at count() - 1,
    // just before it: with the server item and the stretch there, the first one lands at index 1.
    FItemsLayout->addStretch();
    LB_components->setWidget(items);
    layout->addWidget(LB_components);

    // Without a factory there is no service panel, and the methods that use P_service then do
    // nothing. The callback reads lbiSettings when it is called, so items added after this
    // constructor are enabled and disabled too.
    if (serviceControl) {
        P_service = new TServicePanel(this, std::move(serviceControl), [this](bool enabled) {
            for (const auto &item : lbiSettings)
                item->setEnabled(enabled);
        });
        SetServicePanelVisible(ServicePanelVisible);
        layout->addWidget(P_service);
    }

    // Comes last because it needs the scroll area's widget and FItemsLayout.
    CreateServerItem();
}

// The members go before the base class deletes its child widgets, so the settings items are
// deleted through lbiSettings, and each leaves its parent as it goes. None is deleted twice.
TFAppConfig::~TFAppConfig() = default;

void TFAppConfig::CreateServerItem()
{
    // The header starts red and turns green only when ShowLoginState is told that a login passed.
    LBI_bs2_api =
        new TListBoxItem(LB_components->widget(), "BIOSTAR2 API COMMUNICATION", ServerItemHeight, HeaderRed);
    LBI_bs2_api->setObjectName("LBI_bs2_api");
    L_bs2_api_header = LBI_bs2_api->Header();
    L_bs2_api_header->setObjectName("L_bs2_api_header");
    QWidget *item = LBI_bs2_api;

    AddLabel(item, "Label3", "Protocol", 18, 22);
    // Radio buttons with the same parent exclude each other, so this frame is what makes HTTP and
    // HTTPS a pair.
    auto *R_http_https = Place(new QFrame(item), "R_http_https", 16, 40);
    R_http_https->resize(130, 22); // room for the captions in this style
    R_http_https->setFrameShape(QFrame::Box);
    R_http_https->setStyleSheet("#R_http_https { border: 1px solid grey; }");
    RB_http = Place(new QRadioButton("HTTP", R_http_https), "RB_http", 2, 0);
    RB_http->resize(57, 22);
    RB_https = Place(new QRadioButton("HTTPS", R_http_https), "RB_https", 59, 0);
    RB_https->resize(69, 22);
    // This choice and the address and ports below are starting values; LoadSettingsAPI replaces
    // them with what it loads.
    RB_https->setChecked(true);

    AddLabel(item, "L_bs2_api_url", "IP", 152, 22);
    E_bs2_api_ip = AddEdit(item, "E_bs2_api_ip", 152, 40, 105, QString());
    E_bs2_api_ip->setText("127.0.0.1");
    AddLabel(item, "Label1", ":", 259, 42);
    AddLabel(item, "Label2", "Port", 264, 22);
    E_bs2_api_port = AddEdit(item, "E_bs2_api_port", 265, 40, 46, QString());
    E_bs2_api_port->setText("443");
    L_bs2_api_port_slash = AddLabel(item, "L_bs2_api_port_slash", "/", 307, 42);
    L_bs2_api_ta_port = AddLabel(item, "L_bs2_api_ta_port", "T&A Port", 313, 22);
    E_bs2_api_ta_port = AddEdit(item, "E_bs2_api_ta_port", 313, 40, 40, QString());
    E_bs2_api_ta_port->setText("3002");

    AddLabel(item, "L_bs2_userid", "User Id.:", 16, 66);
    E_bs2_userid = AddEdit(item, "E_bs2_userid", 16, 84, 97, "<Admin. 'Login Id'>");
    AddLabel(item, "L_bs2_password", "Password:", 121, 66);
    E_bs2_password = AddEdit(item, "E_bs2_password", 121, 84, 167, PasswordPrompt);
    E_bs2_password->setEchoMode(QLineEdit::Password);
    connect(E_bs2_password, &QLineEdit::returnPressed, this, &TFAppConfig::E_bs2_password_return);

    // The show/hide button sits inside the edit, at its right end.
    Btn_bs2_password = Place(new QToolButton(E_bs2_password), "Btn_bs2_password", 167 - 2 - 40, 0);
    Btn_bs2_password->resize(40, 22);
    Btn_bs2_password->setText("Show");
    Btn_bs2_password->setCursor(Qt::ArrowCursor);
    // A click on the button leaves the keyboard focus in the password field.
    Btn_bs2_password->setFocusPolicy(Qt::NoFocus);
    // The button covers 125 to 165 of the 167 pixel wide edit, so the text has to stop 42 pixels
    // before the right end or it would run under the button.
    E_bs2_password->setTextMargins(0, 0, 42, 0);
    connect(Btn_bs2_password, &QToolButton::clicked, this, &TFAppConfig::Btn_password_showClick);

    btn_try_api_login = Place(new QPushButton(LoginButtonCaption, item), "btn_try_api_login", 296, 84);
    btn_try_api_login->resize(168, 22);
    connect(btn_try_api_login, &QPushButton::clicked, this, &TFAppConfig::btn_try_api_loginClick);

    AddLabel(item, "L_bs2_api_ca_file",
             "CA certificate for HTTPS (empty: the system's authorities only):", 16, 110);
    E_bs2_api_ca_file = AddEdit(item, "E_bs2_api_ca_file", 16, 128, 272, "<System certificate authorities>");
    Btn_bs2_api_ca_file = Place(new QToolButton(item), "Btn_bs2_api_ca_file", 296, 128);
    Btn_bs2_api_ca_file->resize(40, 22);
    Btn_bs2_api_ca_file->setText("...");
    Btn_bs2_api_ca_file->setToolTip("Choose the CA certificate file (PEM or DER)");
    connect(Btn_bs2_api_ca_file, &QToolButton::clicked, this, &TFAppConfig::Btn_bs2_api_ca_fileClick);

    // Shown while a server's own certificate is trusted; its tooltip tells which one.
    Btn_bs2_api_trusted_forget = Place(new QPushButton("Forget the trusted certificate", item),
                                       "Btn_bs2_api_trusted_forget", 344, 128);
    Btn_bs2_api_trusted_forget->resize(200, 22);
    Btn_bs2_api_trusted_forget->hide();
    connect(Btn_bs2_api_trusted_forget, &QPushButton::clicked, this,
            &TFAppConfig::Btn_bs2_api_trusted_forgetClick);

    // Why the last login test failed, so the operator need not guess.
    L_bs2_api_error = Place(PlainLabel(QString(), item), "L_bs2_api_error", 16, 154);
    L_bs2_api_error->resize(640, 34); // room for two lines of the transport's reason
    L_bs2_api_error->setWordWrap(true);
    L_bs2_api_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(L_bs2_api_error, HeaderRed);

    // Where to look afterwards when something failed at this desk.
    QLabel *log = Place(PlainLabel("Diagnostic log (errors and requests, no passwords): " +
                                       QDir::toNativeSeparators(TDiagnosticLog::FilePath()),
                                   item),
                        "L_diagnostic_log", 16, 188);
    log->adjustSize();
    log->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The calls form a chain in which each starts from the widget the one before ended with; a new
    // field has to be put between two links. The T&A port is left out, as LoadSettingsAPI hides
    // it.
    setTabOrder(RB_http, RB_https);
    setTabOrder(RB_https, E_bs2_api_ip);
    setTabOrder(E_bs2_api_ip, E_bs2_api_port);
    setTabOrder(E_bs2_api_port, E_bs2_userid);
    setTabOrder(E_bs2_userid, E_bs2_password);
    setTabOrder(E_bs2_password, btn_try_api_login);
    setTabOrder(btn_try_api_login, E_bs2_api_ca_file);
    setTabOrder(E_bs2_api_ca_file, Btn_bs2_api_ca_file);
    setTabOrder(Btn_bs2_api_ca_file, Btn_bs2_api_trusted_forget);

    FItemsLayout->insertWidget(0, LBI_bs2_api);
}

// Answers whether the application may be opened. It must run before any login test, because
// ShowLoginState uses Btn_AccesAplicacio, which is set here, without checking it. Settings that
// cannot be opened or read end in AbortStart, which does not return.
bool TFAppConfig::Inicialitzar(QWidget *cform, bool activar_control_acces, QPushButton *_btn_acces_aplicacio,
                               int def_width, int def_height)
{
    cform->setWindowTitle(AppDescription + " (" + AppVersion + ")");
    Btn_AccesAplicacio = _btn_acces_aplicacio;
    Btn_AccesAplicacio->setText(AppButtonCaption);

    // Only a folder that cannot be opened or created is a matter of rights; anything else is a
    // setting or a file the operator can mend, and the reason below says which and how.
    const QString settingsHeadline = "\"" + AppDescription + "\" cannot start: its settings need attention.";
    QString whyNot;
    std::unique_ptr<TAPIRegistry> reg;
    try {
        // Two kinds of failure come back: a null result with the reason in whyNot leads to the
        // Administrator message, while an exception leads to the settings message.
        reg = TAPIRegistry::TryOpen(SettingsFolder, true, whyNot);
    } catch (const std::exception &e) {
        AbortStart(settingsHeadline, MessageOf(e));
    }
    if (!reg)
        AbortStart("\"" + AppDescription + "\" must be executed as Administrator !", whyNot);

    try {
        RestoreWindowGeometry(*reg, cform, def_width, def_height);
        // Stays disabled until ShowLoginState enables it, or at once below when there is no access
        // control.
        Btn_AccesAplicacio->setEnabled(false);
        FServer.SetTransferTimeout(TransferTimeoutSetting(*reg));
        FServer.SetRequestTimeLimit(RequestTimeLimitSetting(*reg));
        // The fields must be filled before the test, which reads the connection from them and not
        // from the store.
        if (activar_control_acces)
            LoadSettingsAPI(*reg);
        reg.reset(); // closed before the login test, which opens the store itself to save
        if (activar_control_acces) {
            // The window is there before the server answers: a silent one must not hide it.
            cform->show();
            btn_try_api_loginClick();
            // Kept out of the window once used; a test with the field left empty uses it still.
            E_bs2_password->clear();
        } else {
            // No server section: the application is open without a login.
            LBI_bs2_api->SetTag(1);
            LBI_bs2_api->setVisible(false);
            Btn_AccesAplicacio->setEnabled(true);
            if (ServicePanelVisible)
                Btn_ServiceClick(nullptr);
        }
    } catch (const std::exception &e) {
        // A failed login does not end here: btn_try_api_loginClick catches it and shows it, so the
        // operator can correct the fields and try again.
        AbortStart(settingsHeadline, MessageOf(e));
    }

    // Without access control the tag was set to 1 above, so this is true. After a failed login
    // only the server item is left on view.
    const bool passed = LoginPassed();
    if (!passed)
        VisualitzarSettings(activar_control_acces, false);
    return passed;
}

void TFAppConfig::RestoreWindowGeometry(TAPIRegistry &reg, QWidget *cform, int def_width, int def_height)
{
    TWindowGeometry geometry = TWindowGeometry::Read(reg, def_width, def_height);
    // There may be no screen at all. The virtual geometry spans all the screens of the desktop, so
    // a place on a second screen counts as being on it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        geometry.KeepOnDesktop(screen->virtualGeometry());
    cform->resize(geometry.Width, geometry.Height);
    cform->move(geometry.Left, geometry.Top);
    // Applied after the size and place, so that a maximized window has them to go back to.
    cform->setWindowState(StateOfOrdinal(geometry.WindowState));
}

void TFAppConfig::LoadSettingsAPI(TAPIRegistry &reg)
{
    const TConnectionSettings settings = TConnectionSettings::Load(reg);
    RB_http->setChecked(!settings.Https);
    RB_https->setChecked(settings.Https);
    E_bs2_api_ip->setText(settings.IP);
    E_bs2_api_port->setText(settings.Port);
    // The T&A port is hidden but still in use: EditedSettings reads its text for the login and for
    // saving, so the loaded value must be put in the field all the same.
    E_bs2_api_ta_port->hide();
    L_bs2_api_ta_port->hide();
    L_bs2_api_port_slash->hide();
    E_bs2_api_ta_port->setText(settings.TAPort);
    // An empty stored user or password leaves the field as it is, so a value already filled in
    // survives.
    if (!settings.UserId.isEmpty())
        E_bs2_userid->setText(settings.UserId);
    if (!settings.Password.isEmpty())
        E_bs2_password->setText(settings.Password);
    // Kept apart from the field, which Inicialitzar clears after the first test; EditedSettings
    // falls back on this copy.
    FStoredPassword = settings.Password;
    ShowPasswordPrompt();
    E_bs2_api_ca_file->setText(settings.CAFile);
}

bool TFAppConfig::LoginPassed() const
{
    // The tag is 1 after a passed login and also when access control is off; ShowLoginState sets
    // it to 0 on failure.
    return LBI_bs2_api->Tag() == 1;
}

void TFAppConfig::btn_try_api_loginClick()
{
    // While the test waits, its button is its Cancel.
    if (FServer.RequestWaiting()) {
        // This click arrives while an earlier click's login is still waiting. It just asks for the
        // end of that wait, and the earlier call goes on to show the outcome.
        FServer.CancelRequest();
        return;
    }
    // A failed test is shown through the header, never as a message box.
    try {
        // Lives inside the try block so that it is destroyed before the handler runs: the button
        // has its caption back and the text is red again by the time ShowLoginState writes the
        // reason.
        const TLoginTestRunning running(*this);
        ProvarLoginAPI();
    } catch (const std::exception &e) {
        ShowLoginState(false, "Login failed: " + MessageOf(e));
        return;
    }
    // The server let the operator in; settings that cannot be kept must not lock them out of this run.
    const bool hadStoredPassword = !FStoredPassword.isEmpty();
    // An empty field gives back the password already stored, so this keeps it; a typed one
    // replaces it for later tests.
    FStoredPassword = EditedSettings().Password;
    if (!hadStoredPassword) // a prompt already given (the demo's) stays
        ShowPasswordPrompt();
    QString remark;
    try {
        // Has a try block of its own, so a failed save becomes a remark and not a failed login.
        GravarSettingsAPI();
    } catch (const std::exception &e) {
        remark = "Login passed; the settings could not be saved: " + MessageOf(e);
    }
    // With a remark the header still turns green and the application opens; the remark stands in
    // the text below it.
    ShowLoginState(true, remark);
}

TConnectionSettings TFAppConfig::EditedSettings() const
{
    TConnectionSettings settings;
    settings.Https = RB_https->isChecked();
    settings.IP = E_bs2_api_ip->text();
    settings.Port = E_bs2_api_port->text();
    settings.TAPort = E_bs2_api_ta_port->text();
    settings.UserId = E_bs2_userid->text();
    // With "abc" stored, an empty field gives "abc" and a typed "xyz" gives "xyz". Saving goes
    // through here too, so a cleared field does not erase the stored password.
    settings.Password = E_bs2_password->text().isEmpty() ? FStoredPassword : E_bs2_password->text();
    settings.CAFile = E_bs2_api_ca_file->text();
    return settings;
}

void TFAppConfig::ProvarLoginAPI()
{
    // Read once, so the second attempt below uses the same values as the first.
    const TConnectionSettings settings = EditedSettings();
    // The last login's session goes first: a test that fails must not leave it serving requests,
    // perhaps to another server.
    FServer.DropSession();
    // The CA file and the pinned certificate have to be in place before the login, since they
    // decide whether its secure connection is accepted.
    FServer.SetCACertificateFile(settings.CAFile);
    UseTrustedCertificate();
    const auto login = [&] {
        TResponse response;
        FServer.Login(response, settings.Https, settings.IP, settings.Port, settings.UserId,
                      settings.Password, settings.TAPort);
    };
    try {
        login();
    } catch (const Exception &) {
        // If there is no certificate to ask about, or the operator declines, the first login's own
        // error goes on to the caller.
        if (!TrustPresentedCertificate())
            throw;
        // Outside the try block, so there is one retry at most: a second failure goes to the
        // caller without another question.
        login();
    }
}

void TFAppConfig::UseTrustedCertificate()
{
    // Reads the store each time, so the server's pin, the button and its tooltip follow what is
    // stored. With an empty pin, the server is given that empty pin and the button is hidden.
    const TPinnedCertificate pin = TPinnedCertificate::FromText(
        TAPIRegistry::GetString(SettingsFolder, Setting::ApiTrustedCertificate.Name));
    FServer.SetPinnedCertificate(pin);
    Btn_bs2_api_trusted_forget->setVisible(!pin.IsEmpty());
    Btn_bs2_api_trusted_forget->setToolTip(PlainToolTip(
        pin.IsEmpty()
            ? QString()
            : "Trusted for " + pin.Server + "\nSHA-256 fingerprint: " + FingerprintText(pin.Sha256)));
}

// After a refused secure connection: shows the server's own certificate and asks whether to
// trust exactly that one for this server. True when it is trusted now.
bool TFAppConfig::TrustPresentedCertificate()
{
    const std::optional<TUntrustedCertificate> &presented = FServer.UntrustedCertificate();
    // Without a certificate that can be pinned there is nothing to ask, as when the login failed
    // for a reason such as a wrong password.
    if (!presented || !presented->CanBePinned())
        return false;
    const QString question =
        "The server's certificate cannot be verified, so the connection was refused.\n\n" +
        presented->Description() + "\n\nTrust this exact certificate for " + presented->Server +
        " from now on? Answer Yes only when its fingerprint is the one the server's administrator gives "
        "you. Any other certificate is still checked as before.";
    // Only an explicit Yes goes on; anything else leaves the stored pin as it was.
    if (TMsg::MsgBox(question, TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No,
                     QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Stored before it is applied, because UseTrustedCertificate takes the pin from the store. A
    // new pin replaces the previous one, as there is a single value for it.
    TAPIRegistry::SetString(SettingsFolder, Setting::ApiTrustedCertificate.Name, presented->Pin().Text());
    UseTrustedCertificate();
    return true;
}

void TFAppConfig::Btn_bs2_api_trusted_forgetClick()
{
    try {
        TAPIRegistry::DelValue(SettingsFolder, Setting::ApiTrustedCertificate.Name);
        // Reading the store again after the removal is what clears the server's pin and hides this
        // button.
        UseTrustedCertificate();
    } catch (const std::exception &e) {
        TMsg::ShowError(MessageOf(e));
    }
}

void TFAppConfig::GravarSettingsAPI()
{
    TAPIRegistry reg(SettingsFolder, true);
    EditedSettings().Save(reg);
}

// Puts the window in its waiting state for as long as the object lives; the destructor takes it
// back, also when the login raises.
TFAppConfig::TLoginTestRunning::TLoginTestRunning(TFAppConfig &frame) : FFrame(frame)
{
    const TConnectionSettings settings = frame.EditedSettings();
    frame.L_bs2_api_header->setToolTip(QString());
    frame.L_bs2_api_error->setToolTip(QString());
    frame.L_bs2_api_error->setText(QString("Trying the login at %1 ... The server has %2 seconds to answer; "
                                           "\"Cancel the login test\" ends the wait.")
                                       .arg(settings.ApiUrl())
                                       .arg(frame.FServer.TransferTimeout()));
    // Grey tells the wait apart from an error, which the same label shows in red.
    SetTextColor(frame.L_bs2_api_error, WaitingGrey);
    frame.btn_try_api_login->setText("Cancel the login test");
    // The function given to the server is called after this constructor has returned, so it
    // captures a copy of this pointer and no reference to a local.
    QPushButton *cancel = frame.btn_try_api_login;
    // Input reaches the window (to find the button) and then the button alone.
    frame.FServer.SetInputAdmission([cancel](QObject *receiver) {
        return receiver == cancel || receiver == cancel->window()->windowHandle();
    });
}

TFAppConfig::TLoginTestRunning::~TLoginTestRunning()
{
    // Lifts the restriction on input before anything else, so the window answers again whatever
    // the login's outcome.
    FFrame.FServer.SetInputAdmission(nullptr);
    FFrame.btn_try_api_login->setText(LoginButtonCaption);
    SetTextColor(FFrame.L_bs2_api_error, HeaderRed);
}

// The one place where a login test's outcome reaches the window. The tag, the header, the items,
// both panels and the access button change together here, so LoginPassed agrees with what is
// shown.
void TFAppConfig::ShowLoginState(bool passed, const QString &remark)
{
    L_bs2_api_header->setText(passed ? "BIOSTAR2 API COMMUNICATION"
                                     : "BIOSTAR2 API COMMUNICATION - UNAVAILABLE");
    SetTextColor(L_bs2_api_header, passed ? HeaderGreen : HeaderRed);
    L_bs2_api_header->setToolTip(PlainToolTip(remark));
    L_bs2_api_error->setText(remark);
    L_bs2_api_error->setToolTip(PlainToolTip(remark));

    LBI_bs2_api->SetTag(passed ? 1 : 0);
    // isHidden() tells the item's own state. isVisible() would also be false while the window
    // around it is not shown, and the server item would then be hidden by mistake.
    VisualitzarItems(!LBI_bs2_api->isHidden(), passed);
    SetServicePanelVisible(passed && ServicePanelVisible);
    SetBottomPanelVisible(passed);
    Btn_AccesAplicacio->setEnabled(passed);
    if (passed && ServicePanelVisible)
        Btn_ServiceClick(nullptr);
}

void TFAppConfig::ShowPasswordPrompt()
{
    // The prompt tells whether a password is stored without putting it in the field, so an empty
    // field is not taken for a missing password.
    E_bs2_password->setPlaceholderText(FStoredPassword.isEmpty() ? PasswordPrompt : StoredPasswordPrompt);
    E_bs2_password->setToolTip(PlainToolTip(FStoredPassword.isEmpty()
                                                ? QString()
                                                : "A password is stored: a login test with this field "
                                                  "left empty uses it; type another to change it."));
}

void TFAppConfig::SetBottomPanelVisible(bool visible)
{
    // The panel is whatever holds the access button, so hiding it hides everything else in it too.
    // Before Inicialitzar sets the button there is no panel and nothing happens.
    if (QWidget *panel = Btn_AccesAplicacio ? Btn_AccesAplicacio->parentWidget() : nullptr)
        panel->setVisible(visible);
}

void TFAppConfig::SetServicePanelVisible(bool visible)
{
    if (P_service)
        P_service->setVisible(visible);
}

void TFAppConfig::Btn_ServiceClick(QObject *Sender)
{
    if (P_service)
        P_service->Btn_ServiceClick(Sender);
}

void TFAppConfig::VisualitzarItems(bool api_visible, bool others_visible)
{
    LBI_bs2_api->setVisible(api_visible);
    for (const auto &item : lbiSettings)
        item->setVisible(others_visible);
    // Room for the items now, not at the scroll area's next layout pass: until then items taller
    // than the page would lie over each other.
    QWidget *items = LB_components->widget();
    // Hidden items do not count in the layout's minimum. With the server item of 206 and two
    // dialog items of 72 visible it is 350, so a page 300 high grows to 350; a higher page keeps
    // its height.
    items->resize(items->width(), std::max(items->height(), FItemsLayout->minimumSize().height()));
}

// With access control the server item stands alone and both panels are hidden. Without it the
// server item is hidden, and the others show when the service panel is in use or the caller asks
// for them.
void TFAppConfig::VisualitzarSettings(bool activar_control_acces, bool show_components)
{
    if (activar_control_acces) {
        SetBottomPanelVisible(false);
        SetServicePanelVisible(false);
        VisualitzarItems(true, false);
    } else {
        SetBottomPanelVisible(true);
        SetServicePanelVisible(ServicePanelVisible);
        VisualitzarItems(false, ServicePanelVisible || show_components);
    }
}

void TFAppConfig::E_bs2_password_return()
{
    btn_try_api_loginClick();
}

void TFAppConfig::Btn_password_showClick()
{
    // The slot finds the field through the button that was clicked: CreateServerItem made the
    // button a child of its edit.
    auto *button = qobject_cast<QToolButton *>(sender());
    TSettingsFields::TogglePasswordShown(button);
    // Read after the toggle, so the caption names what the next click does: "Show" while the text
    // is masked.
    if (auto *edit = button ? qobject_cast<QLineEdit *>(button->parentWidget()) : nullptr)
        button->setText(edit->echoMode() == QLineEdit::Password ? "Show" : "Hide");
}

void TFAppConfig::Btn_bs2_api_ca_fileClick()
{
    // Split so that the dialog opens in the current file's folder with its name proposed.
    const TPathParts current = TPathParts::Split(E_bs2_api_ca_file->text());
    const std::optional<QString> chosen =
        TDialogs::OpenFileName(this, "CA certificate", current.Folder, current.FileName,
                               "Certificates (*.pem *.crt *.cer *.der);;All Files (*)");
    // The choice goes into the field only; it reaches the store when a login test passes and saves
    // the settings.
    if (chosen)
        E_bs2_api_ca_file->setText(*chosen);
}

void TFAppConfig::GravarMidaFinestra(QWidget *cform)
{
    TWindowGeometry geometry;
    geometry.WindowState = StateOrdinal(cform->windowState());
    // x() and y() include the window frame, as move() does in RestoreWindowGeometry, while width()
    // and height() leave it out, as resize() does. Mixing in geometry() would shift the window at
    // each start.
    geometry.Left = cform->x();
    geometry.Top = cform->y();
    geometry.Width = cform->width();
    geometry.Height = cform->height();
    TAPIRegistry reg(SettingsFolder, true);
    geometry.Write(reg);
}

void TFAppConfig::Tancar(QWidget *cform, bool _gravar_mida_finestra)
{
    try {
        if (_gravar_mida_finestra)
            TSettingsSave::Try([&] { GravarMidaFinestra(cform); });
        FServer.DropSession();
        // Deletes the items and the fields in them, so pointers that CrearItemSettings handed out
        // end here.
        lbiSettings.clear();
    } catch (const std::exception &e) {
        // Other standard exceptions leave as Exception too, with the same text.
        throw Exception(MessageOf(e));
    }
}

TListBoxItem *TFAppConfig::CrearItemSettings(const QString &descripcio, int height)
{
    auto item =
        std::make_unique<TListBoxItem>(LB_components->widget(), descripcio.toUpper(), height, HeaderGreen);
    // Stays hidden until VisualitzarItems shows the settings items.
    item->hide();
    lbiSettings.push_back(std::move(item));
    // lbiSettings keeps the ownership. The pointer stays good while the list grows, since the list
    // holds pointers and not the items themselves.
    return lbiSettings.back().get();
}

void TFAppConfig::AddSettingsItem(const QString &nom, const QString &descripcio, int height,
                                  const std::function<void(TAPIRegistry &, TListBoxItem *)> &fields)
{
    try {
        // Open only during this call, so the fields function must not keep the reference for a
        // later click; StoreChosenPath goes through the static SetString instead.
        TAPIRegistry reg(SettingsFolder, true);
        TListBoxItem *item = CrearItemSettings(descripcio, height);
        item->setObjectName("LBI_" + nom);
        // In its place before a field can fail, so the operator can still change the values there.
        FItemsLayout->insertWidget(FItemsLayout->count() - 1, item);
        fields(reg, item);
    } catch (const std::exception &e) {
        throw Exception(MessageOf(e));
    }
}

void TFAppConfig::API_OpenDialogField(const QString &nom, const QString &descripcio, const QString &_default,
                                      TOpenDialog_File_or_Directory open_dialog)
{
    // Capturing by reference works because AddSettingsItem calls the function before it returns.
    // The button, 38 high from 22, ends at 60 of the item's 72.
    AddSettingsItem(nom, descripcio, DialogFieldItemHeight, [&](TAPIRegistry &reg, TListBoxItem *item) {
        Camp_Dialeg(reg, item, 16, 22, 444, nom, _default, open_dialog);
    });
}

void TFAppConfig::Camp_Dialeg(TAPIRegistry &reg, TListBoxItem *item, int x, int y, int width,
                              const QString &nom, const QString &_default,
                              TOpenDialog_File_or_Directory open_dialog)
{
    // The name serves as the object name and as TagString, the key under which StoreChosenPath
    // saves a choice.
    auto *button = Place(new TPathButton(item, nom), nom, x, y);
    button->resize(width, 38);
    // Only OD_Directory asks for a folder; the other kinds, OD_Directory_File included, ask for a
    // file.
    if (open_dialog == OD_Directory)
        connect(button, &QPushButton::clicked, this, &TFAppConfig::Camp_Dialeg_DirectoriClick);
    else
        connect(button, &QPushButton::clicked, this, &TFAppConfig::Camp_Dialeg_FitxerClick);

    button->SetText(reg.ReadString(nom));
    // An empty stored value is treated as none: the default is shown, its folder is made and the
    // default is stored, so the next start reads it back.
    if (button->Text().isEmpty()) {
        button->SetText(_default);
        // For OD_Directory_File the default names a file, so with "data/cards.db" the folder
        // "data" is made and not the file. For OD_Directory the whole default is the folder.
        if (open_dialog == OD_Directory_File)
            EnsureFolderExists(TPathParts::Split(_default).Folder);
        else if (open_dialog == OD_Directory)
            EnsureFolderExists(_default);
        TSettingsSave::Try([&] { reg.WriteString(nom, button->Text()); });
    }
}

void TFAppConfig::Camp_Dialeg_FitxerClick()
{
    StoreChosenPath(qobject_cast<TPathButton *>(sender()), [this](const QString &current) {
        const TPathParts parts = TPathParts::Split(current);
        // The file need not exist yet: the dialog also takes a new name.
        return TDialogs::OpenOrNewFileName(this, QString(), parts.Folder, parts.FileName, "All Files (*)");
    });
}

void TFAppConfig::Camp_Dialeg_DirectoriClick()
{
    StoreChosenPath(qobject_cast<TPathButton *>(sender()), [this](const QString &current) {
        return TDialogs::ExistingDirectory(this, "Select Directory", current);
    });
}
