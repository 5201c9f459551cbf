#pragma once

#include "canvas/BusyCursor.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <memory>
#include <optional>

class QGraphicsView;
class QLabel;
class QProgressBar;
class QToolButton;
class TCropPicture;
class TImageList;

// A photo file framed before it goes to the server: the picture is read away from the window's
// thread (a phone's photo takes longer than a window may freeze), shown under the same crop frame
// as the camera's, and OK hands back the framed part, no larger than the server keeps.
class TFPhotoCrop : public QDialog
{
    Q_OBJECT
public:
    // What the reading thread hands back: the picture, its copy at the view's size and the faces
    // on it, or why not.
    struct TRead
    {
        QImage picture;
        QImage shown;
        QList<QRect> faces;
        QString failure;
    };

    // Shows the dialog modally; true when it closed with OK (photo then holds the framed picture),
    // otherwise photo is untouched.
    static bool Execute(QWidget *owner, const QString &title, int aspect, const QString &fileName,
                        QImage &photo);

    // Starts reading the file; the dialog is not shown.
    TFPhotoCrop(QWidget *owner, const QString &title, int aspect, const QString &fileName);
    ~TFPhotoCrop() override;

    bool Read() const { return !FPicture.isNull(); }
    const QImage &Picture() const { return FPicture; }
    const QImage &Photo() const { return FPhoto; }
    TCropPicture &Crop() const { return *FCrop; }
    QGraphicsView *View() const { return FView; }
    QString StatusText() const;

    void btnOkClick();

signals:
    // The picture is shown, or failure says why it cannot be.
    void PictureRead(const QString &failure);

private:
    void Finished();
    void ShowPreview();

    std::unique_ptr<TImageList> FImageList;
    std::unique_ptr<TCropPicture> FCrop;
    QFutureWatcher<TRead> FWatcher;
    std::optional<TBusyCursor> FBusy;
    QImage FPicture;
    QImage FShown;
    QImage FPhoto;
    QList<QRect> FFaces;

    QGraphicsView *FView = nullptr;
    QLabel *FStatus = nullptr;
    QProgressBar *FProgress = nullptr;
    QLabel *FPreview = nullptr;
    QToolButton *FBtnOk = nullptr;
};
