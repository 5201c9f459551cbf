/*
 * Shortens a message and then settles it in a fixed order: a queued answer, the default answer
 * when unattended, or a real modal box. Guarded turns an Exception into ShowError, which logs it
 * and goes through MsgBox, so failures follow the same order. All of this shares one static state
 * without a lock, for use from the GUI thread.
 */
#include "canvas/Msg.h"

#include "base/DiagnosticLog.h"
#include "base/Exception.h"

#include <QApplication>
#include <QCursor>

#include <deque>

namespace {

struct TMsgState
{
    std::deque<QMessageBox::StandardButton> answers;
    QString lastMessage;
    bool unattended = false;
    TMsg::TObserver observer;
};

// What a box may hold: the head keeps the headline, the tail the advice after a quoted value.
const qsizetype MaxShownCharacters = 1000;
// Leaves 350 characters for the tail. By lines the split is 16, one for the mark and 7, which
// makes 24.
const qsizetype ShownHeadCharacters = 650;
const qsizetype MaxShownLines = 24;
const qsizetype ShownHeadLines = 16;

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
    // "First" means the lowest flag value, not the order in the call: Yes | No without a default
    // gives Yes. No buttons at all gives Ok, as in the shown box.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            return QMessageBox::StandardButton(bit);
    return QMessageBox::Ok;
}

QString WithoutMiddleCharacters(const QString &text)
{
    if (text.size() <= MaxShownCharacters)
        return text;
    // For 1500 characters the head ends at 650, the tail starts at 1150 and the mark says 500. The
    // mark comes on top of the limit. A cut inside a surrogate pair would leave half a character,
    // so each side drops its half.
    qsizetype headEnd = ShownHeadCharacters;
    if (text.at(headEnd - 1).isHighSurrogate())
        --headEnd;
    qsizetype tailStart = text.size() - (MaxShownCharacters - ShownHeadCharacters);
    if (text.at(tailStart).isLowSurrogate())
        ++tailStart;
    return text.left(headEnd) +
           QStringLiteral(" [\u2026 %1 characters left out \u2026] ").arg(tailStart - headEnd) +
           text.mid(tailStart);
}

QString WithoutMiddleLines(const QString &text)
{
    const QStringList lines = text.split('\n');
    if (lines.size() <= MaxShownLines)
        return text;
    const qsizetype tailLines = MaxShownLines - ShownHeadLines - 1; // one line holds the mark
    // With 30 lines, 16 + 7 are kept and 7 left out; the mark brings the result to exactly 24.
    const qsizetype leftOut = lines.size() - ShownHeadLines - tailLines;
    QStringList shown = lines.mid(0, ShownHeadLines);
    shown << QStringLiteral("[\u2026 %1 lines left out \u2026]").arg(leftOut)
          << lines.mid(lines.size() - tailLines);
    return shown.join('\n');
}

QString ShownText(const QString &message)
{
    // The character cut goes first, so the line cut has only about a thousand characters to split.
    return WithoutMiddleLines(WithoutMiddleCharacters(message));
}

} // namespace

QMessageBox::StandardButton TMsg::MsgBox(const QString &AMessage, TMsgDlgType ADialogType,
                                         QMessageBox::StandardButtons AButtons,
                                         QMessageBox::StandardButton ADefaultButton)
{
    TMsgState &state = State();
    const QString shown = ShownText(AMessage);
    state.lastMessage = shown;
    // A queued answer wins over the unattended mode and bypasses the observer. It is not checked
    // against AButtons.
    if (!state.answers.empty()) {
        const QMessageBox::StandardButton answer = state.answers.front();
        state.answers.pop_front();
        return answer;
    }
    if (state.unattended) {
        if (state.observer)
            state.observer(shown);
        return DefaultAnswer(AButtons, ADefaultButton);
    }

    // The text is left empty here because the constructor would take it before the format is set
    // to plain.
    QMessageBox box(IconOf(ADialogType), TitleOf(ADialogType), QString(),
                    AButtons == QMessageBox::NoButton ? QMessageBox::Ok : AButtons,
                    QApplication::activeWindow());
    // Quoted outside text is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    if (ADefaultButton != QMessageBox::NoButton)
        box.setDefaultButton(ADefaultButton);
    // A failure shown during a long operation must not sit under its busy cursor.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // Override cursors stack: the arrow covers the busy cursor and must be popped again, or the
    // later restore would remove the wrong one.
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    // A box closed without a button counts as Cancel, even where Cancel was not offered, so
    // callers must expect it.
    return pressed == QMessageBox::NoButton ? QMessageBox::Cancel : pressed;
}

void TMsg::Guarded(const std::function<void()> &action)
{
    try {
        // Only Exception is caught; other types pass through to the caller. What the action did
        // before throwing is not undone.
        action();
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

void TMsg::ShowError(const QString &message)
{
    // The log gets the whole message, before MsgBox shortens it.
    TDiagnosticLog::Error(message);
    MsgBox("Error: " + message, TMsgDlgType::mtError, QMessageBox::Ok, QMessageBox::Ok);
}

void TMsg::setNextAnswer(QMessageBox::StandardButton button)
{
    State().answers.push_back(button);
}

QString TMsg::lastMessage()
{
    return State().lastMessage;
}

int TMsg::pendingAnswers()
{
    return int(State().answers.size());
}

void TMsg::setUnattended(bool unattended)
{
    State().unattended = unattended;
}

void TMsg::setUnattendedObserver(TObserver observer)
{
    State().observer = std::move(observer);
}

void TMsg::reset()
{
    // The unattended mode and its observer stay in force.
    State().answers.clear();
    State().lastMessage.clear();
}
