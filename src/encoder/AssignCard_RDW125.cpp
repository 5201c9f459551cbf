#include "encoder/AssignCard_RDW125.h"

#include "base/Exception.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"

#include <QComboBox>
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
    button->setAutoDefault(false);
    return button;
}

} // namespace

bool TFAssignCard_RDW125::Execute(QWidget *_Owner, const QString &_titol, const QString &_user_id,
                                  const QString &_card_type, const QString &_card_format, int rdw125_port,
                                  int rdw125_baudrate, int rdw125_databits, int rdw125_stopbits,
                                  int rdw125_parity, const QString &rdw125_device, TCardWritten onWritten,
                                  const TRDW125SerialOpener &opener)
{
    // A format or id that makes no number is refused before the port is touched.
    const TCardFormat format(_card_format);
    format.IdPart(_user_id);

    TRDW125K driver(opener ? opener : TRDW125K::OpenSerialPort);
    QString reason;
    driver.OnLecturaMissatge = [&reason](const QString &text) {
        if (!text.startsWith('<'))
            reason = text;
    };
    const QString portName = rdw125_device.isEmpty() ? TRDW125K::SerialPortName(rdw125_port) : rdw125_device;
    if (!driver.ConnectarSerial(
            {portName, rdw125_baudrate, rdw125_databits, rdw125_stopbits, rdw125_parity})) {
        TMsg::MsgBox("RDW125 Connnection Error" + (reason.isEmpty() ? QString() : "\n\n" + reason),
                     TMsgDlgType::mtError, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    driver.OnLecturaMissatge = nullptr;
    TFAssignCard_RDW125 dialog(_Owner, driver, _card_type, format, _user_id);
    if (!_titol.isEmpty())
        dialog.setWindowTitle(_titol);
    dialog.SetOnWritten(std::move(onWritten));
    dialog.exec();
    return true;
}

TFAssignCard_RDW125::TFAssignCard_RDW125(QWidget *owner, TRDW125K &driver, const QString &_card_type,
                                         const TCardFormat &format, const QString &_user_id)
    : QDialog(owner), FDriver(driver), Fcard_type(_card_type == "Q5" ? RDW125_V1 : RDW125_V0), FFormat(format)
{
    CreateControls();
    E_card_header->setText(FFormat.Header());
    E_card_id->setText(FFormat.IdPart(_user_id));
    CB_card_subid->setCurrentIndex(0);
    CB_card_subid->setFocus(); // the one choice the operator makes before Write
    FDriver.OnWrite = [this](bool correcte) { OnWriteAnswer(correcte); };
    FDriver.OnRead = [this](bool correcte, qint64 id) { OnReadAnswer(correcte, id); };
}

TFAssignCard_RDW125::~TFAssignCard_RDW125()
{
    FDriver.OnWrite = nullptr;
    FDriver.OnRead = nullptr;
}

void TFAssignCard_RDW125::CreateControls()
{
    setObjectName("FAssignCard_RDW125");
    setWindowTitle("Assign Card Id.");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(327, 147);

    auto *L_card_id = PlainLabel("Card Id.:", this);
    L_card_id->setObjectName("L_card_id");
    L_card_id->move(16, 10);
    E_card_header = ReadOnlyEdit(this, "E_card_header", "<header>", QRect(16, 32, 57, 24));
    E_card_id = ReadOnlyEdit(this, "E_card_id", "<id>", QRect(80, 32, 97, 24));
    CB_card_subid = new QComboBox(this);
    CB_card_subid->setObjectName("CB_card_subid");
    CB_card_subid->setGeometry(184, 32, 38, 24);
    for (int subId = 0; subId <= 9; ++subId)
        CB_card_subid->addItem(QString::number(subId));
    E_card_read = new QLineEdit(this);
    E_card_read->setObjectName("E_card_read");
    E_card_read->setPlaceholderText("<card-id>");
    E_card_read->setGeometry(14, 72, 209, 24);

    btnWriteCard = Button(this, "btnWriteCard", "Write", QRect(234, 32, 80, 26));
    btnReadCard = Button(this, "btnReadCard", "Read", QRect(234, 70, 80, 26));
    btnOk = Button(this, "btnOk", "Exit", QRect(234, 110, 80, 26));
    btnOk->setDefault(true);
    connect(btnWriteCard, &QPushButton::clicked, this, &TFAssignCard_RDW125::btnWriteCardClick);
    connect(btnReadCard, &QPushButton::clicked, this, &TFAssignCard_RDW125::btnReadCardClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    if (QWidget *owner = parentWidget()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

void TFAssignCard_RDW125::btnWriteCardClick()
{
    qint64 number = 0;
    try {
        if (CB_card_subid->currentIndex() < 0)
            throw Exception("Choose the sub-id to write, then press Write again.");
        number = TCardFormat::Number(E_card_header->text() + E_card_id->text() +
                                     FFormat.SubIdPart(CB_card_subid->currentText().toInt()));
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
        return;
    }
    FWriting = QString::number(number);
    try {
        if (!FDriver.Write125(Fcard_type, false, number))
            Written(QStringLiteral("the card reader/writer is not connected"));
    } catch (const Exception &e) {
        Written(e.Message());
        TMsg::ShowError(e.Message());
    }
}

void TFAssignCard_RDW125::Written(const QString &failure)
{
    if (FOnWritten && !FWriting.isEmpty())
        FOnWritten(FWriting, failure);
    FWriting.clear();
}

void TFAssignCard_RDW125::btnReadCardClick()
{
    try {
        FDriver.Read125();
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
}

void TFAssignCard_RDW125::OnWriteAnswer(bool correcte)
{
    Written(correcte ? QString() : QStringLiteral("the card did not take the number"));
    if (correcte)
        btnReadCardClick(); // read back at once, so the card shows what it holds
    else
        E_card_read->setText("<Card Write ERROR>");
}

void TFAssignCard_RDW125::OnReadAnswer(bool correcte, qint64 id)
{
    const QString digits = QString::number(id);
    E_card_read->setText(correcte ? "Card Id.: " + digits : "<Card Read ERROR>");
    if (!correcte)
        return;
    const QString prefix = E_card_header->text() + E_card_id->text();
    if (!digits.startsWith(prefix))
        return; // another user's card: the sub-id stays as chosen
    bool isNumber = false;
    const int subId = digits.mid(prefix.size()).toInt(&isNumber, 10);
    CB_card_subid->setCurrentIndex(isNumber ? CB_card_subid->findText(QString::number(subId)) : -1);
}
