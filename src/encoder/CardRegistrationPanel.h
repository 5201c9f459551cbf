#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TDM_BS2API;

// The configuration page's choice of whether cards written in the assign-card dialog are registered
// on the server, and with which of the server's card types and Wiegand formats, listed from it.
// Every change is stored at once.
class TCardRegistrationPanel : public QWidget
{
public:
    static constexpr int PreferredHeight = 118;
    // The server to list from; nullptr while there is no login.
    using TServer = std::function<TDM_BS2API *()>;

    TCardRegistrationPanel(TServer server, QWidget *parent);

    void btnRegisterListClick();

private:
    void Save();

    TServer FServer;
    QCheckBox *cbRegisterCards;
    QComboBox *CB_register_card_type;
    QComboBox *CB_register_wiegand;
    QPushButton *btnRegisterList;
    QLabel *L_register_status;
};
