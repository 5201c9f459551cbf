/*
 * Tests the gadget that edits a text's style, with its popups for size, font and colour, and the
 * colour panel by itself. The gadget holds a style of its own: a change made in one of its
 * controls goes into that style, which is handed on whole through one callback, while a second
 * callback tells that something changed. The tests act through clicks, keys or the click handlers,
 * then compare the style last handed on and the number of notifications. Opening a gadget or
 * giving it a style to follow must hand nothing on.
 */
#include "canvas/ButtonPopup.h"
#include "canvas/ColorPanel.h"
#include "designer/PopupGadgets.h"

#include "MarkupProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A bold, centred style and its gadget, keeping the style the gadget hands on and counting its
// notifications.
struct TGadgetFixture : testing::Test
{
    TGadgetFixture()
    {
        TTextSettings style;
        style.FontFamily = "liberation sans";
        style.FontSize = 25;
        style.Bold = true;
        style.FontColor = 0xFF112233;
        // Starts as the gadget's own style, so a test can check that a field is unchanged even
        // when nothing has been handed on.
        handed = style;
        gadget = gadgets.CreateGadgetText(
            &owner, style,
            [this](const TTextSettings &edited) {
                handed = edited;
                ++handOns;
            },
            [this] { ++notified; });
    }
    // The state of a style label shows only in its text colour, StyleOn or StyleOff. Tag 0 is
    // bold, 1 italic and 2 underline.
    QRgb LabelColor(int tag) const
    {
        return gadget->StyleLabel(tag)->palette().color(QPalette::WindowText).rgba();
    }

    // Declared before owner, so it is destroyed after the gadgets that owner holds as their
    // parent. The gadget pointer below is therefore not deleted by the fixture.
    TDM_PopupGadgets gadgets;
    QWidget owner;
    TTextSettings handed;
    TGadgetText *gadget = nullptr;
    int handOns = 0;
    int notified = 0;
};

TEST_F(TGadgetFixture, OpensWithTheTextsStyle)
{
    EXPECT_EQ(LabelColor(0), TGadgetText::StyleOn);
    EXPECT_EQ(LabelColor(1), TGadgetText::StyleOff);
    EXPECT_EQ(LabelColor(2), TGadgetText::StyleOff);
    // False asks for the horizontal buttons and true for the vertical ones. In both rows index 0
    // is leading, 1 centre and 2 trailing.
    const auto &align = gadget->AlignButtons(false);
    EXPECT_FALSE(align[0]->isChecked()); // left
    EXPECT_TRUE(align[1]->isChecked());  // centre
    EXPECT_FALSE(align[2]->isChecked()); // right
    EXPECT_TRUE(gadget->AlignButtons(true)[1]->isChecked());
    EXPECT_EQ(gadget->SizeBox()->text(), "25");
    // The label shows the family as the style spells it, while the list finds its entry whatever
    // the case and shows the installed spelling.
    EXPECT_EQ(gadget->findChild<QLabel *>("fontNameLabel")->text(), "liberation sans");
    const QModelIndex selected = gadget->FontList()->List()->currentIndex();
    ASSERT_TRUE(selected.isValid()) << "the text's family is not selected in the list";
    EXPECT_EQ(selected.data().toString(), "Liberation Sans");
    EXPECT_EQ(notified, 0);
}

TEST_F(TGadgetFixture, BoldTwiceReturnsToNotBoldAndNotifiesTwice)
{
    QTest::mouseClick(gadget->StyleLabel(0), Qt::LeftButton);
    EXPECT_FALSE(handed.Bold);
    EXPECT_EQ(LabelColor(0), TGadgetText::StyleOff);
    QTest::mouseClick(gadget->StyleLabel(0), Qt::LeftButton);
    EXPECT_TRUE(handed.Bold);
    EXPECT_EQ(notified, 2);
    // Underline is switched on alone: italic, which was off, must not follow it.
    QTest::mouseClick(gadget->StyleLabel(2), Qt::LeftButton);
    EXPECT_TRUE(handed.Underline);
    EXPECT_FALSE(handed.Italic);
}

