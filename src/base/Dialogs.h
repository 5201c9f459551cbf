#pragma once

#include <QString>
#include <optional>

class QWidget;

// What a file or folder dialog was opened with; kept so tests can check it.
struct TDialogRequest
{
    QString Caption;
    QString Folder;
    QString FileName;
    QString Filter;
};

// File-open and folder dialogs. An answer queued with setNext... is taken
// instead of showing the dialog; std::nullopt stands for Cancel. Without a
// queued answer on a platform nobody can see (offscreen) the dialog is cancelled.
class TDialogs
{
public:
    static std::optional<QString> OpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                               const QString &fileName, const QString &filter);
    static std::optional<QString> ExistingDirectory(QWidget *parent, const QString &caption,
                                                    const QString &folder);

    static void setNextFileName(const std::optional<QString> &answer);
    static void setNextDirectory(const std::optional<QString> &answer);
    static const TDialogRequest &lastRequest();
};
