/*
 * Builds a window with six tab pages and a TFAppBottomPanel, then checks which of the panel's
 * images, boxes and menus are shown, enabled or greyed. Every test gets a fresh window from the
 * fixture, whose panel is constructed but not yet passed through Inicialitzar. A test therefore
 * writes its "help" and "language" settings first, calls Inicialitzar next, and then switches tabs
 * or sends events before reading the panel's state. Links go to a list in the fixture instead of a
 * browser. HelpMenuTest runs the same steps over a table of stored settings.
 */
#include "FreshProfile.h"
#include "PanelState.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "shell/AppBottomPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The cast is unchecked, so call this only for images that carry a QGraphicsOpacityEffect.
qreal Opacity(QToolButton *image)
{
    return static_cast<QGraphicsOpacityEffect *>(image->graphicsEffect())->opacity();
}

// A window like the program's: pages in a tab control and the panel below it.
class BottomPanelTest : public FreshProfileTest
{
protected:
    // Stops short of Inicialitzar, so that a test can store settings or look at the untouched
    // panel first.
    void SetUp() override
    {
        FreshProfileTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        tc = new QTabWidget(&window);
        for (const char *name : {"config", "settings", "card", "test", "change", "app"}) {
            // Created without a parent; addTab hands the page to the tab control, which deletes
            // it. The first page added becomes the current one, so tests begin on "config".
            pages[name] = new QWidget;
            tc->addTab(pages[name], name);
        }
        panel = new TFAppBottomPanel(&window);
        layout->addWidget(tc);
        layout->addWidget(panel);
        // Records each link as text instead of opening it. The lambda captures the fixture, so it
        // must not be called after the fixture is gone.
        panel->SetLinkOpener([this](const QUrl &url) { opened << url.toString(); });
    }

    // Leaves out the test, change and app pages by passing nullptr. Settings that shape the help
    // menu must be stored before this call, because later changes don't rebuild it.
    void InitMainWindowStyle(TFHelp help = helpSingle)
    {
        panel->Inicialitzar(tc, pages["config"], pages["settings"], nullptr, nullptr, nullptr, help);
    }

    QStringList MenuCaptions() const
    {
        QStringList captions;
        for (QAction *action : panel->PUpMnu_help()->actions())
            captions << action->text();
        return captions;
    }

    // Owns the layout, the tab control and the panel as its children; the pointers below only
    // refer to them and must not be deleted.
    QWidget window;
    QTabWidget *tc = nullptr;
    std::map<std::string, QWidget *> pages;
    TFAppBottomPanel *panel = nullptr;
    QStringList opened;
};

// The pictures come from the program's resources and draw something at any size.
TEST_F(BottomPanelTest, EveryPictureRenders)
{
    QStringList names = {"help", "card", "search"};
    for (int i = 0; i < panel->ImageList().Count(); ++i)
        names << panel->ImageList().Name(i);
    // Pins the position as well as the presence of the name, so inserting a picture before it in
    // the list fails here.
    EXPECT_EQ(panel->ImageList().IndexOf("app-2"), 8);
    for (const QString &name : names)
        for (int size : {16, 33, 96}) {
            // A QIcon may return a pixmap smaller than requested, so the width proves that the
            // picture scales. ASSERT ends the test on a mismatch, before the loops read pixels
            // beyond the right edge.
            const QImage image = PictoraIcon(name).pixmap(size, size).toImage();
            ASSERT_EQ(image.width(), size) << name.toStdString();
            // Counts pixels that are not fully transparent. More than one row's worth is required:
            // at size 16, at least 17 of the 256.
            int painted = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    painted += qAlpha(image.pixel(x, y)) > 0;
            EXPECT_GT(painted, size) << name.toStdString() << " at " << size;
        }
}

TEST_F(BottomPanelTest, InicialitzarHidesEveryPageImage)
{
    // The window is never shown here, so isVisible would be false for every button. isHidden reads
    // each widget's own hide state and works without a shown window.
    InitMainWindowStyle();
    EXPECT_FALSE(panel->Btn_AccesAplicacio()->isHidden());
    for (QToolButton *image :
         {panel->imgConfig(), panel->imgSettings(), panel->imgTest(), panel->imgUserIdChange(),
          panel->imgAplicacio(), panel->btnRefresh_A(), panel->btnRefresh_B()})
        EXPECT_TRUE(image->isHidden()) << image->objectName().toStdString();
}

// A window whose start stops before Inicialitzar shows no dead buttons.
TEST_F(BottomPanelTest, NewPanelShowsOnlyTheAccessButton)
{
    window.show();
    ExpectOnlyTheAccessButton(*panel);
}