// The gadget edits a value of its own: each change hands on the whole style, and a style kept
// elsewhere that changed (an undo) is where the next change starts, without being handed back.
TEST_F(TGadgetFixture, EachChangeHandsOnTheWholeStyleFromTheOneItFollows)
{
    QTest::mouseClick(gadget->StyleLabel(1), Qt::LeftButton);
    EXPECT_EQ(handOns, 1);
    EXPECT_TRUE(handed.Italic);
    EXPECT_TRUE(handed.Bold);
    EXPECT_EQ(handed.FontColor, 0xFF112233u);
    EXPECT_EQ(gadget->Style(), handed);

    // Stands for a style changed elsewhere: size 40 and no longer bold, but still italic. If the
    // gadget ignored it, the next click would hand on size 25 and bold again and so bring back the
    // old values.
    TTextSettings kept = handed;
    kept.FontSize = 40;
    kept.Bold = false;
    gadget->FollowStyle(kept);
    EXPECT_EQ(handOns, 1) << "a followed style is not handed back";
    QTest::mouseClick(gadget->ShrinkToFitBox(), Qt::LeftButton);
    EXPECT_EQ(handOns, 2);
    EXPECT_TRUE(handed.ShrinkToFit);
    EXPECT_EQ(handed.FontSize, 40);
    EXPECT_FALSE(handed.Bold);
    EXPECT_TRUE(handed.Italic);
}

TEST_F(TGadgetFixture, ThePressedAlignmentButtonChangesNothingAnotherSetsItsValue)
{
    QToolButton *centre = gadget->AlignButtons(false)[1];
    // A checkable button would normally switch itself off when clicked again, which would leave
    // the row with no alignment shown.
    QTest::mouseClick(centre, Qt::LeftButton);
    EXPECT_TRUE(centre->isChecked());
    EXPECT_EQ(notified, 0);

    QToolButton *right = gadget->AlignButtons(false)[2];
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(handed.HorzAlign, TTextAlign::Trailing);
    EXPECT_TRUE(right->isChecked());
    EXPECT_FALSE(centre->isChecked());
    EXPECT_EQ(notified, 1);

    // The two rows are independent: setting the vertical alignment keeps the trailing horizontal
    // one.
    QTest::mouseClick(gadget->AlignButtons(true)[0], Qt::LeftButton); // top
    EXPECT_EQ(handed.VertAlign, TTextAlign::Leading);
    EXPECT_EQ(handed.HorzAlign, TTextAlign::Trailing);
    EXPECT_EQ(notified, 2);
}

TEST_F(TGadgetFixture, TheSizeBoxTakesDigitsOnly)
{
    TComboEditNumeric *box = gadget->SizeBox();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    // Of these six keys only 2 and 8 get through. With the backspace that makes three
    // notifications, and Return adds the fourth when it commits 28.
    QTest::keyClicks(box, "2a.-8x");
    EXPECT_EQ(box->text(), "28");
    EXPECT_EQ(notified, 3) << "backspace and the two digits each notify";
    EXPECT_EQ(handed.FontSize, 25) << "the size is applied when the text is committed";
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(handed.FontSize, 28);
    EXPECT_EQ(notified, 4);
    // Leaving a line edit sends this signal again after Return has already sent it, so the commit
    // has to recognise that the size is still 28.
    emit box->editingFinished(); // leaving the box after the commit
    EXPECT_EQ(notified, 4) << "a size box left without an edit reported a change";
}

// One case for the size box: the text put in, the font size expected in the style and the text the
// box must show afterwards.
struct TPastedSize
{
    const char *pasted;
    qreal applied;
    const char *shown;
};

// TGadgetFixture derives from testing::Test, so the parameter comes in through the separate
// interface class rather than TestWithParam.
class SizeBoxPaste : public TGadgetFixture, public testing::WithParamInterface<TPastedSize>
{
};

TEST_P(SizeBoxPaste, APastedSizeIsClampedOrRefused)
{
    const TPastedSize &c = GetParam();
    // The text is set as a whole, not key by key, so SizeChange has to judge the complete string.
    gadget->SizeBox()->setText(c.pasted);
    gadget->SizeChange();
    EXPECT_EQ(handed.FontSize, c.applied);
    EXPECT_EQ(gadget->SizeBox()->text(), c.shown);
}

// Whole numbers are clamped to 1 to 1000: 0 and -5 become 1, and 10000 becomes 1000. Text that is
// empty, not a whole number or too large to read as one is refused, and the box goes back to the
// current 25.
INSTANTIATE_TEST_SUITE_P(Cases, SizeBoxPaste,
                         testing::Values(TPastedSize{"0", 1, "1"}, TPastedSize{"10000", 1000, "1000"},
                                         TPastedSize{"-5", 1, "1"}, TPastedSize{"", 25, "25"},
                                         TPastedSize{"big", 25, "25"}, TPastedSize{"12.5", 25, "25"},
                                         TPastedSize{"99999999999999999999", 25, "25"},
                                         TPastedSize{"40", 40, "40"}));

