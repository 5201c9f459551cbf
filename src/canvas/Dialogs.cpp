/*
 * Runs the file, folder and print dialogs behind queues of prepared answers. Each call first looks
 * at the queue for its kind; with that empty it cancels when unattended, or else shows the real
 * dialog. File and folder calls also record what they were asked for. The queues, the last request
 * and the unattended flag are statics shared by the whole process and have no lock, so they belong
 * to the GUI thread.
 */
#include "canvas/Dialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <deque>

namespace {

// One queue serves opening, open-or-new and saving alike, so answers must be queued in the order
// the dialogs will come.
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

std::deque<std::optional<QString>> &NextPrintFiles()
{
    static std::deque<std::optional<QString>> answers;
    return answers;
}

TDialogRequest &LastRequest()
{
    static TDialogRequest request;
    return request;
}

bool &Unattended()
{
    static bool unattended = false;
    return unattended;
}

// True when a queued answer (or, unattended, Cancel) stands in for the dialog.
bool TakeQueued(std::deque<std::optional<QString>> &answers, std::optional<QString> &answer)
{
    if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
        return true;
    }
    // With the queue empty the answer is std::nullopt: an unattended caller returns it as Cancel,
    // any other ignores it and shows the dialog.
    answer.reset();
    return Unattended();
}

QString StartPath(const QString &folder, const QString &fileName)
{
    // Folder "/home/a" and name "b.txt" give "/home/a/b.txt". An absolute file name is kept as it
    // is, and an empty one leaves just the folder.
    return folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
}

std::optional<QString> Chosen(const QString &path)
{
    // Qt's static dialog functions answer Cancel with an empty string. Queued answers do not pass
    // through here, so their separators stay as queued.
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

// A file dialog's answer: the queued one, or what the dialog answers.
template <typename Dialog>
std::optional<QString> FileAnswer(const TDialogRequest &request, const Dialog &dialog)
{
    // Recorded before the queue is consulted, so lastRequest also describes a dialog that was
    // answered or cancelled without being shown.
    LastRequest() = request;
    std::optional<QString> answer;
    if (TakeQueued(NextFileNames(), answer))
        return answer;
    // The dialog comes as a callable so that nothing of it is built when an answer was already at
    // hand.
    return dialog();
}

} // namespace

std::optional<QString> TDialogs::OpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                              const QString &fileName, const QString &filter)
{
    return FileAnswer({caption, folder, fileName, filter}, [&] {
        return Chosen(QFileDialog::getOpenFileName(parent, caption, StartPath(folder, fileName), filter));
    });
}

std::optional<QString> TDialogs::OpenOrNewFileName(QWidget *parent, const QString &caption,
                                                   const QString &folder, const QString &fileName,
                                                   const QString &filter)
{
    return FileAnswer({caption, folder, fileName, filter}, [&]() -> std::optional<QString> {
        // Only a save-style dialog takes a name that is not on the disk yet. The file is opened, not
        // replaced: no question about overwriting, and the dialog says "Open".
        QFileDialog dialog(parent, caption.isEmpty() ? QStringLiteral("Open") : caption,
                           StartPath(folder, fileName), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
        // In save mode the accept button remains the standard Save button whatever its label says,
        // so it is looked up as Save. A native dialog may have no such child, hence both checks.
        if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
            if (QPushButton *accept = buttons->button(QDialogButtonBox::Save))
                accept->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOpenButton));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return Chosen(dialog.selectedFiles().constFirst());
    });
}

QString TDialogs::DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt can name a documents folder that does not exist, so it is checked first.
    return QDir(documents).exists() ? documents : QDir::homePath();
}

std::optional<QString> TDialogs::SaveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                              const QString &fileName, const QString &filter)
{
    return FileAnswer({caption, folder, fileName, filter}, [&] {
        return Chosen(QFileDialog::getSaveFileName(parent, caption, StartPath(folder, fileName), filter));
    });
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

bool TDialogs::Print(QWidget *parent, QPrinter &printer)
{
    std::optional<QString> answer;
    // Print records no request: lastRequest still tells of the file or folder dialog before it.
    if (TakeQueued(NextPrintFiles(), answer)) {
        if (!answer)
            return false;
        // The format is set outright, so the queued name need not end in .pdf. Both settings stay
        // on the caller's printer after the return.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*answer);
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TDialogs::setNextPrintFile(const std::optional<QString> &answer)
{
    NextPrintFiles().push_back(answer);
}

void TDialogs::setNextFileName(const std::optional<QString> &answer)
{
    NextFileNames().push_back(answer);
}

void TDialogs::setNextDirectory(const std::optional<QString> &answer)
{
    NextDirectories().push_back(answer);
}

int TDialogs::pendingAnswers()
{
    // Zero means that each queued answer, of whichever kind, has been taken or cleared.
    return int(NextFileNames().size() + NextDirectories().size() + NextPrintFiles().size());
}

const TDialogRequest &TDialogs::lastRequest()
{
    return LastRequest();
}

void TDialogs::setUnattended(bool unattended)
{
    Unattended() = unattended;
}

void TDialogs::reset()
{
    // The unattended mode and the last request survive a reset.
    NextFileNames().clear();
    NextDirectories().clear();
    NextPrintFiles().clear();
}
