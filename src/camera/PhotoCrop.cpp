/*
 * Frames a photo file in a dialog. A pool thread decodes the file, makes a copy at the view's size
 * and finds the faces; a future watcher brings the result to the window's thread. From then on the
 * full picture and its small copy go side by side: the frame is shown and previewed on the small
 * one, and OK cuts the same frame from the full one. OK stays disabled until a picture has
 * arrived, and after a failed reading as well. The cut photo is checked before the dialog accepts
 * it, and a declined warning leaves the dialog open.
 */
#include "camera/PhotoCrop.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "camera/CameraSettings.h"
#include "camera/CropPicture.h"
#include "camera/FaceDetector.h"
#include "camera/FaceFraming.h"
#include "camera/PhotoPanel.h"
#include "canvas/CanvasImage.h"
#include "canvas/Icons.h"
#include "canvas/PlainText.h"
#include "canvas/RectangleControl.h"
#include "template_store/Base64.h"
#include "template_store/PictureReader.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QThreadPool>
#include <QToolButton>

namespace {

const QPointF PictureOrigin(5, 10);
const QSizeF PictureBox(350, 270);

// Runs on the pool's thread, so it touches no widget and gets all it needs as values. An Exception
// ends as text in failure, which Finished tests first: a result filled only in part is not shown.
TFPhotoCrop::TRead ReadPicture(const QString &fileName, const QSize &shown)
{
    TFPhotoCrop::TRead read;
    try {
        read.picture = PictureReader::ReadFile(fileName);
        // The target size is worked out first and already has the picture's proportions, so the
        // scaling itself may ignore them. A 4000 x 3000 picture for 350 x 270 shrinks by the
        // smaller factor, 0.0875, to 350 x 263.
        read.shown = read.picture.scaled(
            QSizeF(read.picture.size()).scaled(QSizeF(shown), Qt::KeepAspectRatio).toSize(),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        read.faces = TFaceDetector::Shared()->Faces(read.picture);
    } catch (const Exception &e) {
        read.failure = e.Message();
    }
    return read;
}

} // namespace

bool TFPhotoCrop::Execute(QWidget *owner, const QString &title, int aspect, const QString &fileName,
                          QImage &photo)
{
    TFPhotoCrop dialog(owner, title, aspect, fileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    photo = dialog.Photo();
    return true;
}

TFPhotoCrop::TFPhotoCrop(QWidget *owner, const QString &title, int aspect, const QString &fileName)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FImageList(std::make_unique<TImageList>(QStringList{"ok", "nok"}))
{
    setObjectName("FPhotoCrop");
    setWindowTitle(title + " - " + QFileInfo(fileName).fileName());
    setFixedSize(557, 360);

    auto *scene = new QGraphicsScene(0, 0, 360, 290, this);
    scene->setBackgroundBrush(PhotoPanel::LightBeige);
    FView = new QGraphicsView(scene, this);
    FView->setObjectName("RecLayoutPicture");
    FView->setGeometry(0, 0, 360, 290);
    FView->setFrameShape(QFrame::NoFrame);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FCrop =
        std::make_unique<TCropPicture>(scene, PictureOrigin, PictureBox, aspect, [this] { ShowPreview(); });
    // The frame has nothing to lie on until Finished has placed it on a picture.
    FCrop->Frame()->hide();

    FStatus = PlainLabel(QString(), FView);
    FStatus->setObjectName("L_status");
    // This gives a box of 310 x 120 at (25, 70), ending at 190, just above the progress bar at
    // 200.
    FStatus->setGeometry(QRectF(PictureOrigin, PictureBox).toRect().adjusted(20, 60, -20, -90));
    FStatus->setAlignment(Qt::AlignCenter);
    FStatus->setWordWrap(true);
    FStatus->setStyleSheet("background: rgba(255, 255, 255, 200); color: #303030; border-radius: 6px;");
    FStatus->setText("Reading the picture...");
    FProgress = new QProgressBar(FView);
    FProgress->setObjectName("pbReading");
    FProgress->setGeometry(60, 200, 240, 16);
    FProgress->setRange(0, 0); // how long a file takes is not known: the bar only shows it is at work

    const PhotoPanel::TControls panel = PhotoPanel::Build(this, aspect, *FImageList);
    FPreview = panel.photoCard;
    FBtnOk = panel.btnOk;
    FBtnOk->setToolTip("Store the framed part as the user's photo");
    FBtnOk->setEnabled(false);
    connect(FBtnOk, &QToolButton::clicked, this, &TFPhotoCrop::btnOkClick);
    connect(panel.btnCancel, &QToolButton::clicked, this, &QDialog::reject);
    auto *hint = PlainLabel("Move the frame over the face, pull its corner to resize it.", this);
    hint->setGeometry(8, 304, 380, 50);
    hint->setWordWrap(true);

    if (owner)
        move(owner->window()->geometry().center() - rect().center());

    FBusy.emplace();
    // Connected before the future is set, so a reading that ends at once is not missed.
    connect(&FWatcher, &QFutureWatcher<TRead>::finished, this, &TFPhotoCrop::Finished);
    // A QPromise can be moved but not copied, so the task shares it through a pointer. The task
    // captures no pointer to the dialog and can therefore outlive it.
    auto promise = std::make_shared<QPromise<TRead>>();
    FWatcher.setFuture(promise->future());
    // Device pixels, so the copy is sharp on a scaled screen: at 150 % the box is 525 x 405.
    const QSize shown = (PictureBox * devicePixelRatioF()).toSize();
    QThreadPool::globalInstance()->start([promise, fileName, shown] {
        promise->start();
        promise->addResult(ReadPicture(fileName, shown));
        promise->finish();
    });
}

TFPhotoCrop::~TFPhotoCrop()
{
    // The reading thread may still be at work: it drops its picture when no one waits for it.
    disconnect(&FWatcher, nullptr, this, nullptr);
}

void TFPhotoCrop::Finished()
{
    FBusy.reset();
    FProgress->hide();
    const TRead read = FWatcher.result();
    // FPicture stays null here, so Read() stays false and OK stays disabled.
    if (!read.failure.isEmpty()) {
        FStatus->setText(read.failure +
                         "\n\nClose this window with the cancel button and choose another file.");
        emit PictureRead(read.failure);
        return;
    }
    FStatus->hide();
    FPicture = read.picture;
    FShown = read.shown;
    FCrop->Image()->SetPicture(QPixmap::fromImage(FShown));
    FFaces = read.faces;
    FCrop->FitTo(FPicture.size(), PictureBox);
    // The centred frame is the fallback: it stays where no face was found or face framing is
    // switched off, otherwise PlaceOnFace moves it below.
    FCrop->CentreFrame();
    FCrop->ShowFaces(FFaces, FPicture.size());
    TAPIRegistry registry(SettingsFolder, true);
    const TCameraSettings settings(registry);
    if (!FFaces.isEmpty() && settings.FaceFramingOn())
        FCrop->PlaceOnFace(FFaces.first(), FPicture.size(), settings.FaceFraming());
    FCrop->Frame()->show();
    FBtnOk->setEnabled(true);
    ShowPreview();
    emit PictureRead(QString());
}

void TFPhotoCrop::ShowPreview()
{
    // FShown is null until the picture has arrived, and a frame change before that leaves the
    // preview alone. Cutting from the small copy keeps the preview quick while the frame is
    // dragged.
    if (!FShown.isNull())
        FPreview->setPixmap(QPixmap::fromImage(FShown.copy(FCrop->Crop(FShown.size()))));
}

QString TFPhotoCrop::StatusText() const
{
    // isHidden() tells whether the label itself was hidden, so the answer is also right while the
    // dialog is not on screen; isVisible() would be false then.
    return FStatus->isHidden() ? QString() : FStatus->text();
}

void TFPhotoCrop::btnOkClick()
{
    // The method is public and can be called without the button, whose disabled state would not
    // stop it.
    if (!Read())
        return;
    const QRect crop = FCrop->Crop(FPicture.size());
    // The photo is brought to its final size before the check, and the faces are converted to that
    // size too, so the check judges what would be stored.
    const QImage photo = PhotoSized(FPicture.copy(crop));
    const std::shared_ptr<TFaceDetector> detector = TFaceDetector::Shared();
    if (!PhotoPanel::StoreDespiteWarnings(
            PhotoCheck::Check(photo, FaceFraming::InPart(FFaces, crop, photo.size()), detector->Available()),
            detector->Unavailable()))
        return;
    // Set only once the checks have passed or the operator agreed; until then Photo() is null.
    FPhoto = photo;
    accept();
}
