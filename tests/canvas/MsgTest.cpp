/*
 * Checks the message boxes in both of their modes. Unattended, no window opens: a box takes the
 * next queued answer or else its default button, and its text is kept for the test to read.
 * Attended, a real modal box runs its own event loop, so the test presses a button from a timer
 * set beforehand. Long texts are checked in both modes, for what is cut from them and for whether
 * the box still fits the screen. The state belongs to TMsg itself and not to a box, so answers and
 * observers are set before the call they are meant for.
 */
#include "canvas/Msg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

// Closes whatever modal window is still open after a generous bound, so a test cannot hang on one.
class TModalGuard
{
public:
    TModalGuard()
    {
        // The timer still fires while a box blocks the test, because the box runs an event loop of
        // its own.
        QObject::connect(&FTimer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        // Repeats every five seconds, so a second window opened after the first is closed too.
        FTimer.start(5000);
    }

private:
    // Destroyed with the guard, which stops it: no later window is closed by a guard that has
    // gone.
    QTimer FTimer;
};

TEST(MsgTest, QueuedAnswersComeInOrderAndTheMessageIsRecorded)
{
    // Each answer is the opposite of the default given to its box, so the results can only come
    // from the queue, in the order it was filled.
    TMsg::setNextAnswer(QMessageBox::No);
    TMsg::setNextAnswer(QMessageBox::Yes);
    const auto buttons = QMessageBox::Yes | QMessageBox::No;
    EXPECT_EQ(TMsg::MsgBox("Delete field?", TMsgDlgType::mtConfirmation, buttons, QMessageBox::Yes),
              QMessageBox::No);
    EXPECT_EQ(TMsg::lastMessage(), "Delete field?");
    EXPECT_EQ(TMsg::MsgBox("Save template?", TMsgDlgType::mtConfirmation, buttons, QMessageBox::No),
              QMessageBox::Yes);
    EXPECT_EQ(TMsg::lastMessage(), "Save template?");
    EXPECT_EQ(TMsg::pendingAnswers(), 0);
}

TEST(MsgTest, UnattendedBoxAnswersItsDefaultButton)
{
    // The last two cases name no default: Yes is then chosen from Yes and No, and a box without
    // any buttons answers Ok.
    const struct
    {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton, answer;
    } cases[] = {
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, QMessageBox::Yes},
        {QMessageBox::NoButton, QMessageBox::NoButton, QMessageBox::Ok},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMsg::MsgBox("Question", TMsgDlgType::mtWarning, c.buttons, c.defaultButton), c.answer);
}

TEST(MsgTest, UnattendedObserverSeesEveryBoxNobodyAnsweredInAdvance)
{
    QStringList seen;
    TMsg::setUnattendedObserver([&seen](const QString &text) { seen << text; });
    // This answer is used up by the first box, so the observer stays silent for it; the error
    // after it finds the queue empty and is reported.
    TMsg::setNextAnswer(QMessageBox::Yes);
    TMsg::MsgBox("Answered in advance", TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No);
    TMsg::ShowError("Server not reachable.");
    // The observer refers to the local list, so it has to be removed before the list goes out of
    // scope.
    TMsg::setUnattendedObserver(nullptr);
    EXPECT_EQ(seen, QStringList({"Error: Server not reachable."}));
}

TEST(MsgTest, ShowErrorPrefixesTheMessage)
{
    TMsg::ShowError("Server not reachable.");
    EXPECT_EQ(TMsg::lastMessage(), "Error: Server not reachable.");
}

