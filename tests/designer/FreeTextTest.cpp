/*
 * Tests the free-text editor, in which a placeholder chosen in a list is inserted into a text at
 * the caret. Text loads a row number and its text, InsertPlaceholder or a double click changes the
 * memo, and OK hands row and text to the callback, while Cancel only hides the editor. The fixture
 * records what the callback receives, so a test can tell a confirmed text from one merely typed.
 */
#include "designer/FreeText.h"
#include "canvas/Icons.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct TFreeTextFixture : testing::Test
{
    TFreeTextFixture()
    {
        editor.listBox()->addItems({"{user_id}", "{name}", "{email}"});
        editor.Text(4, "Dear Ann");
        owner.show();
        editor.show();
    }
    void CaretAt(int index)
    {
        QTextCursor cursor = editor.memo()->textCursor();
        cursor.setPosition(index);
        editor.memo()->setTextCursor(cursor);
    }
    // Makes the entry with exactly this text the current one. Without a match, value(0) gives a
    // null item and nothing is chosen.
    void Choose(const QString &placeholder)
    {
        editor.listBox()->setCurrentItem(editor.listBox()->findItems(placeholder, Qt::MatchExactly).value(0));
    }

    QWidget owner;
    TImageList pictures{{"text-color", "ok", "nok"}};
    int confirmedRow = -1;
    QString confirmedText;
    int confirmations = 0;
    // Declared last: it is built with owner and pictures and its callback writes to the confirmed
    // fields, so these must exist before it and outlive it.
    TFreeText editor{&owner, 298, 134, 111, pictures, 1, 2, [this](int row, const QString &text) {
                         confirmedRow = row;
                         confirmedText = text;
                         ++confirmations;
                     }};
};

TEST_F(TFreeTextFixture, APlaceholderLandsAtTheCaretAndTheCaretAfterIt)
{
    // The clicks below aim at positions taken from the layout, so the window has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    CaretAt(8);
    Choose("{email}");
    const QPoint onEntry = editor.listBox()->visualItemRect(editor.listBox()->currentItem()).center();
    // An entry that is not laid out has an empty rectangle centred at (0, 0), and QTest would take
    // that as the middle of the widget.
    ASSERT_FALSE(onEntry.isNull());
    // A double click is a click followed by a second press, as the platform delivers it.
    QTest::mouseClick(editor.listBox()->viewport(), Qt::LeftButton, {}, onEntry);
    QTest::mouseDClick(editor.listBox()->viewport(), Qt::LeftButton, {}, onEntry);
    EXPECT_EQ(editor.memo()->toPlainText(), "Dear Ann{email}");
    // "Dear Ann" has 8 characters and "{email}" 7, so the caret ends at 15. Below, an insertion at
    // 4 ends at 11.
    EXPECT_EQ(editor.memo()->textCursor().position(), 15);

    CaretAt(4); // between the two words
    editor.InsertPlaceholder();
    EXPECT_EQ(editor.memo()->toPlainText(), "Dear{email} Ann{email}");
    EXPECT_EQ(editor.memo()->textCursor().position(), 11);
}

TEST_F(TFreeTextFixture, OnALaterLineAndOverASelectionTheTextStaysAndNothingWithoutAChoice)
{
    editor.Text(4, "Hello\nDear Ann");
    CaretAt(10);
    editor.InsertPlaceholder();
    EXPECT_EQ(editor.memo()->toPlainText(), "Hello\nDear Ann") << "no placeholder chosen";

    Choose("{name}");
    QTextCursor cursor = editor.memo()->textCursor();
    // "Hello" and its line break take 6 positions, so "Dear" covers 6 to 10. The placeholder goes
    // in at the caret, 10, and does not replace the selection as typing would.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor); // "Dear" selected, caret after it
    editor.memo()->setTextCursor(cursor);
    editor.InsertPlaceholder();
    EXPECT_EQ(editor.memo()->toPlainText(), "Hello\nDear{name} Ann");
}

TEST_F(TFreeTextFixture, ADoubleClickOnTheTextInsertsWhereItPutTheCaret)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    Choose("{name}");
    CaretAt(0);
    QTextCursor end = editor.memo()->textCursor();
    end.setPosition(8);
    // A point 30 pixels right of the last character, where a click sets the caret to the end of
    // the line. The caret starts at 0, so the insertion at 8 shows that the click moved it.
    const QPoint pastTheEnd = editor.memo()->cursorRect(end).center() + QPoint(30, 0);
    QTest::mouseClick(editor.memo()->viewport(), Qt::LeftButton, {}, pastTheEnd);
    QTest::mouseDClick(editor.memo()->viewport(), Qt::LeftButton, {}, pastTheEnd);
    EXPECT_EQ(editor.memo()->toPlainText(), "Dear Ann{name}");
}

TEST_F(TFreeTextFixture, OKHandsOverRowAndTextCancelHandsOverNothing)
{
    editor.memo()->setPlainText("{name}\n{phone}");
    editor.findChild<QToolButton *>("btnFreeTextCancel")->click();
    EXPECT_EQ(confirmations, 0);
    EXPECT_FALSE(editor.isVisible());

    // Cancel has hidden the editor, so it is shown again to make the hiding by OK visible. Row 4
    // still comes from the fixture's Text call.
    editor.show();
    editor.findChild<QToolButton *>("btnFreeTextOK")->click();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(confirmedRow, 4);
    EXPECT_EQ(confirmedText, "{name}\n{phone}");
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.memo()->toPlainText(), "{name}\n{phone}") << "hiding keeps the text";
}

TEST_F(TFreeTextFixture, AStoredTextKeepsItsLineBreaksUnlessItIsChanged)
{
    // Loads a text as row 2, types at its end if there is something to type, and returns what OK
    // hands over. The caret is moved first because a newly set text does not leave it at the end.
    const auto confirm = [this](const QString &given, const QString &typed) {
        editor.Text(2, given);
        if (!typed.isEmpty()) {
            editor.memo()->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor.memo(), typed);
        }
        editor.findChild<QToolButton *>("btnFreeTextOK")->click();
        return confirmedText;
    };
    // QPlainTextEdit gives its line breaks back as a plain \n, so the \r\n or lone \r expected
    // here has to come from the text as it was given, not from the memo alone.
    EXPECT_EQ(confirm("{name}\r\n{phone}\r\n", ""), "{name}\r\n{phone}\r\n") << "left as it was";
    EXPECT_EQ(confirm("{name}\r\n{phone}", "!"), "{name}\r\n{phone}!") << "changed, its breaks kept";
    EXPECT_EQ(confirm("{name}\n{phone}", "!"), "{name}\n{phone}!");
    EXPECT_EQ(confirm("a\rb", ""), "a\rb") << "a lone CR too";
}

} // namespace
