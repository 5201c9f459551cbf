/*
 * Shows the modal message box, or answers for it without showing anything. MsgBox records the
 * text, then tries a queued answer, then the unattended default, and only after these builds a
 * real box. The queue, the last message and the unattended switch are one state for the whole
 * process, so what one caller leaves there affects the next box.
 */
#include "base/Msg.h"

#include <QApplication>
#include <QCursor>

#include <deque>

namespace {

struct TMsgState
{
    std::deque<QMessageBox::StandardButton> answers;
    QString lastMessage;
    bool unattended = false;
};

TMsgState &State()
{
    static TMsgState state;
    return state;
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    // Confirmation leaves the switch and gets the question icon below; TitleOf works the same way.
    case TMsgDlgType::mtConfirmation:
        break;
    }
    return QMessageBox::Question;
}

QString TitleOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        break;
    }
    return QStringLiteral("Confirm");
}

// The answer of an unattended box: its default button, else the first one offered.
QMessageBox::StandardButton DefaultAnswer(QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    // Each button is a single bit, so doubling visits them from the lowest to the highest. "First"
    // thus means the lowest bit, not the order in the call: No | Yes answers Yes.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            return QMessageBox::StandardButton(bit);
    // Without any buttons the answer is Ok, the button a shown box would get in that case.
    return QMessageBox::Ok;
}

} // namespace

QMessageBox::StandardButton TMsg::MsgBox(const QString &AMessage, TMsgDlgType ADialogType,
                                         QMessageBox::StandardButtons AButtons,
                                         QMessageBox::StandardButton ADefaultButton)
{
    TMsgState &state = State();
    // Recorded before any return, so lastMessage also knows boxes that were answered without being
    // shown.
    state.lastMessage = AMessage;
    if (!state.answers.empty()) {
        const QMessageBox::StandardButton answer = state.answers.front();
        state.answers.pop_front();
        return answer;
    }
    if (state.unattended)
        return DefaultAnswer(AButtons, ADefaultButton);

    QMessageBox box(IconOf(ADialogType), TitleOf(ADialogType), AMessage,
                    AButtons == QMessageBox::NoButton ? QMessageBox::Ok : AButtons,
                    QApplication::activeWindow());
    if (ADefaultButton != QMessageBox::NoButton)
        box.setDefaultButton(ADefaultButton);
    // A failure shown during a long operation must not sit under its busy cursor.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow goes on top of the busy cursor and restoring takes
    // it off again. Both steps depend on the same flag, or the restore would remove a cursor set
    // by someone else.
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    // A box closed without a standard button counts as Cancel, even when it offered no Cancel, so
    // callers should test for the answer they want.
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    return pressed == QMessageBox::NoButton ? QMessageBox::Cancel : pressed;
}

void TMsg::ShowError(const QString &message)
{
    // Goes through MsgBox and therefore uses up a queued answer too. lastMessage then includes the
    // "Error: " in front.
    MsgBox("Error: " + message, TMsgDlgType::mtError, QMessageBox::Ok, QMessageBox::Ok);
}

void TMsg::setNextAnswer(QMessageBox::StandardButton button)
{
    // Answers are used in the order they were added, one per box, whether or not the box offers
    // that button.
    State().answers.push_back(button);
}

QString TMsg::lastMessage()
{
    return State().lastMessage;
}

void TMsg::setUnattended(bool unattended)
{
    State().unattended = unattended;
}

void TMsg::reset()
{
    // The unattended switch is left as it is.
    State().answers.clear();
    State().lastMessage.clear();
}
