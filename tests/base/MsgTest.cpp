/*
 * Drives the message boxes of TMsg, both unattended and with a real modal window. Queued answers
 * are given in the order they were set; without one, an unattended box answers its default button.
 * This state is static and outlives a test, so the fixture resets it on both sides and leaves
 * unattended mode on.
 */
#include "base/Msg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace {

class MsgTest : public ::testing::Test
{
protected:
    void SetUp() override { TMsg::reset(); }
    void TearDown() override
    {
        TMsg::reset();
        // One test switches this off; left that way, a later box in the same process would wait
        // for a click.
        TMsg::setUnattended(true);
    }
};

TEST_F(MsgTest, QueuedAnswersComeInOrderAndTheMessageIsRecorded)
{
    TMsg::setNextAnswer(QMessageBox::No);
    TMsg::setNextAnswer(QMessageBox::Yes);
    const auto buttons = QMessageBox::Yes | QMessageBox::No;
    EXPECT_EQ(TMsg::MsgBox("Delete field?", TMsgDlgType::mtConfirmation, buttons, QMessageBox::Yes),
              QMessageBox::No);
    EXPECT_EQ(TMsg::lastMessage(), "Delete field?");
    EXPECT_EQ(TMsg::MsgBox("Save template?", TMsgDlgType::mtConfirmation, buttons, QMessageBox::No),
              QMessageBox::Yes);
    EXPECT_EQ(TMsg::lastMessage(), "Save template?");
}

TEST_F(MsgTest, UnattendedBoxAnswersItsDefaultButton)
{
    // Without a default button, Yes answers a box with Yes and No; a box given no buttons at all
    // answers Ok.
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

TEST_F(MsgTest, ShowErrorPrefixesTheMessage)
{
    TMsg::ShowError("Server not reachable.");
    EXPECT_EQ(TMsg::lastMessage(), "Error: Server not reachable.");
}

TEST_F(MsgTest, ShownBoxReturnsThePressedButton)
{
    TMsg::setUnattended(false);
    QString shownText;
    // Press "No" once the box runs; close any modal window after a bound so the test cannot hang.
    QTimer::singleShot(0, [&] {
        // Runs inside the event loop of the box, since MsgBox returns only once the box is closed.
        // If no box is found, shownText stays empty and the check on it fails.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownText = box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    // Has to start before MsgBox, which blocks; after 5000 ms it closes whatever modal window is
    // still open.
    guard.start(5000);

    const auto pressed = TMsg::MsgBox("Overwrite the card?", TMsgDlgType::mtConfirmation,
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    EXPECT_EQ(shownText, "Overwrite the card?");
    EXPECT_EQ(pressed, QMessageBox::No);
}

} // namespace