TEST_F(TGadgetFixture, ChoosingInTheSizeListAppliesAtOnceAndClosesTheList)
{
    TComboEditNumeric *box = gadget->SizeBox();
    EXPECT_EQ(TComboEditNumeric::Sizes.size(), 12);
    box->Button()->click();
    ASSERT_TRUE(box->Popup()->IsOpen());
    QListWidget *list = box->List();
    // The position of "40" in Sizes is used as the row, so the list must show the sizes in that
    // order. Selecting the row applies nothing yet; the click handler does.
    list->setCurrentRow(int(TComboEditNumeric::Sizes.indexOf("40")));
    box->SizeListClick();
    EXPECT_EQ(handed.FontSize, 40);
    EXPECT_EQ(box->text(), "40");
    EXPECT_FALSE(box->Popup()->IsOpen());
    EXPECT_EQ(notified, 1);
}

TEST_F(TGadgetFixture, AFamilyChosenInTheListIsAppliedAndShownOnTheButton)
{
    QListView *list = gadget->FontList()->List();
    const int dejavu = gadgets.FontsList().IndexOf("DejaVu Sans");
    ASSERT_GE(dejavu, 0);
    // The index from FontsList serves as the model row, which holds only while the list shows the
    // families in the same order.
    list->setCurrentIndex(list->model()->index(dejavu, 0));
    gadget->FontList()->FontListClick();
    EXPECT_EQ(handed.FontFamily, "DejaVu Sans");
    EXPECT_EQ(gadget->findChild<QLabel *>("fontNameLabel")->text(), "DejaVu Sans");
    EXPECT_EQ(notified, 1);

    // An invalid index clears the selection, and the click handler must then leave family, label
    // and count as they are.
    list->setCurrentIndex(QModelIndex());
    gadget->FontList()->FontListClick();
    EXPECT_EQ(handed.FontFamily, "DejaVu Sans") << "no family selected must change nothing";
    EXPECT_EQ(notified, 1);
}

// A template file is outside text: a family name that looks like markup is shown as it is.
TEST(GadgetText, AFamilyNameThatLooksLikeMarkupIsShownAsItIs)
{
    const TMarkupProbe probe;
    TDM_PopupGadgets gadgets;
    QWidget owner;
    TTextSettings style;
    style.FontFamily = probe.Text();
    // No callback for the style is given here, which will do because the test only opens the
    // gadget and changes nothing.
    TGadgetText *gadget = gadgets.CreateGadgetText(&owner, style, nullptr, [] {});
    const auto *name = gadget->findChild<QLabel *>("fontNameLabel");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), probe.Text());
    EXPECT_FALSE(TMarkupProbe::ReadAsMarkup(*name));
}

TEST_F(TGadgetFixture, CancelRestoresTheColourOfTheLastOKOrOfTheStart)
{
    owner.show();
    gadget->findChild<TButtonPopup *>("btnColor")->Popup()->SetIsOpen(true);
    TColorPanel *panel = gadget->ColorChooser()->ColorPanel();
    const QRect square = panel->SquareRect();
    const auto pick = [&](QPoint at) { QTest::mouseClick(panel, Qt::LeftButton, {}, at); };
    // (0, 0) would be the middle for QTest: one pixel below is nearly white.
    const QPoint nearlyWhite = square.topLeft() + QPoint(0, 1);
    pick(nearlyWhite);
    pick(square.bottomLeft()); // black
    pick(square.topRight());   // the full colour of the hue
    EXPECT_EQ(qAlpha(handed.FontColor), 255);
    EXPECT_NE(handed.FontColor, 0xFF112233u);
    EXPECT_EQ(notified, 3);
    // Cancel goes back past all three picks to the colour the gadget was opened with, not just to
    // the pick before the last.
    gadget->ColorChooser()->ColorCancelClick();
    EXPECT_EQ(handed.FontColor, 0xFF112233u);
    EXPECT_EQ(panel->currentColor().rgba(), 0xFF112233u) << "the panel shows the restored colour";
    EXPECT_EQ(notified, 3) << "cancel does not notify";

    gadget->findChild<TButtonPopup *>("btnColor")->Popup()->SetIsOpen(true);
    pick(nearlyWhite);
    const QRgb confirmed = handed.FontColor;
    // The left edge of the square runs from white to black without any hue, so red and blue are
    // equal there, and one pixel below the top is still at least 250.
    EXPECT_GE(qRed(confirmed), 250);
    EXPECT_EQ(qRed(confirmed), qBlue(confirmed));
    // OK makes the picked colour the one that Cancel returns to. The black picked next is dropped,
    // and a second Cancel changes nothing more.
    gadget->ColorChooser()->ColorOKClick();
    pick(square.bottomLeft());
    EXPECT_EQ(handed.FontColor, 0xFF000000u);
    gadget->ColorChooser()->ColorCancelClick();
    EXPECT_EQ(handed.FontColor, confirmed);
    gadget->ColorChooser()->ColorCancelClick();
    EXPECT_EQ(handed.FontColor, confirmed);
}

