#pragma once

#include "encoder/RDW125.h"
#include "shell/CommandLine.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <future>
#include <memory>
#include <optional>

class QLineEdit;
class QModelIndex;
class QTableView;
class QTabWidget;
class QToolButton;
class TCardLog;
class TCardPrinter;
class TFAppBottomPanel;
class TFCardLog;
class TFAppConfig;
class TFUserPhoto;
class TdmDDBB;
class TDM_BS2API;
class TDM_PopupGadgets;
class TUser;
struct TCardWriteReport;
class TUsers;
class TUsersModel;
struct TBatchUser;
struct TCardPrinting;
struct TProgramParts;

// The main window: a tab control whose tabs are never shown, with the
// configuration page, the user list page, the user card page and the card
// log page, and the bottom panel that moves between them.
class TFMain : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs the start-up (login test, user list);
    // `arguments` are the command-line arguments after the program name.
    TFMain(const QStringList &arguments, const TProgramParts &parts, QWidget *parent = nullptr);
    ~TFMain() override;

    void OpenUserList();
    bool UserListShown() const;

    const TCommandLineOptions &CommandLine() const { return FCommandLine; }
    TFAppConfig *AppConfig() const { return FAppConfig; }
    TFAppBottomPanel *AppBottomPanel() const { return FAppBottomPanel; }
    const TUsersModel *UsersModel() const { return FUsersModel; }
    TFUserPhoto *FUserPhoto() const { return FFUserPhoto; }
    TFCardLog *FCardLogPage() const { return FFCardLog; }
    // The users selected in the grid, in the grid's order.
    QList<TBatchUser> SelectedUsers() const;

public slots:
    void FAppConfigBtn_AccesAplicacioClick();
    void imgConfigClick();
    void btnFiltreClick();
    void SG_usersCellSelectClick(const QModelIndex &index);
    void SG_usersCellDblClick(const QModelIndex &index);
    void FUserPhotobtnNextUseerClick();
    void FUserPhotobtnPreviousUserClick();
    void btnPrintSelectedClick();
    void imgCardLogClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    QWidget *CreateUserListPage();
    void FormCreate(const QStringList &arguments);
    void OfferDatabasePath();
    // The card design and printer calibration items of the configuration page.
    void OfferCardSettings();
    // Where several desks share the card log and templates.
    void OfferDatabaseServer();
    void OfferCardRegistration();
    void FormClose();
    bool LoadUsers(TUsers &loaded); // false when the operator cancelled
    // The list goes to be freed beside the window's thread; an empty one takes its place.
    void FreeUsers();
    // Shows the card of the user in a row of the (filtered) grid.
    void ShowUserOfRow(int row);
    void StepUser(int step);
    TCardPrinting Printing() const;
    std::optional<TBatchUser> FindUser(const QString &user_id) const;
    void LogCardWritten(const TUser &user, const TCardWriteReport &report);

    QTabWidget *TC;
    QWidget *TI_config;
    QWidget *TI_aplicacio;
    QWidget *TI_photo_card;
    QWidget *TI_card_log;
    TFUserPhoto *FFUserPhoto;
    TFAppConfig *FAppConfig;
    QLineEdit *eFiltre;
    QToolButton *btnFiltre;
    QToolButton *btnPrintSelected;
    QTableView *SG_users;
    TUsersModel *FUsersModel;
    TFAppBottomPanel *FAppBottomPanel;
    TdmDDBB &FDDBB;
    TCardLog &FCardLog;
    TDM_BS2API &FServer;
    TRDW125SerialOpener FSerialOpener;
    // Lives as long as the card screen: it shares the template file's connection with it.
    std::unique_ptr<TCardPrinter> FCardPrinter;
    // The style gadgets' data (it enumerates the fonts), shared by the screens' gadgets.
    std::unique_ptr<TDM_PopupGadgets> FPopupGadgets;
    TFCardLog *FFCardLog;

    std::unique_ptr<TUsers> users;
    std::future<void> FFreeing; // the list before, being freed
    TCommandLineOptions FCommandLine;
    bool FClosed = false;
};
