/*
 * Runs the dialog that writes a user's card number through the reader and reports how it went.
 * Execute checks the format and id, connects the driver and shows the dialog modally. The buttons
 * only start a command on the session; its outcome comes back later through the callbacks set in
 * the constructor, which refresh the buttons and the status text. A finished write also passes
 * through Written, which may register the card on the server, offer another sub-id when the number
 * is taken, and hand a report to the caller.
 */
#include "encoder/AssignCard_RDW125.h"

#include "base/Exception.h"
#include "canvas/BusyCursor.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *ReadOnlyEdit(QWidget *parent, const char *name, const QString &prompt, const QRect &geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setPlaceholderText(prompt);
    edit->setGeometry(geometry);
    return edit;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // An auto-default button can take over the Enter key while it has the focus. With that off,
    // Enter is left to the button made default, which is Exit.
    button->setAutoDefault(false);
    return button;
}

} // namespace

bool TFAssignCard_RDW125::Execute(QWidget *_Owner, const QString &_titol, const QString &_user_id,
                                  const QString &_card_type, const QString &_card_format,
                                  const TRDW125SerialSettings &line, TDM_BS2API *api, TCardWritten onWritten,
                                  const TRDW125SerialOpener &opener)
{
    // A format or id that makes no number is refused before the port is touched.
    const TCardFormat format(_card_format);
    // The text returned is dropped: the call is made for the Exception it throws on an id that is
    // not a whole number.
    format.IdPart(_user_id);

    TRDW125K driver(opener ? opener : TRDW125K::OpenSerialPort);
    QString reason;
    // Keeps the latest message that does not begin with '<', so that a failed connection can be
    // explained in the error box.
    driver.OnLecturaMissatge = [&reason](const QString &text) {
        if (!text.startsWith('<'))
            reason = text;
    };
    if (!driver.ConnectarSerial(line)) {
        TMsg::MsgBox("RDW125 Connnection Error" + (reason.isEmpty() ? QString() : "\n\n" + reason),
                     TMsgDlgType::mtError, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // The collector serves the connection attempt alone, so it is detached before the dialog
    // starts to use the driver. The dialog is declared after the driver and so is destroyed before
    // it, as its constructor requires.
    driver.OnLecturaMissatge = nullptr;
    TFAssignCard_RDW125 dialog(_Owner, driver, _card_type, format, _user_id, line.portName, api);
    if (!_titol.isEmpty())
        dialog.setWindowTitle(_titol);
    dialog.SetOnWritten(std::move(onWritten));
    dialog.exec();
    // True says that the dialog was shown, not that a card was written; outcomes reach the caller
    // through onWritten.
    return true;
}

// Only the exact text "Q5" selects RDW125_V1; any other type, an empty one included, gives
// RDW125_V0. Fcard_type is declared before FSession and so is already set when the session is
// built from it; keep that order in the class.
TFAssignCard_RDW125::TFAssignCard_RDW125(QWidget *owner, TRDW125K &driver, const QString &_card_type,
                                         const TCardFormat &format, const QString &_user_id,
                                         const QString &portName, TDM_BS2API *api)
    : QDialog(owner), Fcard_type(_card_type == "Q5" ? RDW125_V1 : RDW125_V0), FFormat(format),
      FSession(driver, Fcard_type, portName), FApi(api), FUserId(_user_id)
{
    // Has to come first: the lines below and the session's callbacks use the controls it creates.
    CreateControls();
    E_card_header->setText(FFormat.Header());
    E_card_id->setText(FFormat.IdPart(_user_id));
    CB_card_subid->setCurrentIndex(0);
    CB_card_subid->setFocus(); // the one choice the operator makes before Write
    FSession.OnWritten = [this](const TCardWriteResult &result) { Written(result); };
    // An empty number means that no card was read. After a good read the status is cleared, which
    // removes "Reading the card...".
    FSession.OnRead = [this](std::optional<qint64> number) {
        Idle();
        ShowCard(number, "<Card Read ERROR>");
        Status(number ? QString() : QStringLiteral("No card was found on the reader."));
    };
    FSession.OnNoAnswer = [this](const QString &message) {
        Idle();
        Status(message);
    };
    // The buttons and the status line are settled before the error box is raised. Idle leaves the
    // buttons disabled for as long as the session reports the link as lost.
    FSession.OnLinkLost = [this](const QString &message) {
        Idle();
        Status(message);
        TMsg::ShowError(message);
    };
}

TFAssignCard_RDW125::~TFAssignCard_RDW125() = default;

void TFAssignCard_RDW125::CreateControls()
{
    setObjectName("FAssignCard_RDW125");
    setWindowTitle("Assign Card Id.");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Taller than the written form: the outcome of each write is said in words below the fields.
    setFixedSize(327, 262);

    auto *L_card_id = PlainLabel("Card Id.:", this);
    L_card_id->setObjectName("L_card_id");
    L_card_id->move(16, 10);
    E_card_header = ReadOnlyEdit(this, "E_card_header", "<header>", QRect(16, 32, 57, 24));
    E_card_id = ReadOnlyEdit(this, "E_card_id", "<id>", QRect(80, 32, 97, 24));
    CB_card_subid = new QComboBox(this);
    CB_card_subid->setObjectName("CB_card_subid");
    CB_card_subid->setGeometry(184, 32, 38, 24);
    // Each item's index equals its sub-id, 0 to 9. OfferFreshSubId relies on this when it passes
    // the current index as the sub-id.
    for (int subId = 0; subId <= 9; ++subId)
        CB_card_subid->addItem(QString::number(subId));
    E_card_read = new QLineEdit(this);
    E_card_read->setObjectName("E_card_read");
    E_card_read->setPlaceholderText("<card-id>");
    E_card_read->setGeometry(14, 72, 209, 24);
    L_status = PlainLabel(QString(), this);
    L_status->setObjectName("L_status");
    L_status->setWordWrap(true);
    L_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_status->setGeometry(14, 104, 300, 114);

    btnWriteCard = Button(this, "btnWriteCard", "Write", QRect(234, 32, 80, 26));
    btnReadCard = Button(this, "btnReadCard", "Read", QRect(234, 70, 80, 26));
    btnFreshSubId = Button(this, "btnFreshSubId", QString(), QRect(14, 226, 130, 26));
    btnFreshSubId->hide();
    btnOk = Button(this, "btnOk", "Exit", QRect(234, 226, 80, 26));
    btnOk->setDefault(true);
    connect(btnWriteCard, &QPushButton::clicked, this, &TFAssignCard_RDW125::btnWriteCardClick);
    connect(btnReadCard, &QPushButton::clicked, this, &TFAssignCard_RDW125::btnReadCardClick);
    connect(btnFreshSubId, &QPushButton::clicked, this, &TFAssignCard_RDW125::btnFreshSubIdClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    // A window is moved in screen coordinates, hence mapToGlobal. With the owner's centre at (800,
    // 500), the 327 by 262 dialog gets its corner at (637, 369).
    if (QWidget *owner = parentWidget()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

// Exit and Escape both end up here, so neither can close the dialog in the middle of a write. A
// read under way is not waited for.
void TFAssignCard_RDW125::done(int result)
{
    // The session's time-out bounds the wait.
    if (FSession.WritePending()) {
        const TBusyCursor busy;
        // Events must keep running for the answer or the time-out to arrive. User input is held
        // back so that no click starts another command meanwhile, and WaitForMoreEvents sleeps
        // between events instead of spinning.
        while (FSession.WritePending())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    QDialog::done(result);
}

void TFAssignCard_RDW125::Status(const QString &text)
{
    L_status->setText(text);
}

// Called both after a command is started, which turns the buttons off, and after its outcome,
// which turns them on again if the link still stands.
void TFAssignCard_RDW125::Idle()
{
    // One command at a time: its answer is never taken for another's.
    const bool usable = !FSession.Busy() && !FSession.LinkLost();
    btnWriteCard->setEnabled(usable);
    btnReadCard->setEnabled(usable);
    btnFreshSubId->setEnabled(usable);
}

// Joins header, id and sub-id as text before making a number of them. With the format 12XXXY, user
// 45 and sub-id 3, "12", "045" and "3" give 120453.
void TFAssignCard_RDW125::btnWriteCardClick()
{
    qint64 number = 0;
    try {
        // No sub-id is selected after ShowCard met one that the list does not have. Throwing here
        // shares the error box below with a number that does not fit.
        if (CB_card_subid->currentIndex() < 0)
            throw Exception("Choose the sub-id to write, then press Write again.");
        number = TCardFormat::Number(E_card_header->text() + E_card_id->text() +
                                     FFormat.SubIdPart(CB_card_subid->currentText().toInt()));
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
        return;
    }
    // An offer belongs to the write before this one, so it goes as soon as a new number is ready.
    btnFreshSubId->hide();
    try {
        if (FSession.Write(number))
            Status("Writing card " + QString::number(number) + "...");
        else if (!FSession.Busy())
            Status(QStringLiteral("The card reader/writer is not connected: open this dialog again."));
    } catch (const Exception &e) {
        Status(e.Message());
        TMsg::ShowError(e.Message());
    }
    Idle();
}

void TFAssignCard_RDW125::btnReadCardClick()
{
    try {
        if (FSession.Read())
            Status(QStringLiteral("Reading the card..."));
    } catch (const Exception &e) {
        Status(e.Message());
        TMsg::ShowError(e.Message());
    }
    Idle();
}

void TFAssignCard_RDW125::btnFreshSubIdClick()
{
    if (FFreshSubId < 0)
        return;
    // btnWriteCardClick takes the sub-id from the box, so it must be selected first. A sub-id
    // outside the list selects nothing, and the write is then refused with a message.
    CB_card_subid->setCurrentIndex(CB_card_subid->findText(QString::number(FFreshSubId)));
    btnWriteCardClick();
}

// Shows what was read and, for this user's card, selects its sub-id. With the prefix "12045", card
// 120453 selects 3. If the rest is empty or not in the list, the selection is cleared and Write
// asks for a choice.
void TFAssignCard_RDW125::ShowCard(std::optional<qint64> number, const QString &otherwise)
{
    E_card_read->setText(number ? "Card Id.: " + QString::number(*number) : otherwise);
    if (!number)
        return;
    const QString digits = QString::number(*number);
    const QString prefix = E_card_header->text() + E_card_id->text();
    if (!digits.startsWith(prefix))
        return; // another user's card: the sub-id stays as chosen
    bool isNumber = false;
    const int subId = digits.mid(prefix.size()).toInt(&isNumber, 10);
    CB_card_subid->setCurrentIndex(isNumber ? CB_card_subid->findText(QString::number(subId)) : -1);
}

void TFAssignCard_RDW125::Written(const TCardWriteResult &result)
{
    Idle();
    const QString number = QString::number(result.number);
    // An acknowledged write shows what the card holds even when it is not the number written;
    // without either sign of success the field shows the write error.
    if (result.Verified() || result.acknowledged)
        ShowCard(result.holds, "<Card Read ERROR>");
    else
        E_card_read->setText("<Card Write ERROR>");
    QString status = result.Verified()
                         ? "Card " + number + " is written: the card reads it back."
                         : "Card " + number + " is not written: " + result.Failure() +
                               (result.holds && result.answered && !result.acknowledged
                                    ? " (the card holds " + QString::number(*result.holds) + ")."
                                    : QStringLiteral("."));
    // The card's own outcome is put on the label before the server is asked; the registration's
    // sentence is added to it afterwards.
    Status(status);
    TCardWriteReport report{result, Register(result)};
    if (report.registration)
        Status(status + " " + report.registration->sentence);
    // Comes last, so the report carries the registration too. Failed writes are reported as well.
    if (FOnWritten)
        FOnWritten(report);
}

// Gives nullopt when registration was not tried: no server, a card not verified, or registration
// switched off. The settings are asked for again at each write.
std::optional<TCardRegistrationResult> TFAssignCard_RDW125::Register(const TCardWriteResult &result)
{
    if (!FApi || !result.Verified())
        return std::nullopt;
    const TCardRegistrationSettings settings = TCardRegistrationSettings::Read();
    if (!settings.enabled)
        return std::nullopt;
    const TBusyCursor busy;
    TCardRegistration registration(*FApi, settings);
    const TCardRegistrationResult registered = registration.Register(FUserId, QString::number(result.number));
    if (registered.state == CardServerState::Taken)
        OfferFreshSubId(registration);
    return registered;
}

void TFAssignCard_RDW125::OfferFreshSubId(TCardRegistration &registration)
{
    // Cleared first, so a failed or empty search leaves no earlier sub-id behind for
    // btnFreshSubIdClick.
    FFreshSubId = -1;
    try {
        const std::optional<int> fresh = registration.FreshSubId(E_card_header->text() + E_card_id->text(),
                                                                 FFormat, CB_card_subid->currentIndex());
        if (!fresh)
            return;
        FFreshSubId = *fresh;
    } catch (const Exception &) {
        return; // the offer is a help; the card's outcome is already said
    }
    btnFreshSubId->setText("Write sub-id " + QString::number(FFreshSubId));
    btnFreshSubId->show();
}
