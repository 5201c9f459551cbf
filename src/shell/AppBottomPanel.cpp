/*
 * Builds the strip of buttons and keeps it in step with a tab control. The constructor creates
 * every control and hides all but the access button; Inicialitzar then takes the tab control and
 * pages, restores the language and fills the help menu. From there each currentChanged signal runs
 * TabControlChange, which works out the page and refresh buttons afresh from the current page.
 * Inicialitzar itself leaves those buttons hidden until TabControlChange next runs. The click
 * signals of the page and refresh buttons are not connected here.
 */
#include "shell/AppBottomPanel.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "shell/HelpLinks.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

const int ImageWidth = 33;
const qreal DisabledOpacity = 0.4;

// The default link opener. It raises on failure because openUrl only returns false;
// MenuItemHelpClick catches this and shows it.
void OpenWithDesktop(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url))
        throw Exception("The help link \"" + url.toString() +
                        "\" could not be opened. Check that the computer has a default application "
                        "for it (for a web address, a browser).");
}

// The "language" setting; one that cannot be read counts as none, which selects "ENG".
QString StoredLanguage()
{
    try {
        return TAPIRegistry::GetString(SettingsFolder, Setting::Language.Name);
    } catch (const Exception &) {
        return QString();
    }
}

} // namespace

TFAppBottomPanel::TFAppBottomPanel(QWidget *parent)
    : QFrame(parent), FImageList({"Config", "file", "refresh", "trash-add", "trash-delete", "change", "test",
                                  "app-1", "app-2"}),
      FLinkOpener(OpenWithDesktop)
{
    setObjectName("FAppBottomPanel");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 3, 2);
    layout->setSpacing(3);

    FBtn_AccesAplicacio = new QPushButton(">> Aplicacio >>", this);
    FBtn_AccesAplicacio->setObjectName("Btn_AccesAplicacio");
    layout->addWidget(FBtn_AccesAplicacio);

    FimgConfig = CreatePageImage("imgConfig", "Config", tr("Configuration"));
    FimgSettings = CreatePageImage("imgSettings", "app-1", tr("User list"));
    FimgTest = CreatePageImage("imgTest", "test", tr("Test"));
    FimgUserIdChange = CreatePageImage("imgUserIdChange", "change", tr("Change user id"));
    FimgAplicacio = CreatePageImage("imgAplicacio", "app-2", tr("Application"));
    FimgCardLog = CreatePageImage("imgCardLog", "file", tr("Card log"));
    FbtnRefresh_A = CreateRefreshButton("btnRefresh_A");
    FbtnRefresh_B = CreateRefreshButton("btnRefresh_B");
    // The order of this list is the order of the buttons from left to right.
    for (QToolButton *control : {FimgConfig, FimgSettings, FimgTest, FimgUserIdChange, FimgAplicacio,
                                 FimgCardLog, FbtnRefresh_A, FbtnRefresh_B})
        layout->addWidget(control);
    // The stretch takes the spare width, so the language list and the help button added after it
    // sit at the right edge.
    layout->addStretch(1);

    FCB_Language = new QComboBox(this);
    FCB_Language->setObjectName("CB_Language");
    FCB_Language->setToolTip("Selected Language");
    FCB_Language->addItems({"CAT", "ENG", "ESP"});
    layout->addWidget(FCB_Language);

    FPUpMnu_help = new QMenu(this);
    FPUpMnu_help->setObjectName("PUpMnu_help");
    FimgHelp = new QToolButton(this);
    FimgHelp->setObjectName("imgHelp");
    FimgHelp->setIcon(PictoraIcon("help"));
    FimgHelp->setAutoRaise(true);
    FimgHelp->setFixedWidth(ImageWidth);
    FimgHelp->setFocusPolicy(Qt::StrongFocus);
    FimgHelp->setToolTip("Press \"right mouse button\" to Display the Help List");
    // Without this policy Qt does not emit customContextMenuRequested, and the right click would
    // not reach ShowPopupHelp.
    FimgHelp->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right click (or the menu key) as designed; a left click or Space opens it too.
    connect(FimgHelp, &QWidget::customContextMenuRequested, this, &TFAppBottomPanel::ShowPopupHelp);
    connect(FimgHelp, &QToolButton::clicked, this, &TFAppBottomPanel::ShowPopupHelp);
    // The connection is to the menu, not to its items, so it survives BuildHelpMenu clearing and
    // refilling them.
    connect(FPUpMnu_help, &QMenu::triggered, this, &TFAppBottomPanel::MenuItemHelpClick);
    layout->addWidget(FimgHelp);

    // Nothing but the access button until Inicialitzar tells the pages and the help: a start that
    // stops before it leaves no dead controls behind.
    HidePageButtons();
    FCB_Language->hide();
    FimgHelp->hide();
}

