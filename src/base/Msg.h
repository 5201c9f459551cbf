#pragma once

#include <QMessageBox>
#include <QString>

enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation
};

// The program's modal message box. Tests queue the answers in advance; in the
// unattended mode (every widget test) a box without a queued answer is recorded and
// answered with its default button instead of shown, so no test can hang on one.
class TMsg
{
public:
    static QMessageBox::StandardButton MsgBox(const QString &AMessage, TMsgDlgType ADialogType,
                                              QMessageBox::StandardButtons AButtons,
                                              QMessageBox::StandardButton ADefaultButton);
    // The box a screen handler shows on a failure: "Error: " and the message.
    static void ShowError(const QString &message);

    static void setNextAnswer(QMessageBox::StandardButton button);
    static QString lastMessage();
    static void setUnattended(bool unattended);
    // Forgets queued answers and the last message.
    static void reset();
};
