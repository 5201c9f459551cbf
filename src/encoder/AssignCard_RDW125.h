#pragma once

#include "encoder/CardNumber.h"
#include "encoder/RDW125.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

// The dialog that writes a card number made of a user's id onto the card on the
// RDW125 and reads the card back. It tells the server nothing.
class TFAssignCard_RDW125 : public QDialog
{
    Q_OBJECT
public:
    // Told of every card number the operator wrote: the number and, when the write failed, why.
    using TCardWritten = std::function<void(const QString &cardNumber, const QString &failure)>;

    // Connects the reader, shows the dialog modally and answers true once it was
    // shown; false, after "RDW125 Connnection Error", when the reader cannot be
    // connected. `rdw125_device`, when given, names the port instead of the number; the
    // opener opens it (the real serial port when empty).
    // Throws Exception for a card format or user id that make no card number.
    static bool Execute(QWidget *_Owner, const QString &_titol, const QString &_user_id,
                        const QString &_card_type, const QString &_card_format, int rdw125_port,
                        int rdw125_baudrate, int rdw125_databits, int rdw125_stopbits, int rdw125_parity,
                        const QString &rdw125_device = QString(), TCardWritten onWritten = nullptr,
                        const TRDW125SerialOpener &opener = {});

    // The dialog on a connected driver, which must outlive it.
    TFAssignCard_RDW125(QWidget *owner, TRDW125K &driver, const QString &_card_type,
                        const TCardFormat &format, const QString &_user_id);
    ~TFAssignCard_RDW125() override;

    void SetOnWritten(TCardWritten onWritten) { FOnWritten = std::move(onWritten); }

    TRDW125K_TipusTarja card_type() const { return Fcard_type; }

public slots:
    void btnWriteCardClick();
    void btnReadCardClick();

private:
    void CreateControls();
    void OnWriteAnswer(bool correcte);
    void OnReadAnswer(bool correcte, qint64 id);
    void Written(const QString &failure);

    TRDW125K &FDriver;
    TRDW125K_TipusTarja Fcard_type;
    TCardFormat FFormat;
    QLineEdit *E_card_header;
    QLineEdit *E_card_id;
    QComboBox *CB_card_subid;
    QLineEdit *E_card_read;
    QPushButton *btnWriteCard;
    QPushButton *btnReadCard;
    QPushButton *btnOk;
    TCardWritten FOnWritten;
    QString FWriting; // the number of the write under way
};
