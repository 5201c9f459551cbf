#pragma once

#include "base/Exception.h"
#include "config/ServiceControl.h"

#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TAPIRegistry;
class TDM_BS2API;
class TServicePanel;
class TTabControl_amb_Variables;
struct TConnectionSettings;

// Kind of file-system value a dialog field holds.
enum TOpenDialog_File_or_Directory
{
    OD_File,
    OD_Directory,
    OD_Directory_File
};

// Raised by TFAppConfig::Inicialitzar when the settings store cannot be used;
// the operator has already been told, main ends the program.
class TStartupAborted : public Exception
{
public:
    using Exception::Exception;
};

// One strip of the configuration list: an upper-case header at the top, a thin
// separator at the bottom and its fields at fixed places in between.
class TListBoxItem : public QFrame
{
    Q_OBJECT
public:
    TListBoxItem(QWidget *parent, const QString &header, int height, const QColor &headerColor);

    QLabel *Header() const { return FHeader; }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    // Keeps a child filling the room below the header, inside margins.
    void AlignClient(QWidget *child, const QMargins &margins);
    // Keeps a child of the given height at the bottom, inside margins.
    void AlignBottom(QWidget *child, int height, const QMargins &margins);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct TAligned
    {
        QWidget *Child;
        int Height; // 0: fills below the header
        QMargins Margins;
    };
    void Arrange(const TAligned &aligned);

    QLabel *FHeader;
    QWidget *FLine;
    std::vector<TAligned> FAligned;
    int FTag = 0;
};

// A push button bound to a path setting; its text wraps onto more lines.
class TPathButton : public QPushButton
{
    Q_OBJECT
public:
    TPathButton(QWidget *parent, const QString &tagString);

    QString Text() const;
    void SetText(const QString &text);
    const QString &TagString() const { return FTagString; }

private:
    QLabel *FLabel;
    QString FTagString;
};

// The configuration page: server connection settings with the login test that
// unlocks the application by logging the program's server client in, and the
// settings items the application adds at start-up.
class TFAppConfig : public QFrame
{
    Q_OBJECT
public:
    // server: the client the login test logs in, the caller's, which outlives the page.
    // serviceControl: the companion service's manager; without one there is no service panel.
    explicit TFAppConfig(TDM_BS2API &server, QWidget *parent = nullptr,
                         TServiceControlFactory serviceControl = SystemServiceControl());
    ~TFAppConfig() override;

    bool Inicialitzar(QWidget *cform, bool activar_control_acces, QPushButton *_btn_acces_aplicacio,
                      int def_width, int def_height);
    void VisualitzarSettings(bool activar_control_acces, bool show_components);
    void GravarMidaFinestra(QWidget *cform);
    void Tancar(QWidget *cform, bool _gravar_mida_finestra);
    void API_OpenDialogField(const QString &nom, const QString &descripcio, const QString &_default,
                             TOpenDialog_File_or_Directory open_dialog);

    // Further builders; each adds one hidden settings item whose fields keep their values under nom.
    void API_Field(const QString &nom, const QString &descripcio, const QString &_default, bool password);
    void API_FieldNumeric(const QString &nom, const QString &descripcio, const QString &_default,
                          int max_length);
    void API_FieldBool(const QString &nom, const QString &descripcio, const QString &text_checkbox,
                       bool _default);
    void API_FieldCombobox(const QString &nom, const QString &descripcio, const QString &_default,
                           const QString &tipus_seleccionable);
    // Only made and returned: the caller fills it and puts it in the list.
    TListBoxItem *API_Panel(const QString &descripcio, int h);
    // Adds one hidden settings item holding the widget that make builds inside it.
    void API_ItemWidget(const QString &nom, const QString &descripcio, int h,
                        const std::function<QWidget *(TListBoxItem *item)> &make);
    void TimerPeriodically_Afegir(const QString &nom, const QString &descripcio, int def_repeat_each_hour,
                                  int def_repeat_each_minute, bool enable_option, const QString &enable_name,
                                  bool def_check, int def_start_time_hour, int def_start_time_minute);
    void TimerRepeatedly_Afegir(const QString &nom, const QString &descripcio, int def_repeat_freq_hour,
                                int def_repeat_freq_minute);
    void API_BasicAuthenticator(const QString &nom, const QString &descripcio, const QString &tipus,
                                int doc_height, const QString &doc_text, const QString &_url_key,
                                const QString &_url_desc, const QString &_username_key,
                                const QString &_username_desc, const QString &_password_key,
                                const QString &_password_desc);
    void API_Multi_BasicAutheticator(const QString &nom, const QString &descripcio, const QString &_url,
                                     bool _multi_account);
    void API_OAuth2(const QString &nom, const QString &descripcio, const QString &_url,
                    const QString &_grant_type);
    void API_Multi_APIKey(const QString &nom, const QString &descripcio, const QString &_url, bool isMulti,
                          const QString &_url_header, const QString &_apikey_header,
                          std::function<void(TTabControl_amb_Variables *)> procedure_verify_access);
    void API_Multi_IPPort(const QString &nom, const QString &descripcio, const QString &tipus,
                          bool es_1_main);
    // The stored account names into the combo box, the first one selected.
    static void API_Multi_BasicAutheticator_GetList(const QString &_nom, QComboBox *combo);
    static void API_Multi_APIKey_GetList(const QString &_nom, QComboBox *combo);