TEST_F(BottomPanelTest, MainWindowPagesShowTheirButtons)
{
    InitMainWindowStyle();
    // Each row names a page and the state expected once it is current. "config" comes last because
    // it is current at the start, so every row makes a real page change. In that row both images
    // are hidden, yet their enabled state and opacity must still be right.
    struct
    {
        const char *page;
        bool access, config, configEnabled, settings, settingsEnabled;
    } cases[] = {{"settings", false, true, true, true, false},
                 {"card", false, true, false, true, true},
                 {"config", true, false, false, false, true}};
    for (const auto &c : cases) {
        tc->setCurrentWidget(pages[c.page]);
        EXPECT_EQ(!panel->Btn_AccesAplicacio()->isHidden(), c.access) << c.page;
        EXPECT_EQ(!panel->imgConfig()->isHidden(), c.config) << c.page;
        EXPECT_EQ(!panel->imgSettings()->isHidden(), c.settings) << c.page;
        EXPECT_EQ(panel->imgConfig()->isEnabled(), c.configEnabled) << c.page;
        EXPECT_EQ(panel->imgSettings()->isEnabled(), c.settingsEnabled) << c.page;
        EXPECT_DOUBLE_EQ(Opacity(panel->imgConfig()), c.configEnabled ? 1.0 : 0.4) << c.page;
        EXPECT_DOUBLE_EQ(Opacity(panel->imgSettings()), c.settingsEnabled ? 1.0 : 0.4) << c.page;
        // Pages the main window does not give stay hidden.
        EXPECT_TRUE(panel->imgTest()->isHidden());
        EXPECT_TRUE(panel->imgAplicacio()->isHidden());
    }
}

TEST_F(BottomPanelTest, GreyedImageIgnoresClicks)
{
    InitMainWindowStyle();
    window.show();
    tc->setCurrentWidget(pages["settings"]);
    QSignalSpy settingsClicks(panel->imgSettings(), &QToolButton::clicked);
    QSignalSpy configClicks(panel->imgConfig(), &QToolButton::clicked);
    QTest::mouseClick(panel->imgSettings(), Qt::LeftButton);
    // Shows that clicks do get through, so the zero count for imgSettings comes from its being
    // disabled.
    QTest::mouseClick(panel->imgConfig(), Qt::LeftButton);
    EXPECT_EQ(settingsClicks.count(), 0);
    EXPECT_EQ(configClicks.count(), 1);
    // Keyboard works as the mouse does.
    panel->imgConfig()->setFocus();
    // The count reaches 2 only if the mouse click left imgConfig enabled. Had that click moved to
    // the config page, the image would be greyed and the key ignored.
    QTest::keyClick(panel->imgConfig(), Qt::Key_Space);
    EXPECT_EQ(configClicks.count(), 2);
}

TEST_F(BottomPanelTest, AllPagesAndRefreshButtons)
{
    panel->Inicialitzar(tc, pages["config"], pages["settings"], pages["test"], pages["change"], pages["app"],
                        helpSingle);
    // Ties a refresh button to one page: it shows while that page is current and hides on others.
    // An empty hint leaves the tooltip empty.
    panel->AddRefresh(panel->btnRefresh_A(), pages["test"], "Reload the test");
    panel->AddRefresh(panel->btnRefresh_B(), pages["app"], "");
    EXPECT_EQ(panel->btnRefresh_A()->toolTip(), "Reload the test");
    EXPECT_TRUE(panel->btnRefresh_B()->toolTip().isEmpty());

    tc->setCurrentWidget(pages["test"]);
    // Asks whether the image would show if the window were shown, which takes hidden parents into
    // account too.
    EXPECT_TRUE(panel->imgTest()->isVisibleTo(&window));
    EXPECT_FALSE(panel->imgTest()->isEnabled());
    EXPECT_DOUBLE_EQ(Opacity(panel->imgTest()), 0.4);
    for (QToolButton *image : {panel->imgSettings(), panel->imgUserIdChange(), panel->imgAplicacio()}) {
        EXPECT_TRUE(image->isEnabled()) << image->objectName().toStdString();
        EXPECT_DOUBLE_EQ(Opacity(image), 1.0);
    }
    EXPECT_FALSE(panel->imgConfig()->isEnabled()); // enabled only on the settings page
    EXPECT_FALSE(panel->btnRefresh_A()->isHidden());
    EXPECT_TRUE(panel->btnRefresh_B()->isHidden());

    tc->setCurrentWidget(pages["app"]);
    EXPECT_TRUE(panel->btnRefresh_A()->isHidden());
    EXPECT_FALSE(panel->btnRefresh_B()->isHidden());
    EXPECT_FALSE(panel->imgAplicacio()->isEnabled());
}

// One row of stored settings with the panel state they must produce; title becomes the test's name
// suffix, so it must hold only letters, digits and underscores.
struct HelpCase
{
    const char *title;
    const char *help;     // nullptr: the setting is absent
    const char *language; // nullptr: the setting is absent
    TFHelp mode;
    bool helpShown;
    bool languageShown;
    const char *selected;
    QStringList captions;
};

class HelpMenuTest : public BottomPanelTest, public ::testing::WithParamInterface<HelpCase>
{
};

