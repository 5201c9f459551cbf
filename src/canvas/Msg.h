#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation
};

// The program's modal message box. A box never shows more than about a thousand
// characters: a longer message loses its middle at a marked cut, so no quoted
// value can make a box taller than the screen. Tests queue the answers in
// advance; in the unattended mode (every widget test, an unattended run) a box
// without a queued answer is not shown but answered with its default button and
// handed to the unattended observer, so nothing waits on a box nobody sees.
class TMsg
{
public:
    using TObserver = std::function<void(const QString &shownText)>;

    static QMessageBox::StandardButton MsgBox(const QString &AMessage, TMsgDlgType ADialogType,
                                              QMessageBox::StandardButtons AButtons,
                                              QMessageBox::StandardButton ADefaultButton);
    // The box a screen handler shows on a failure: "Error: " and the message.
    static void ShowError(const QString &message);
    // Runs a screen handler's action; a failure is shown with ShowError.
    static void Guarded(const std::function<void()> &action);

    static void setNextAnswer(QMessageBox::StandardButton button);
    static int pendingAnswers();
    // The text of the last box, as it was shown.
    static QString lastMessage();
    static void setUnattended(bool unattended);
    static void setUnattendedObserver(TObserver observer);
    // Forgets queued answers and the last message.
    static void reset();
};
