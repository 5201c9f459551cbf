#pragma once

#include "base/Exception.h"

#include <QColor>
#include <QFrame>
#include <QPushButton>
#include <QString>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TAPIRegistry;
class TDM_BS2API;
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *FHeader;
    QWidget *FLine;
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
// unlocks the application, the owner of the one server client, and the
// settings items the application adds at start-up.
class TFAppConfig : public QFrame
{
    Q_OBJECT
public:
    explicit TFAppConfig(QWidget *parent = nullptr);
    ~TFAppConfig() override;

    bool Inicialitzar(QWidget *cform, bool activar_control_acces, QPushButton *_btn_acces_aplicacio,
                      int def_width, int def_height);
    void VisualitzarSettings(bool activar_control_acces, bool show_components);
    void GravarMidaFinestra(QWidget *cform);
    void Tancar(QWidget *cform, bool _gravar_mida_finestra);
    void API_OpenDialogField(const QString &nom, const QString &descripcio, const QString &_default,
                             TOpenDialog_File_or_Directory open_dialog);

    TDM_BS2API *gAPI() const { return FgAPI.get(); }
    bool LoginPassed() const;

public slots:
    void btn_try_api_loginClick();
    void E_bs2_password_return();
    void Btn_password_showClick();
    void Btn_bs2_api_ca_fileClick();
    void Btn_bs2_api_trusted_forgetClick();
    void Camp_Dialeg_FitxerClick();
    void Camp_Dialeg_DirectoriClick();

private:
    void CreateServerItem();
    TListBoxItem *CrearItemSettings(const QString &descripcio, int height);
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

    QPushButton *Btn_AccesAplicacio = nullptr;
    std::unique_ptr<TDM_BS2API> FgAPI;
    std::vector<std::unique_ptr<TListBoxItem>> lbiSettings;

    QScrollArea *LB_components;
    QVBoxLayout *FItemsLayout;
    QFrame *P_service;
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
};