void TFAppBottomPanel::HidePageButtons()
{
    for (QToolButton *control : {FimgConfig, FimgSettings, FimgAplicacio, FimgTest, FimgUserIdChange,
                                 FimgCardLog, FbtnRefresh_A, FbtnRefresh_B})
        control->hide();
}

QToolButton *TFAppBottomPanel::CreatePageImage(const char *name, const QString &icon, const QString &hint)
{
    auto *image = new QToolButton(this);
    image->setObjectName(name);
    image->setIcon(PictoraIcon(icon));
    image->setIconSize(QSize(24, 24));
    image->setAutoRaise(true);
    image->setFixedWidth(ImageWidth);
    image->setFocusPolicy(Qt::StrongFocus);
    image->setToolTip(PlainToolTip(hint));
    // SetImageState casts graphicsEffect() to this type unchecked, so every button passed to it
    // must come from here; refresh buttons have no such effect. The button owns the effect.
    image->setGraphicsEffect(new QGraphicsOpacityEffect(image));
    return image;
}

// The tooltip is left to AddRefresh, since the hint depends on the page the button is attached to.
QToolButton *TFAppBottomPanel::CreateRefreshButton(const char *name)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(PictoraIcon("refresh"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

void TFAppBottomPanel::Inicialitzar(QTabWidget *_tc, QWidget *_ti_config, QWidget *_ti_settings,
                                    QWidget *_ti_test, QWidget *_ti_user_id_change, QWidget *_ti_aplicacio,
                                    TFHelp _help)
{
    // The tab control is required, but a page may be null: TabControlChange then skips its button,
    // which stays hidden. The Config button is the exception, as it shows whenever the config page
    // is not current.
    TC = _tc;
    TI_config = _ti_config;
    TI_settings = _ti_settings;
    TI_test = _ti_test;
    TI_user_id_change = _ti_user_id_change;
    TI_aplicacio = _ti_aplicacio;
    // UniqueConnection keeps a second call with the same tab control from running the slot twice
    // for each change.
    connect(TC, &QTabWidget::currentChanged, this, &TFAppBottomPanel::TabControlChange, Qt::UniqueConnection);
    // TabControlChange does not touch the button of a null page, so one left visible by an earlier
    // call has to be hidden here.
    HidePageButtons();

    // Dropped before the index changes below, so that restoring the stored language is not taken
    // for a choice and saved again. It also keeps a repeated call from connecting twice.
    disconnect(FCB_Language, nullptr, this, nullptr);
    if (_help == helpMultiLanguage) {
        FCB_Language->show();
        FimgHelp->show();
        // findText gives -1 for a language not in the list, say "FRA", and the default is selected
        // instead.
        const int stored = FCB_Language->findText(StoredLanguage());
        FCB_Language->setCurrentIndex(stored >= 0 ? stored
                                                  : FCB_Language->findText(Setting::Language.Default));
        connect(FCB_Language, &QComboBox::currentIndexChanged, this, &TFAppBottomPanel::CB_LanguageChange);
    } else {
        FCB_Language->hide();
        // With no item selected currentText() is empty, so the menu below is built without a
        // language.
        FCB_Language->setCurrentIndex(-1);
        FimgHelp->show();
    }
    // Comes last because it may hide the language list and the help button that were shown above.
    BuildHelpMenu(FCB_Language->currentText());
}

void TFAppBottomPanel::BuildHelpMenu(const QString &language)
{
    // Also deletes the actions the menu owns, so a rebuild leaves no doubled entries.
    FPUpMnu_help->clear();
    std::optional<std::vector<THelpLink>> links;
    try {
        links = ParseHelpLinks(TAPIRegistry::GetString(SettingsFolder, Setting::Help.Name), language);
    } catch (const Exception &) {
        // An unreadable setting is a bad setting: the program goes on without help.
    }
    // A list that was read but holds no links does not end here: the help button stays, with an
    // empty menu.
    if (!links) {
        FCB_Language->hide();
        FimgHelp->hide();
        return;
    }
    for (const THelpLink &help : *links) {
        QAction *item = FPUpMnu_help->addAction(help.caption);
        // The link travels with the action; MenuItemHelpClick reads it back from there.
        item->setData(help.link);
    }
}

void TFAppBottomPanel::AddRefresh(QToolButton *_btnRefresh, QWidget *_visibleOnTabItem, const QString &_hint)
{
    // Attaching a button again moves it to the new page. Its visibility follows at the next
    // TabControlChange.
    FRefreshPages[_btnRefresh] = _visibleOnTabItem;
    _btnRefresh->setToolTip(PlainToolTip(_hint));
}

void TFAppBottomPanel::SetCardLogPage(QWidget *page)
{
    TI_card_log = page;
    // The page may be set before Inicialitzar, when there is no tab control to ask yet.
    if (TC)
        TabControlChange();
}

bool TFAppBottomPanel::IsPage(QWidget *page) const
{
    // A null page must be ruled out first: indexOf gives -1 for it, which would equal the current
    // index of a tab control without tabs.
    return page && TC->currentIndex() == TC->indexOf(page);
}

void TFAppBottomPanel::SetImageState(QToolButton *image, bool visible, bool enabled)
{
    image->setVisible(visible);
    image->setEnabled(enabled);
    static_cast<QGraphicsOpacityEffect *>(image->graphicsEffect())
        ->setOpacity(enabled ? 1.0 : DisabledOpacity);
}

void TFAppBottomPanel::TabControlChange()
{
    // The config page shows the access button and none of the page buttons. On other pages the
    // Config button is visible, but enabled only on the settings page.
    const bool onConfig = IsPage(TI_config);
    FBtn_AccesAplicacio->setVisible(onConfig);
    SetImageState(FimgConfig, !onConfig, IsPage(TI_settings));

    const std::pair<QToolButton *, QWidget *> pageImages[] = {{FimgSettings, TI_settings},
                                                              {FimgTest, TI_test},
                                                              {FimgUserIdChange, TI_user_id_change},
                                                              {FimgAplicacio, TI_aplicacio},
                                                              {FimgCardLog, TI_card_log}};
    // The current page's button stays visible but greyed: on the settings page, imgSettings is
    // disabled while imgTest can be clicked.
    for (const auto &[image, page] : pageImages)
        if (page)
            SetImageState(image, !onConfig, !IsPage(page));

    // Refresh buttons work the other way round from page buttons: each shows only while its own
    // page is current. The QPointer turns null when the page is destroyed, so a dead page is never
    // looked up.
    for (const auto &[refresh, page] : FRefreshPages)
        if (page)
            refresh->setVisible(IsPage(page));
}

void TFAppBottomPanel::CB_LanguageChange()
{
    // Caught here because an exception must not leave a slot and pass through Qt's event loop.
    try {
        TAPIRegistry::SetString(SettingsFolder, Setting::Language.Name, FCB_Language->currentText());
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
}

void TFAppBottomPanel::ShowPopupHelp()
{
    // popup returns at once; the choice arrives later through the menu's triggered signal.
    FPUpMnu_help->popup(FimgHelp->mapToGlobal(QPoint(0, 0)));
}

void TFAppBottomPanel::MenuItemHelpClick(QAction *Sender)
{
    try {
        // fromUserInput also accepts a link without a scheme and completes it, for example a bare
        // host name to an http address.
        FLinkOpener(QUrl::fromUserInput(Sender->data().toString()));
    } catch (const Exception &e) {
        TMsg::ShowError(e.Message());
    }
}
