/*
 * Tests the list of cards by adding, finding and deleting entries in it, and the popup that asks
 * for a card name. An entry joins the list through its constructor, so the order of the Add calls
 * is the order of the rows that the tests then check. The popup hands the typed name to a callback
 * given at each opening, and closing it after OK is left to that callback.
 */
#include "designer/CardListBox.h"
#include "canvas/Icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct TCardList : testing::Test
{
    TCardListBoxItem *Add(const QString &name, bool bold = false)
    {
        return new TCardListBoxItem(&list, name, {bold, false, false}, 0xFF000000, 14);
    }
    QWidget owner;
    // Declared after owner and so destroyed before it: the list leaves its parent's children
    // first, and owner does not delete a member.
    TCardListBox list{&owner, 120, 200};
};

TEST_F(TCardList, TheActionEntriesComeFirstAndCountAsNames)
{
    Add("New Card", true);
    Add("Delete Card", true);
    QString first = "unchanged";
    // With only the two action entries there is no first card: the call returns false and must
    // leave the caller's string alone.
    EXPECT_FALSE(list.First(first)) << "only the action entries";
    EXPECT_EQ(first, "unchanged");
    TCardListBoxItem *card = Add("card-1");
    Add("Visitors");

    EXPECT_TRUE(list.First(first));
    EXPECT_EQ(first, "card-1");
    EXPECT_TRUE(list.ExistsCard("New Card"));
    EXPECT_TRUE(list.ExistsCard("Visitors"));
    EXPECT_FALSE(list.ExistsCard("visitors")) << "names are compared exactly";
    EXPECT_TRUE(list.ListBox()->item(0)->font().bold());
    EXPECT_FALSE(card->font().bold());
    EXPECT_EQ(card->font().pixelSize(), 14);
    EXPECT_EQ(card->sizeHint().height(), 25);
    EXPECT_EQ(card->foreground().color().rgba(), 0xFF000000u);
}

TEST_F(TCardList, DeletingADoubledNameRemovesOnlyTheFirst)
{
    Add("New Card", true);
    Add("Delete Card", true);
    Add("A");
    Add("Twin");
    Add("B");
    Add("Twin");
    EXPECT_TRUE(list.DeleteCard("Twin"));
    // The six rows were New Card, Delete Card, A, Twin, B, Twin. Removing row 3 moves B up from 4
    // to 3 and the second Twin from 5 to 4.
    ASSERT_EQ(list.ListBox()->count(), 5);
    EXPECT_EQ(list.ListBox()->item(3)->text(), "B");
    EXPECT_EQ(list.ListBox()->item(4)->text(), "Twin");
    EXPECT_TRUE(list.DeleteCard("Twin"));
    EXPECT_FALSE(list.DeleteCard("Twin"));
    EXPECT_EQ(list.ListBox()->count(), 4);
}

TEST(CardName, OpensCentredWithHeaderAndNameOKStaysOpenCancelHides)
{
    QWidget screen;
    screen.resize(600, 400);
    screen.show();
    const TImageList pictures({"text-color", "ok", "nok"});
    TCardName popup(&screen, pictures, 1, 2);
    EXPECT_FALSE(popup.isVisible());

    QStringList named;
    popup.EditCardName("New Card", "", [&](const QString &text) { named << text; });
    EXPECT_TRUE(popup.isVisible());
    // Centred on the 600 by 400 parent: (600 - 170) / 2 = 215 and (400 - 90) / 2 = 155.
    EXPECT_EQ(popup.geometry(), QRect(215, 155, 170, 90));
    popup.Edit()->setText("Visitors");
    popup.findChild<QToolButton *>("btnCardNameOK")->click();
    EXPECT_EQ(named, QStringList{"Visitors"});
    EXPECT_TRUE(popup.isVisible()) << "the handler decides whether the popup closes";

    popup.HeaderAlarm();
    EXPECT_EQ(popup.Header()->palette().color(QPalette::WindowText).rgba(), TCardName::HeaderAlarmColor);
    // Opening again must undo the alarm colour, or the new request would start out looking
    // refused.
    popup.EditCardName("Save As", "Visitors", [&](const QString &text) { named << text; });
    EXPECT_EQ(popup.Header()->text(), "Save As");
    EXPECT_EQ(popup.Edit()->text(), "Visitors");
    EXPECT_EQ(popup.Header()->palette().color(QPalette::WindowText).rgba(), TCardName::HeaderNormalColor);

    popup.findChild<QToolButton *>("btnCardNameCancel")->click();
    EXPECT_FALSE(popup.isVisible());
    // Still the one name from OK: Cancel does not call the handler.
    EXPECT_EQ(named.size(), 1);
}

} // namespace