TEST_P(HelpMenuTest, BuildsTheMenuFromTheSetting)
{
    const HelpCase &c = GetParam();
    // Skipping the write, rather than storing an empty text, is what makes the setting absent.
    if (c.help)
        TAPIRegistry::SetString(SettingsFolder, "help", QString::fromUtf8(c.help));
    if (c.language)
        TAPIRegistry::SetString(SettingsFolder, "language", c.language);
    panel->Inicialitzar(tc, pages["config"], pages["settings"], nullptr, nullptr, nullptr, c.mode);
    EXPECT_EQ(!panel->imgHelp()->isHidden(), c.helpShown);
    EXPECT_EQ(!panel->CB_Language()->isHidden(), c.languageShown);
    // The selection is checked even when the box is hidden: in multi-language mode it still holds
    // a language, while in single mode the text is empty.
    EXPECT_EQ(panel->CB_Language()->currentText(), c.selected);
    EXPECT_EQ(MenuCaptions(), c.captions);
}

const char *const TwoSingle = R"([{"name_": "Manual", "url_": "https://example.org/manual"},
                                  {"name_": "Videos", "url_": "https://example.org/videos"}])";
// One entry with a name and link per language, where the key's suffix is the language code: "ESP"
// picks name_ESP and url_ESP. The single-language form above ends its keys at the underscore.
const char *const Multi = R"([{"name_ENG": "Manual", "url_ENG": "https://example.org/en",
                               "name_ESP": "Manual ES", "url_ESP": "https://example.org/es"}])";

// Absent, broken or non-array help hides the help image instead of failing, and an entry without a
// link is dropped while its neighbours stay. The language box needs both multi-language mode and
// usable help. An unknown code such as "FRA" falls back to "ENG", for the box and the menu alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpMenuTest,
    ::testing::Values(
        HelpCase{"Absent", nullptr, nullptr, helpSingle, false, false, "", {}},
        HelpCase{"AbsentMulti", nullptr, "ESP", helpMultiLanguage, false, false, "ESP", {}},
        HelpCase{"NotJson", "{broken", nullptr, helpMultiLanguage, false, false, "ENG", {}},
        HelpCase{"NotAnArray", R"({"name_": "a", "url_": "b"})", nullptr, helpSingle, false, false, "", {}},
        HelpCase{"TwoSingle", TwoSingle, nullptr, helpSingle, true, false, "", {"Manual", "Videos"}},
        HelpCase{"WithoutUrlSkipped",
                 R"([{"name_": "Lost"}, {"name_": "Kept", "url_": "https://example.org"}])",
                 nullptr,
                 helpSingle,
                 true,
                 false,
                 "",
                 {"Kept"}},
        HelpCase{"MultiSpanish", Multi, "ESP", helpMultiLanguage, true, true, "ESP", {"Manual ES"}},
        HelpCase{"MultiUnknownLanguage", Multi, "FRA", helpMultiLanguage, true, true, "ENG", {"Manual"}}),
    [](const ::testing::TestParamInfo<HelpCase> &info) { return std::string(info.param.title); });

TEST_F(BottomPanelTest, LanguageOfAnotherTypeSelectsEnglish)
{
    TAPIRegistry::SetString(SettingsFolder, "help", Multi);
    // Stored as an integer where a text is expected, so it must count as no usable language.
    TAPIRegistry::SetInteger(SettingsFolder, "language", 2);
    InitMainWindowStyle(helpMultiLanguage);
    EXPECT_EQ(panel->CB_Language()->currentText(), "ENG");
    EXPECT_EQ(MenuCaptions(), QStringList({"Manual"}));
}

TEST_F(BottomPanelTest, ChoosingAHelpItemOpensItsLink)
{
    TAPIRegistry::SetString(SettingsFolder, "help", TwoSingle);
    InitMainWindowStyle();
    window.show();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 panel->imgHelp()->mapToGlobal(QPoint(5, 5)));
    // sendEvent returns only after the handler is done, so the menu has to open without running an
    // event loop of its own; otherwise the test would hang here.
    QApplication::sendEvent(panel->imgHelp(), &rightClick);
    EXPECT_TRUE(panel->PUpMnu_help()->isVisible());
    EXPECT_EQ(MenuCaptions(), QStringList({"Manual", "Videos"}));
    // Triggers the second entry, "Videos", directly. That doesn't close the popup, hence the
    // explicit close.
    panel->PUpMnu_help()->actions().at(1)->trigger();
    panel->PUpMnu_help()->close();
    EXPECT_EQ(opened, QStringList({"https://example.org/videos"}));
}

TEST_F(BottomPanelTest, LanguageChangeStoresTheSettingOnly)
{
    TAPIRegistry::SetString(SettingsFolder, "help", Multi);
    TAPIRegistry::SetString(SettingsFolder, "language", "ENG");
    InitMainWindowStyle(helpMultiLanguage);
    // Filling the box and selecting the start language must leave the stored value as it was.
    EXPECT_EQ(TAPIRegistry::GetString(SettingsFolder, "language"), "ENG");
    // Changing the selection from code doesn't emit the activated signal, so storing must react to
    // a change of index or text.
    panel->CB_Language()->setCurrentText("ESP");
    EXPECT_EQ(TAPIRegistry::GetString(SettingsFolder, "language"), "ESP");
    EXPECT_EQ(MenuCaptions(), QStringList({"Manual"})); // the menu follows at the next start
}

} // namespace
