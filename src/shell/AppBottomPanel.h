#pragma once

#include "canvas/Icons.h"

#include <QFrame>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <map>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

enum TFHelp
{
    helpSingle,
    helpMultiLanguage
};

// The strip along the bottom of a window: the buttons that move between its
// pages, two refresh buttons a window may attach to pages, and the help links.
// It follows the watched tab control and shows, enables and greys its buttons
// to suit the page on show.
class TFAppBottomPanel : public QFrame
{
    Q_OBJECT
public:
    using TLinkOpener = std::function<void(const QUrl &)>;

    explicit TFAppBottomPanel(QWidget *parent = nullptr);

    void Inicialitzar(QTabWidget *_tc, QWidget *_ti_config, QWidget *_ti_settings, QWidget *_ti_test,
                      QWidget *_ti_user_id_change, QWidget *_ti_aplicacio, TFHelp _help);
    void AddRefresh(QToolButton *_btnRefresh, QWidget *_visibleOnTabItem, const QString &_hint);
    // The card log page, which the imgCardLog button opens; none hides the button.
    void SetCardLogPage(QWidget *page);

    // Help links go to the desktop's default application; tests put an observer here.
    void SetLinkOpener(TLinkOpener opener) { FLinkOpener = std::move(opener); }

    QPushButton *Btn_AccesAplicacio() const { return FBtn_AccesAplicacio; }
    QToolButton *imgConfig() const { return FimgConfig; }
    QToolButton *imgSettings() const { return FimgSettings; }
    QToolButton *imgTest() const { return FimgTest; }
    QToolButton *imgUserIdChange() const { return FimgUserIdChange; }
    QToolButton *imgAplicacio() const { return FimgAplicacio; }
    QToolButton *imgCardLog() const { return FimgCardLog; }
    QToolButton *btnRefresh_A() const { return FbtnRefresh_A; }
    QToolButton *btnRefresh_B() const { return FbtnRefresh_B; }
    QComboBox *CB_Language() const { return FCB_Language; }
    QToolButton *imgHelp() const { return FimgHelp; }
    QMenu *PUpMnu_help() const { return FPUpMnu_help; }
    const TImageList &ImageList() const { return FImageList; }

public slots:
    void TabControlChange();
    void CB_LanguageChange();
    void MenuItemHelpClick(QAction *Sender);

private:
    QToolButton *CreatePageImage(const char *name, const QString &icon, const QString &hint);
    QToolButton *CreateRefreshButton(const char *name);
    void HidePageButtons();
    void BuildHelpMenu(const QString &language);
    void ShowPopupHelp();
    static void SetImageState(QToolButton *image, bool visible, bool enabled);
    bool IsPage(QWidget *page) const;

    QTabWidget *TC = nullptr;
    QWidget *TI_config = nullptr;
    QWidget *TI_settings = nullptr;
    QWidget *TI_test = nullptr;
    QWidget *TI_user_id_change = nullptr;
    QWidget *TI_aplicacio = nullptr;
    QPointer<QWidget> TI_card_log;

    QPushButton *FBtn_AccesAplicacio;
    QToolButton *FimgConfig;
    QToolButton *FimgSettings;
    QToolButton *FimgTest;
    QToolButton *FimgUserIdChange;
    QToolButton *FimgAplicacio;
    QToolButton *FimgCardLog;
    QToolButton *FbtnRefresh_A;
    QToolButton *FbtnRefresh_B;
    QComboBox *FCB_Language;
    QToolButton *FimgHelp;
    QMenu *FPUpMnu_help;
    TImageList FImageList;
    std::map<QToolButton *, QPointer<QWidget>> FRefreshPages; // the page each attached button shows on
    TLinkOpener FLinkOpener;
};
