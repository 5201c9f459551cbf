#pragma once

#include <QString>
#include <optional>

class QPrinter;
class QWidget;

// What a file or folder dialog was opened with; kept so tests can check it.
struct TDialogRequest
{
    QString Caption;
    QString Folder;
    QString FileName;
    QString Filter;
};

// File and folder dialogs. An answer queued with setNext... is taken instead of
// showing the dialog; std::nullopt stands for Cancel. In the unattended mode
// (every widget test, an unattended run) a dialog without a queued answer is
// cancelled instead of waiting for nobody.
class TDialogs
{
public:
    // An existing file.
    static std::optional<QString> OpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                               const QString &fileName, const QString &filter);
    // A file that is opened when it exists and created when it does not: new names are
    // taken, and an existing file raises no question about replacing it.
    static std::optional<QString> OpenOrNewFileName(QWidget *parent, const QString &caption,
                                                    const QString &folder, const QString &fileName,
                                                    const QString &filter);
    // Where files the operator saves start: the documents folder, or home when there is none.
    static QString DocumentsFolder();
    // A file to write, asking before an existing one is replaced.
    static std::optional<QString> SaveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                               const QString &fileName, const QString &filter);
    static std::optional<QString> ExistingDirectory(QWidget *parent, const QString &caption,
                                                    const QString &folder);

    // The print dialog on printer; true when the operator chose to print. A queued answer is a
    // PDF file to print into (std::nullopt: Cancel).
    static bool Print(QWidget *parent, QPrinter &printer);

    static void setNextPrintFile(const std::optional<QString> &answer);
    static void setNextFileName(const std::optional<QString> &answer);
    static void setNextDirectory(const std::optional<QString> &answer);
    static int pendingAnswers();
    static const TDialogRequest &lastRequest();
    static void setUnattended(bool unattended);
    // Forgets queued answers.
    static void reset();
};