    bool LoginPassed() const;

public slots:
    void btn_try_api_loginClick();
    void E_bs2_password_return();
    void Btn_password_showClick();
    void Btn_bs2_api_ca_fileClick();
    void Btn_bs2_api_trusted_forgetClick();
    void Camp_Dialeg_FitxerClick();
    void Camp_Dialeg_DirectoriClick();
    // With a sender (a click) it also starts the service action that fits; without, it only refreshes.
    void Btn_ServiceClick(QObject *Sender);

private:
    // While a login test waits for the server: the last reason goes, the page says the test runs,
    // and the test's button, which alone takes input meanwhile, cancels it.
    class TLoginTestRunning
    {
    public:
        explicit TLoginTestRunning(TFAppConfig &frame);
        ~TLoginTestRunning();
        TLoginTestRunning(const TLoginTestRunning &) = delete;
        TLoginTestRunning &operator=(const TLoginTestRunning &) = delete;

    private:
        TFAppConfig &FFrame;
    };

    void CreateServerItem();
    TListBoxItem *CrearItemSettings(const QString &descripcio, int height);
    // Opens the settings folder, adds a settings item for nom to the list and lets fields fill it.
    void AddSettingsItem(const QString &nom, const QString &descripcio, int height,
                         const std::function<void(TAPIRegistry &, TListBoxItem *)> &fields);
    void Camp_Dialeg(TAPIRegistry &reg, TListBoxItem *item, int x, int y, int width, const QString &nom,
                     const QString &_default, TOpenDialog_File_or_Directory open_dialog);
    void RestoreWindowGeometry(TAPIRegistry &reg, QWidget *cform, int def_width, int def_height);
    void LoadSettingsAPI(TAPIRegistry &reg);
    TConnectionSettings EditedSettings() const;
    void ProvarLoginAPI();
    void UseTrustedCertificate();
    bool TrustPresentedCertificate();
    void GravarSettingsAPI();
    void VisualitzarItems(bool api_visible, bool others_visible);
    // remark: why the login failed, or what went wrong after it passed; empty when all went well.
    void ShowLoginState(bool passed, const QString &remark);
    void SetBottomPanelVisible(bool visible);
    void SetServicePanelVisible(bool visible);
    void ShowPasswordPrompt();

    QPushButton *Btn_AccesAplicacio = nullptr;
    TDM_BS2API &FServer;
    std::vector<std::unique_ptr<TListBoxItem>> lbiSettings;

    QScrollArea *LB_components;
    QVBoxLayout *FItemsLayout;
    TServicePanel *P_service = nullptr; // only where there is a service manager
    TListBoxItem *LBI_bs2_api;
    QLabel *L_bs2_api_header;
    QLabel *L_bs2_api_error;
    QRadioButton *RB_http;
    QRadioButton *RB_https;
    QLineEdit *E_bs2_api_ip;
    QLineEdit *E_bs2_api_port;
    QLabel *L_bs2_api_port_slash;
    QLabel *L_bs2_api_ta_port;
    QLineEdit *E_bs2_api_ta_port;
    QLineEdit *E_bs2_userid;
    QLineEdit *E_bs2_password;
    QToolButton *Btn_bs2_password;
    QPushButton *btn_try_api_login;
    QLineEdit *E_bs2_api_ca_file;
    QToolButton *Btn_bs2_api_ca_file;
    QPushButton *Btn_bs2_api_trusted_forget;
    // The password of the last login that passed (or the stored one): an empty field keeps it.
    QString FStoredPassword;
};
