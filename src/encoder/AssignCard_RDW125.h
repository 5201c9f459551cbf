#pragma once

#include "encoder/CardNumber.h"
#include "encoder/CardRegistration.h"
#include "encoder/CardWriteReport.h"
#include "encoder/CardWriteSession.h"
#include "encoder/RDW125.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDM_BS2API;

// The dialog that writes a card number made of a user's id onto the card on the RDW125 and reads
// the card back. When registration is switched on and the card holds the number written, the card
// is registered on the server and added to the user's cards.
class TFAssignCard_RDW125 : public QDialog
{
    Q_OBJECT
public:
    // Told of every card number the operator wrote, once its outcome is known.
    using TCardWritten = std::function<void(const TCardWriteReport &report)>;

    // Connects the reader, shows the dialog modally and answers true once it was shown; false,
    // after "RDW125 Connnection Error", when the reader cannot be connected; the opener opens its
    // port (the real serial port when empty). `api`, when given and registration is switched on in
    // the settings, is the server written cards are registered on.
    // Throws Exception for a card format or user id that make no card number.
    static bool Execute(QWidget *_Owner, const QString &_titol, const QString &_user_id,
                        const QString &_card_type, const QString &_card_format,
                        const TRDW125SerialSettings &line, TDM_BS2API *api = nullptr,
                        TCardWritten onWritten = nullptr, const TRDW125SerialOpener &opener = {});

    // The dialog on a connected driver, which must outlive it. Without `api` nothing is registered.
    TFAssignCard_RDW125(QWidget *owner, TRDW125K &driver, const QString &_card_type,
                        const TCardFormat &format, const QString &_user_id,
                        const QString &portName = QString(), TDM_BS2API *api = nullptr);
    ~TFAssignCard_RDW125() override;

    void SetOnWritten(TCardWritten onWritten) { FOnWritten = std::move(onWritten); }
    void SetAnswerTimeout(int ms) { FSession.SetAnswerTimeout(ms); }

    TRDW125K_TipusTarja card_type() const { return Fcard_type; }

    // Closes once a write under way has ended, so its outcome reaches the log.
    void done(int result) override;

public slots:
    void btnWriteCardClick();
    void btnReadCardClick();
    void btnFreshSubIdClick();

private:
    void CreateControls();
    void Written(const TCardWriteResult &result);
    void ShowCard(std::optional<qint64> number, const QString &otherwise);
    std::optional<TCardRegistrationResult> Register(const TCardWriteResult &result);
    void OfferFreshSubId(TCardRegistration &registration);
    void Status(const QString &text);
    void Idle();

    TRDW125K_TipusTarja Fcard_type;
    TCardFormat FFormat;
    TCardWriteSession FSession;
    TDM_BS2API *FApi;
    QString FUserId;
    QLineEdit *E_card_header;
    QLineEdit *E_card_id;
    QComboBox *CB_card_subid;
    QLineEdit *E_card_read;
    QLabel *L_status;
    QPushButton *btnWriteCard;
    QPushButton *btnReadCard;
    QPushButton *btnFreshSubId;
    QPushButton *btnOk;
    TCardWritten FOnWritten;
    int FFreshSubId = -1;
};
