#pragma once

#include "template_store/ServerSettings.h"

#include <QFrame>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmDDBB;

// The configuration page's database server item: where several desks keep one card log and one set
// of templates. Saving connects at once; without a host the local file keeps everything. Rows
// that wait for the server are sent again every half minute, and the item says how many wait.
class TFDatabaseServer : public QFrame
{
    Q_OBJECT
public:
    static constexpr int RetryMsecs = 30000;
    // The item's height on the configuration page, header included.
    static constexpr int PreferredHeight = 280;

    TFDatabaseServer(TdmDDBB &ddbb, QWidget *parent = nullptr);

    void btnDbServerSaveClick();
    void btnDbServerPublishClick();
    // Sends what waits and shows the state.
    void SendWaiting();

    QLabel *StateLabel() const { return L_db_server_state; }

private:
    TServerSettings Edited() const;
    void Show(const TServerSettings &settings);
    // Uses the setting from now on: connects and sends what waits, or tells why it cannot.
    void Apply(const TServerSettings &settings);
    void ShowState(const QString &problem);

    TdmDDBB &FDDBB;
    QString FStoredPassword;
    QTimer FRetry;
    QLineEdit *E_db_server_host;
    QLineEdit *E_db_server_port;
    QLineEdit *E_db_server_database;
    QLineEdit *E_db_server_user;
    QLineEdit *E_db_server_password;
    QLineEdit *E_db_server_ca_file;
    QCheckBox *CB_db_server_verify;
    QLineEdit *E_desk_name;
    QPushButton *btnDbServerSave;
    QPushButton *btnDbServerPublish;
    QLabel *L_db_server_state;
};