TEST(ColorPanel, TheSquareTheHueBarAndTheOpacityBarPickTheirPartOfTheColour)
{
    TColorPanel panel;
    panel.resize(154, 154);
    panel.setCurrentColor(QColor::fromRgba(0xFF0000FF));
    std::vector<QRgb> reported;
    QObject::connect(&panel, &TColorPanel::currentColorChanged,
                     [&](const QColor &color) { reported.push_back(color.rgba()); });
    const auto pick = [&](QPoint at) { QTest::mouseClick(&panel, Qt::LeftButton, {}, at); };
    // The top right corner is the full colour of the current hue. That is the blue already set, so
    // no change may be reported.
    pick(panel.SquareRect().topRight());
    EXPECT_EQ(panel.currentColor().rgba(), 0xFF0000FFu) << "the hue of the colour that was set is kept";
    EXPECT_TRUE(reported.empty()) << "picking the shown colour again is no change";
    // The top of the hue bar is red, and the bottom of the opacity bar is fully transparent.
    pick(panel.HueRect().topLeft());
    EXPECT_EQ(panel.currentColor().rgba(), 0xFFFF0000u);
    pick(QPoint(panel.AlphaRect().left(), panel.AlphaRect().bottom()));
    EXPECT_EQ(qAlpha(panel.currentColor().rgba()), 0);
    pick(panel.SquareRect().bottomRight());
    EXPECT_EQ(panel.currentColor().rgba(), qRgba(0, 0, 0, 0)) << "the opacity stays while the square is used";
    // One report each for the hue, the opacity and the black corner; the first pick gave none.
    EXPECT_EQ(reported.size(), 3u);
    pick(QPoint(-5, -5)); // outside every part
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(TGadgetFixture, ThePopupsOpenAsOpenCloseOpenTheFirstTime)
{
    auto *colorButton = gadget->findChild<TButtonPopup *>("btnColor");
    ASSERT_TRUE(colorButton && colorButton->Popup());
    owner.show();
    int changes = 0;
    QObject::connect(colorButton->Popup(), &TPopup::IsOpenChanged, [&](bool) { ++changes; });
    colorButton->click();
    EXPECT_TRUE(colorButton->Popup()->IsOpen());
    // The first click opens, closes and opens again, which gives three signals. The two clicks
    // after it give one each, so the count ends at 5.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(colorButton->Popup()->Tag(), 0);
    colorButton->click();
    EXPECT_FALSE(colorButton->Popup()->IsOpen());
    colorButton->click();
    EXPECT_TRUE(colorButton->Popup()->IsOpen());
    EXPECT_EQ(changes, 5);
    // Closed while changes still exists: the connected lambda writes to that local, but the popup
    // lives on until the fixture is destroyed.
    colorButton->Popup()->SetIsOpen(false);
}

TEST_F(TGadgetFixture, ShrinkToFitAndTheSymbologyAreSetOnTheTextAndNotified)
{
    EXPECT_FALSE(gadget->ShrinkToFitBox()->isChecked());
    QTest::mouseClick(gadget->ShrinkToFitBox(), Qt::LeftButton);
    EXPECT_TRUE(handed.ShrinkToFit);
    EXPECT_EQ(handed.FontSize, 25) << "the design size stays";
    EXPECT_EQ(notified, 1);

    QComboBox *symbology = gadget->SymbologyBox();
    EXPECT_EQ(symbology->currentText(), "Code 128");
    // QComboBox sends activated only for a choice made by the user, so the signal is sent by hand
    // after the index is set.
    const auto choose = [&](const QString &caption) {
        symbology->setCurrentIndex(symbology->findText(caption));
        emit symbology->activated(symbology->currentIndex());
    };
    choose("EAN-13");
    EXPECT_EQ(handed.Symbology, "ean13");
    choose("Code 128");
    EXPECT_EQ(handed.Symbology, "") << "the default is stored as no name";
    // One notification from shrink to fit and one from each of the two symbology choices.
    EXPECT_EQ(notified, 3);
}

TEST_F(TGadgetFixture, AStoredSymbologyItDoesNotKnowIsShownAndKept)
{
    TTextSettings style = handed;
    style.Symbology = "code-from-the-future";
    style.ShrinkToFit = true;
    // A second gadget under the same owner, opened with a symbology name the box has no caption
    // for. The name itself is shown and stays in the style, so opening such a text does not
    // replace it with the default.
    TGadgetText *other = gadgets.CreateGadgetText(
        &owner, style, [&](const TTextSettings &) { ++handOns; }, [] {});
    EXPECT_TRUE(other->ShrinkToFitBox()->isChecked());
    EXPECT_EQ(other->SymbologyBox()->currentText(), "code-from-the-future");
    EXPECT_EQ(other->Style().Symbology, "code-from-the-future");
    EXPECT_EQ(handOns, 0) << "opening hands nothing on";
}

} // namespace