QString Repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A quoted value of any size leaves the headline and the advice after it, with a marked cut between.
TEST(MsgTest, LongMessagesLoseTheirMiddleAtAMarkedCut)
{
    const QString headline = "The user record \"7\" has a bad birth date: ";
    const QString advice = " Correct the record on the server.";
    // The values break different limits: sheer length, the number of lines, and 500 characters
    // that take two UTF-16 units each, 1000 in all.
    const struct
    {
        const char *title;
        QString value;
        const char *mark;
    } cases[] = {
        {"million characters", QString(1000000, 'x'), "characters left out"},
        {"many short lines", Repeated("1\n", 5000), "lines left out"},
        {"characters outside the BMP", Repeated(QString::fromUtf8("\xF0\x9F\x98\x80"), 500),
         "characters left out"},
    };
    for (const auto &c : cases) {
        TMsg::ShowError(headline + c.value + advice);
        const QString shown = TMsg::lastMessage();
        // Leaves about a hundred characters beyond the 1000 of the message that are kept, for the
        // mark at the cut.
        EXPECT_LE(shown.size(), 1100) << c.title;
        EXPECT_LE(shown.count('\n'), 24) << c.title;
        EXPECT_TRUE(shown.startsWith("Error: " + headline)) << c.title;
        EXPECT_TRUE(shown.endsWith(advice)) << c.title;
        EXPECT_TRUE(shown.contains(c.mark)) << c.title << ": " << shown.left(200).toStdString();
        // A cut between the two halves of a surrogate pair would leave invalid text, which the
        // case outside the BMP would show.
        EXPECT_TRUE(shown.isValidUtf16()) << c.title;
    }
    // 7 is the length of "Error: " and 1000 the number of characters kept: 1000000 + 42 + 34 + 7 -
    // 1000 = 999083.
    const QString cutCount = QString::number(1000000 + headline.size() + advice.size() + 7 - 1000);
    TMsg::ShowError(headline + QString(1000000, 'x') + advice);
    EXPECT_TRUE(TMsg::lastMessage().contains(cutCount + " characters left out"))
        << TMsg::lastMessage().toStdString();

    // 42 + 900 + 34 and the prefix of 7 make 983, under the 1000, so the text has to come through
    // unchanged.
    const QString fits = headline + QString(900, 'y') + advice;
    TMsg::ShowError(fits);
    EXPECT_EQ(TMsg::lastMessage(), "Error: " + fits);
}

TEST(MsgTest, ShownBoxReturnsThePressedButton)
{
    // Makes the box really open; otherwise the default would be returned at once and the press
    // never tested.
    TMsg::setUnattended(false);
    QString shownText;
    // Press "No" once the box runs.
    QTimer::singleShot(0, [&] {
        // Runs inside the box's event loop. If another window or none is active the cast gives
        // null, nothing is recorded, and the comparison of the text below fails.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownText = box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    // Has to exist before the call below, which does not return until the box is closed.
    TModalGuard guard;
    const auto pressed = TMsg::MsgBox("Overwrite the card?", TMsgDlgType::mtConfirmation,
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    EXPECT_EQ(shownText, "Overwrite the card?");
    // No was pressed while Yes is the default, so the answer comes from the click.
    EXPECT_EQ(pressed, QMessageBox::No);
}

// Thousands of lines of outside text, markup among them: the box stays on the screen and shows the
// text as it is.
TEST(MsgTest, ShownBoxFitsTheScreenWhateverTheMessage)
{
    TMsg::setUnattended(false);
    // Over 3000 lines with a tag around them: as rich text the tags would vanish, and at full
    // length the box would be far taller than a screen.
    const QString message = "Bad value: <b>" + Repeated("line of a huge value\n", 3000) + "</b> Correct it.";
    QRect boxGeometry;
    QRect okGeometry;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Measured while the box is open and kept in locals, since the box cannot be asked
            // after the click has closed it.
            boxGeometry = box->frameGeometry();
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            // Moved to screen coordinates, because a button's own position is relative to its
            // parent.
            okGeometry = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            // The object name Qt gives to the label that holds a message box's text.
            format = box->findChild<QLabel *>("qt_msgbox_label")->textFormat();
            ok->click();
        }
    });
    TModalGuard guard;
    TMsg::ShowError(message);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // Empty if the timer found no box; the comparisons below would then pass or fail without
    // meaning.
    ASSERT_FALSE(boxGeometry.isEmpty());
    EXPECT_LE(boxGeometry.height(), screen.height());
    // The button must lie wholly on the screen, or the operator could not close the box with the
    // mouse.
    EXPECT_TRUE(screen.contains(okGeometry))
        << okGeometry.y() << " on a screen " << screen.height() << " high";
    EXPECT_EQ(format, Qt::PlainText);
}

} // namespace
