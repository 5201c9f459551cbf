/*
 * Opens the file and folder dialogs, or answers in their place. Both calls take the same path:
 * record the request, look for a queued answer, and only then show Qt's dialog and turn its result
 * into an optional. Files and folders have separate queues, so an answer meant for one never
 * reaches the other. The queues last as long as the process, and an answer nobody took waits for
 * the next dialog of its kind.
 */
#include "base/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <deque>

namespace {

std::deque<std::optional<QString>> &NextFileNames()
{
    static std::deque<std::optional<QString>> answers;
    return answers;
}

std::deque<std::optional<QString>> &NextDirectories()
{
    static std::deque<std::optional<QString>> answers;
    return answers;
}

TDialogRequest &LastRequest()
{
    static TDialogRequest request;
    return request;
}

// True when a queued answer (or, offscreen, Cancel) stands in for the dialog.
bool TakeQueued(std::deque<std::optional<QString>> &answers, std::optional<QString> &answer)
{
    // Answers leave in the order they were queued, on every platform. The return value, not the
    // optional, tells whether the dialog is replaced, because an empty optional is itself a valid
    // answer: Cancel.
    if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
        return true;
    }
    answer.reset();
    return QGuiApplication::platformName() == "offscreen";
}

std::optional<QString> Chosen(const QString &path)
{
    // Qt's dialogs report Cancel as an empty path.
    if (path.isEmpty())
        return std::nullopt;
    // Qt answers with forward slashes; on Windows "C:/a/b.jpg" becomes "C:\a\b.jpg".
    return QDir::toNativeSeparators(path);
}

} // namespace

std::optional<QString> TDialogs::OpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                              const QString &fileName, const QString &filter)
{
    LastRequest() = TDialogRequest{caption, folder, fileName, filter};
    std::optional<QString> answer;
    if (TakeQueued(NextFileNames(), answer))
        return answer;
    // Folder "/photos" and name "a.jpg" start the dialog at "/photos/a.jpg"; without a folder the
    // name is passed alone.
    const QString start = folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
    return Chosen(QFileDialog::getOpenFileName(parent, caption, start, filter));
}

std::optional<QString> TDialogs::ExistingDirectory(QWidget *parent, const QString &caption,
                                                   const QString &folder)
{
    LastRequest() = TDialogRequest{caption, folder, QString(), QString()};
    std::optional<QString> answer;
    if (TakeQueued(NextDirectories(), answer))
        return answer;
    return Chosen(QFileDialog::getExistingDirectory(parent, caption, folder));
}

void TDialogs::setNextFileName(const std::optional<QString> &answer)
{
    NextFileNames().push_back(answer);
}

void TDialogs::setNextDirectory(const std::optional<QString> &answer)
{
    NextDirectories().push_back(answer);
}

const TDialogRequest &TDialogs::lastRequest()
{
    return LastRequest();
}
