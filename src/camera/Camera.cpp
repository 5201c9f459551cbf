/*
 * Runs the modal dialog that takes a card photo from a camera or adjusts the photo given. Frames
 * reach SampleReady, which keeps the latest, draws it and offers it to the face tracker, whose
 * answer can move the crop frame. The take button cuts that frame into FPhotoBitmap, and NewPhoto
 * applies the two bars to it for the preview and for OK. StartCapture and StopCapture run the
 * source together with the no-frame timer. Bar, crop and camera choices are stored as they are
 * made, so cancelling keeps them.
 */
#include "camera/Camera.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "camera/CameraSettings.h"
#include "camera/CropGeometry.h"
#include "camera/CropPicture.h"
#include "camera/FaceDetector.h"
#include "camera/FaceFraming.h"
#include "camera/FaceTracker.h"
#include "camera/PhotoCheck.h"
#include "camera/PhotoPanel.h"
#include "camera/QtCapture.h"
#include "camera/SyntheticCapture.h"
#include "canvas/BusyCursor.h"
#include "canvas/CanvasImage.h"
#include "canvas/Icons.h"
#include "canvas/PlainText.h"
#include "canvas/RectangleControl.h"
#include "card/PhotoAdjust.h"
#include "template_store/Base64.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cmath>

namespace {

const QRectF DefaultCropFrame(49, 39, 88, 116);
const QSizeF DesignLiveSize(350, 207);
const QPointF LiveOrigin(5, 10);
constexpr int BarSteps = 10; // the bars move in steps of 0.1

QString NoCamera()
{
    return QStringLiteral("No camera found. Connect a camera, then open this window again.");
}
QString ChooseCamera()
{
    return QStringLiteral("Choose a camera and its resolution: press the camera button at the bottom.");
}
QString ChooseInSettings()
{
    return QStringLiteral("Choose the camera under Device and its resolution, then press the camera button "
                          "to see its picture.");
}
QString Waiting()
{
    return QStringLiteral("Waiting for the camera's picture...");
}
// The time is given in seconds with up to three significant digits: 2500 ms reads 2.5, 5000 ms
// reads 5.
QString NoPicture(int ms)
{
    return QStringLiteral(
               "The camera has sent no picture for %1 seconds. Check that no other program uses it, "
               "or choose another camera or resolution (camera button).")
        .arg(ms / 1000.0, 0, 'g', 3);
}

} // namespace

std::unique_ptr<TCaptureSource> TFCamera::MakeCaptureSource(const TSourceFactory &factory)
{
    if (factory)
        return factory();
    if (TAPIRegistry::GetString(SettingsFolder, Setting::CameraSource.Name) == Setting::CameraSourceSynthetic)
        return std::make_unique<TSyntheticCaptureSource>();
    return std::make_unique<TQtCaptureSource>();
}

bool TFCamera::Execute(QWidget *_Owner, const QString &titol, int t_REL_PHOTO, QImage &originalPhotoCard,
                       const TSourceFactory &factory)
{
    TFCamera dialog(_Owner, titol, t_REL_PHOTO, originalPhotoCard, MakeCaptureSource(factory));
    // OK can close the dialog with nothing changed, so acceptance alone does not mean that there
    // is a new photo.
    return dialog.exec() == QDialog::Accepted && dialog.HasNewPhoto();
}

TFCamera::TFCamera(QWidget *_Owner, const QString &titol, int t_REL_PHOTO, QImage &originalPhotoCard,
                   std::unique_ptr<TCaptureSource> source)
    : QDialog(_Owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FOriginalPhotoCard(originalPhotoCard), REL_PHOTO(t_REL_PHOTO), FSource(std::move(source)),
      FRegistry(std::make_unique<TAPIRegistry>(SettingsFolder, true)),
      FSettings(std::make_unique<TCameraSettings>(*FRegistry)),
      FImageList(std::make_unique<TImageList>(QStringList{"ok", "nok", "camera-on", "camera-off"})),
      FTracker(std::make_unique<TFaceTracker>())
{
    setObjectName("FCamera");
    setWindowTitle(titol);
    FPhotoBitmap = originalPhotoCard;
    FNoFrame.setSingleShot(true);
    FNoFrame.setInterval(NoFrameTimeoutMs);
    connect(&FNoFrame, &QTimer::timeout, this, [this] { ShowStatus(NoPicture(FNoFrame.interval())); });
    connect(FSource.get(), &TCaptureSource::FrameReady, this, &TFCamera::SampleReady);
    connect(FSource.get(), &TCaptureSource::Failed, this, &TFCamera::SourceFailed);
    connect(FTracker.get(), &TFaceTracker::FacesFound, this, &TFCamera::FacesFound);

    BuildForm();
    // The bars do not exist yet; NewPhoto tests for that, so the photo given is shown unadjusted.
    ShowPreview();
    RCapture()->SetGeometry(FSettings->CropFrame(DefaultCropFrame, imgCamera()->Size()));
    BuildSettingsBar();
    // The photo given is shown as it is until a bar moves away from where it starts.
    const int brightness = int(std::lround(FSettings->Brightness() * BarSteps));
    const int contrast = int(std::lround(FSettings->Contrast() * BarSteps));
    // Kept from the rounded steps, not from the stored value: a stored 1.54 becomes step 15 and
    // starts at 1.5. Brightness() and Contrast() divide the same way, which lets NewPhoto compare
    // with ==.
    FStartBrightness = double(brightness) / BarSteps;
    FStartContrast = double(contrast) / BarSteps;
    FTrkBrightness->setValue(brightness);
    FTrkContrast->setValue(contrast);
    // Once each, even when the bar did not move, so labels, pictures and store agree from the start.
    Guarded([this] { tb_AjustarBrillantorChange(); });
    Guarded([this] { tb_AjustarContrastChange(); });
    // Comes after the bars and the crop frame are set, since drawing a frame uses them.
    StartCamera();
    if (_Owner)
        move(_Owner->window()->geometry().center() - rect().center());
}

TFCamera::~TFCamera()
{
    FNoFrame.stop();
    // Cut off before Stop, so that nothing the source emits while stopping reaches a dialog being
    // destroyed.
    disconnect(FSource.get(), nullptr, this, nullptr);
    FSource->Stop();
}

void TFCamera::BuildForm()
{
    setFixedSize(557, 360);

    FLiveScene = new QGraphicsScene(0, 0, 360, 290, this);
    FLiveScene->setBackgroundBrush(PhotoPanel::LightBeige);
    FLiveView = new QGraphicsView(FLiveScene, this);
    FLiveView->setObjectName("RecLayoutCamera");
    FLiveView->setGeometry(0, 0, 360, 290);
    FLiveView->setFrameShape(QFrame::NoFrame);
    FLiveView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLiveView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLiveView->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    FCrop = std::make_unique<TCropPicture>(FLiveScene, LiveOrigin, DesignLiveSize, REL_PHOTO,
                                           [this] { Guarded([this] { CropFrameChanged(); }); });
    ShowPlaceholder();

    FStatus = PlainLabel(QString(), FLiveView);
    FStatus->setObjectName("L_status");
    // The live area shrunk on each side: 350 x 207 at (5, 10) becomes 310 x 87 at (25, 70).
    FStatus->setGeometry(QRectF(LiveOrigin, DesignLiveSize).toRect().adjusted(20, 60, -20, -60));
    FStatus->setAlignment(Qt::AlignCenter);
    FStatus->setWordWrap(true);
    FStatus->setStyleSheet("background: rgba(255, 255, 255, 200); color: #303030; border-radius: 6px;");
    FStatus->hide();

    auto *btnGetPhoto = new QToolButton(FLiveView);
    btnGetPhoto->setObjectName("btnGetPhoto");
    btnGetPhoto->setGeometry(310, 15, 30, 30);
    btnGetPhoto->setToolTip("Take a Picture");
    btnGetPhoto->setIcon(PictoraIcon("camera-on"));
    btnGetPhoto->setStyleSheet("QToolButton { border: 2px solid white; border-radius: 15px; "
                               "background: rgba(255, 255, 255, 90); }");
    connect(btnGetPhoto, &QToolButton::clicked, this, [this] { btnGetPhotoClick(); });

    const PhotoPanel::TControls panel = PhotoPanel::Build(this, REL_PHOTO, *FImageList);
    FPhotoCard = panel.photoCard;
    connect(panel.btnOk, &QToolButton::clicked, this, [this] { Guarded([this] { btnOkClick(); }); });
    connect(panel.btnCancel, &QToolButton::clicked, this, [this] { btnCancelClick(); });
}

void TFCamera::BuildSettingsBar()
{
    FSettingsBar = new QWidget(this);
    FSettingsBar->setObjectName("rectSettings");
    FSettingsBar->setGeometry(8, 304, 345, 50);
    PhotoPanel::SetBeige(FSettingsBar);
    FSettingsBar->setGraphicsEffect(PhotoPanel::Shadow(FSettingsBar));

    FBtnCamera = new QToolButton(FSettingsBar);
    FBtnCamera->setObjectName("btnCamera");
    FBtnCamera->setGeometry(345 - 10 - 28, 18, 28, 28);
    FBtnCamera->setIconSize(QSize(24, 24));
    FBtnCamera->setAutoRaise(true);
    connect(FBtnCamera, &QToolButton::clicked, this, [this] { Guarded([this] { btnCameraClick(); }); });

    // Left-aligned in the order Resolution, Device; the hidden ones leave their place to the others.
    const auto combo = [this](const char *name, const QString &title, int x, QLabel *&label) {
        auto *box = new QComboBox(FSettingsBar);
        box->setObjectName(name);
        box->setGeometry(x, 24, 140, 20);
        label = PlainLabel(title, FSettingsBar);
        label->setGeometry(x, 5, 140, 17);
        return box;
    };
    FCbResolutions = combo("cbResolutions", "Resolution", 10, FLblResolutions);
    FCbDevices = combo("cbDevices", "Device", 160, FLblDevices);
    connect(FCbDevices, &QComboBox::currentIndexChanged, this,
            [this](int index) { Guarded([this, index] { cbDevicesChange(index); }); });
    connect(FCbResolutions, &QComboBox::currentIndexChanged, this,
            [this](int index) { Guarded([this, index] { cbResolutionsChange(index); }); });

    // Builds one bar with its label and returns its reset button. The box starts 18 to the left of
    // x to hold that button, so the slider itself lands at x: for x = 35 the box is at 17 and the
    // slider at 17 + 18 = 35. The range is in steps, BarSteps to one unit.
    const auto adjuster = [this](const char *name, const char *bar, const char *reset, int x, int minimum,
                                 int maximum, QLabel *&label, QSlider *&slider, QWidget *&box) {
        box = new QWidget(FSettingsBar);
        box->setGeometry(x - 18, 0, 120 + 18, 50);
        label = PlainLabel(QString(), box);
        label->setObjectName(name);
        label->setGeometry(18, 0, 120, 30);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont font = label->font();
        font.setPointSize(10);
        label->setFont(font);
        slider = new QSlider(Qt::Horizontal, box);
        slider->setObjectName(bar);
        slider->setGeometry(18, 25, 120, 20);
        slider->setRange(minimum, maximum);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        auto *clear = new QToolButton(box);
        clear->setObjectName(reset);
        clear->setGeometry(0, 26, 20, 20);
        clear->setText(QStringLiteral("\u00d7"));
        clear->setToolTip("Back to the default value");
        clear->setAutoRaise(true);
        return clear;
    };
    auto *resetBrightness =
        adjuster("adjBrightness", "trkBrightness", "btnBrightnessDefault", 35,
                 int(PhotoAdjust::MinBrightness * BarSteps), int(PhotoAdjust::MaxBrightness * BarSteps),
                 FAdjBrightness, FTrkBrightness, FBrightnessBox);
    auto *resetContrast =
        adjuster("adjContrast", "trkContrast", "btnContrastDefault", 35 + 120 + 20,
                 int(PhotoAdjust::MinContrast * BarSteps), int(PhotoAdjust::MaxContrast * BarSteps),
                 FAdjContrast, FTrkContrast, FContrastBox);
    connect(FTrkBrightness, &QSlider::valueChanged, this,
            [this] { Guarded([this] { tb_AjustarBrillantorChange(); }); });
    connect(FTrkContrast, &QSlider::valueChanged, this,
            [this] { Guarded([this] { tb_AjustarContrastChange(); }); });
    connect(resetBrightness, &QToolButton::clicked, this,
            [this] { Guarded([this] { btn_BrillantorDefaultClick(); }); });
    connect(resetContrast, &QToolButton::clicked, this,
            [this] { Guarded([this] { btn_ConstrastDefaultClick(); }); });
}

// Fills the device list, restores the stored device and resolution, and starts capturing only when
// a resolution could be selected. Otherwise the operator is asked to choose.
void TFCamera::StartCamera()
{
    nDevice = FSettings->Device();
    const QStringList devices = FSource->Devices();
    {
        // Adding the first items selects one and would run cbDevicesChange; the signals stay
        // blocked and the selection is cleared, so that the device is set up once, by the direct
        // call below.
        const QSignalBlocker quiet(FCbDevices);
        FCbDevices->addItems(devices);
        FCbDevices->setCurrentIndex(-1);
    }
    ShowMode(true);
    // A stored index past the end falls back to the first camera: 3 with two cameras gives 0, and
    // with none gives -1. A stored -1 stays -1, so nothing is chosen.
    const int chosen = nDevice > devices.size() - 1 ? (devices.isEmpty() ? -1 : 0) : nDevice;
    if (chosen >= 0) {
        {
            const QSignalBlocker quiet(FCbDevices);
            FCbDevices->setCurrentIndex(chosen);
        }
        cbDevicesChange(chosen);
    }
    if (FCbResolutions->currentIndex() >= 0)
        StartCapture();
    if (!FSource->Capturing())
        ShowChoiceStatus();
}

// The resolutions belong to one device, so the old list goes first and stays empty when no device
// is selected. The new list then gets the resolution stored for this device, if that index exists
// in it; otherwise none is selected.
void TFCamera::cbDevicesChange(int index)
{
    {
        const QSignalBlocker quiet(FCbResolutions);
        FCbResolutions->clear();
    }
    if (index < 0)
        return;
    FSource->SelectDevice(index);
    QStringList entries;
    for (const auto &format : FSource->Formats(index))
        entries << format.Entry();
    const int resolution = FSettings->Resolution(index);
    {
        const QSignalBlocker quiet(FCbResolutions);
        FCbResolutions->addItems(entries);
        FCbResolutions->setCurrentIndex(-1);
    }
    if (resolution >= 0 && resolution < entries.size()) {
        {
            const QSignalBlocker quiet(FCbResolutions);
            FCbResolutions->setCurrentIndex(resolution);
        }
        cbResolutionsChange(resolution);
    }
}

void TFCamera::cbResolutionsChange(int index)
{
    if (index < 0)
        return;
    FSource->SelectFormat(index);
    // Device and resolution are stored together here, so picking a device alone does not change
    // the stored choice.
    FSettings->StoreChoice(FCbDevices->currentIndex(), index);
}

void TFCamera::btnCameraClick()
{
    if (FCaptureMode)
        EnterSettingsMode();
    else
        EnterCaptureMode();
}

void TFCamera::EnterCaptureMode()
{
    ShowMode(true);
    StartCapture();
    if (!FSource->Capturing())
        ShowChoiceStatus();
}

void TFCamera::EnterSettingsMode()
{
    ShowMode(false);
    // Stops the no-frame timer too, which would otherwise replace the hint shown next with its own
    // message.
    StopCapture();
    ShowChoiceStatus();
}

void TFCamera::ShowChoiceStatus()
{
    if (FCbDevices->count() == 0)
        ShowStatus(NoCamera());
    else
        ShowStatus(FCaptureMode ? ChooseCamera() : ChooseInSettings());
}

void TFCamera::ShowMode(bool capture)
{
    FCaptureMode = capture;
    FBtnCamera->setIcon(FImageList->Icon(capture ? "camera-on" : "camera-off"));
    FBtnCamera->setToolTip(
        PlainToolTip(capture ? "Choose the camera and its resolution" : "Back to the camera's picture"));
    // The two lists and the two bars occupy the same part of the settings bar, so one pair is
    // hidden whenever the other may show. The casts give the list one element type.
    for (QWidget *choice : {static_cast<QWidget *>(FCbDevices), static_cast<QWidget *>(FCbResolutions),
                            static_cast<QWidget *>(FLblDevices), static_cast<QWidget *>(FLblResolutions)})
        choice->setHidden(capture);
    FBrightnessBox->setHidden(!capture);
    FContrastBox->setHidden(!capture);
}

void TFCamera::StartCapture()
{
    if (!FSource->HasDevice() || FSource->Capturing())
        return;
    FSource->Start();
    ShowStatus(Waiting());
    FNoFrame.start();
}

void TFCamera::StopCapture()
{
    FNoFrame.stop();
    if (FSource->HasDevice() && FSource->Capturing())
        FSource->Stop();
}

TCanvasImage *TFCamera::imgCamera() const
{
    return FCrop->Image();
}

TRectangle *TFCamera::RCapture() const
{
    return FCrop->Frame();
}

void TFCamera::ShowPlaceholder()
{
    // Without a frame the live picture is a dark panel, with the reason over it.
    QPixmap placeholder(imgCamera()->Size().toSize());
    placeholder.fill(QColor(0x48, 0x48, 0x48));
    imgCamera()->SetPicture(placeholder);
}

void TFCamera::SampleReady(const TCameraFrame &frame)
{
    // Restarts the countdown with each frame, so the timer fires only after a full interval
    // without one.
    FNoFrame.start();
    HideStatus();
    FCameraFrame = frame;
    const double width = imgCamera()->Size().width();
    // The width stays and the height is worked out from the frame's size. This comes before
    // ShowLive, which converts as many pixels as the live picture's size asks for.
    FCrop->FitTo(frame.Size(), QSizeF(width, CropGeometry::LiveHeight(width, frame.Size())));
    ShowLive();
    // Asked first, so that the small copy is made only when the tracker will take it. The copy
    // keeps the frame's proportions: 1920 x 1080 becomes DetectionSide wide and 0.5625 of that
    // high. The full size goes along because FacesFound compares it with the current frame.
    if (FTracker->Wants())
        FTracker->Offer(
            frame.ForView(QSizeF(frame.Size())
                              .scaled(QSizeF(TFaceDetector::DetectionSide, TFaceDetector::DetectionSide),
                                      Qt::KeepAspectRatio)
                              .toSize()),
            frame.Size());
}

void TFCamera::FacesFound(const QList<QRect> &faces, const QSize &frameSize)
{
    // Faces of a frame of another resolution, or from before the camera failed, are not there now.
    if (frameSize != FCameraFrame.Size())
        return;
    FCrop->ShowFaces(faces, frameSize);
    // Only the first face counts, and once the operator has moved the frame it is left alone for
    // as long as the dialog is open.
    if (!faces.isEmpty() && !FFramedByHand && FSettings->FaceFramingOn())
        FCrop->PlaceOnFace(faces.first(), frameSize, FSettings->FaceFraming());
}

void TFCamera::SourceFailed(const QString &message)
{
    // Otherwise the timer could later cover the source's own message with the general one.
    FNoFrame.stop();
    // What the camera sent before it failed is not the person in front of it now.
    FCameraFrame = TCameraFrame();
    FCrop->ShowFaces({}, QSize());
    // A photo taken from the failed camera is dropped as well, and the one given comes back; the
    // ShowPreview below then shows it.
    if (FTaken) {
        FTaken = false;
        FPhotoBitmap = FOriginalPhotoCard;
    }
    ShowPlaceholder();
    ShowPreview();
    ShowStatus(message);
}

void TFCamera::CropFrameChanged()
{
    // The operator placed the frame: it stays where they put it.
    FFramedByHand = true;
    FSettings->StoreCropFrame(RCapture()->Geometry());
}

void TFCamera::btnGetPhotoClick()
{
    if (FCameraFrame.isNull()) {
        ShowStatus(FCbDevices->count() == 0 ? NoCamera()
                                            : QStringLiteral("There is no camera picture to take yet."));
        return;
    }
    // Only the picture taken is converted whole. The server keeps photos no larger than PhotoSized
    // makes them: a larger picture is only slower to adjust.
    const TBusyCursor busy;
    const QImage whole = FCameraFrame.Whole();
    const QRect crop = FCrop->Crop(whole.size());
    // Kept without the bars' adjustment, so that moving a bar starts from the taken picture each
    // time and adjustments do not add up.
    FPhotoBitmap = PhotoSized(whole.copy(crop));
    // The faces of the whole frame, so a face the frame cuts is still seen as one.
    FTakenFaces = FaceFraming::InPart(TFaceDetector::Shared()->Faces(whole), crop, FPhotoBitmap.size());
    // Set before ShowPreview: NewPhoto then applies the bars in full instead of by their distance
    // from the start.
    FTaken = true;
    ShowPreview();
}

double TFCamera::Brightness() const
{
    return double(FTrkBrightness->value()) / BarSteps;
}

double TFCamera::Contrast() const
{
    return double(FTrkContrast->value()) / BarSteps;
}

void TFCamera::tb_AjustarContrastChange()
{
    FAdjContrast->setText(QString::asprintf("Contrast (%1.1f)", Contrast()));
    ShowLive();
    ShowPreview();
    FSettings->StoreContrast(Contrast());
}

void TFCamera::tb_AjustarBrillantorChange()
{
    FAdjBrightness->setText(QString::asprintf("Brightness (%1.1f)", Brightness()));
    ShowLive();
    ShowPreview();
    FSettings->StoreBrightness(Brightness());
}

void TFCamera::btn_ConstrastDefaultClick()
{
    FTrkContrast->setValue(int(std::lround(PhotoAdjust::DefaultContrast * BarSteps)));
    // setValue signals only a real change; the direct call covers a bar already at its default.
    // When the bar does move, the handler runs twice with the same result.
    tb_AjustarContrastChange();
}

void TFCamera::btn_BrillantorDefaultClick()
{
    FTrkBrightness->setValue(int(std::lround(PhotoAdjust::DefaultBrightness * BarSteps)));
    tb_AjustarBrillantorChange();
}

// NewPhoto answers a null image when nothing was changed; the dialog then closes without a check
// and without writing FOriginalPhotoCard. A photo that is not accepted leaves the dialog open and
// the capture as it was.
void TFCamera::btnOkClick()
{
    if (FPhotoBitmap.isNull()) {
        ShowStatus(
            QStringLiteral("There is no photo yet: take a picture first, or close with the cancel button."));
        return;
    }
    const QImage photo = NewPhoto();
    if (!photo.isNull() && !PhotoAccepted(photo))
        return;
    FHasNewPhoto = !photo.isNull();
    if (FHasNewPhoto)
        FOriginalPhotoCard = photo;
    // accept() does not pass through reject(), so the capture has to be stopped here.
    StopCapture();
    accept();
}

// For a taken photo the faces were found when it was taken, in the whole frame and moved to the
// photo's coordinates; a photo given is searched now.
bool TFCamera::PhotoAccepted(const QImage &photo)
{
    const std::shared_ptr<TFaceDetector> detector = TFaceDetector::Shared();
    QList<QRectF> faces = FTakenFaces;
    if (!FTaken) {
        // Lives only in this block, so the busy cursor is gone before StoreDespiteWarnings runs.
        const TBusyCursor busy;
        faces.clear();
        for (const QRect &face : detector->Faces(photo))
            faces.append(face);
    }
    return PhotoPanel::StoreDespiteWarnings(PhotoCheck::Check(photo, faces, detector->Available()),
                                            detector->Unavailable());
}

// Answers the photo with the bars applied, or a null image when there is no photo, no bars yet or
// nothing to change. FPhotoBitmap itself is not altered, so this can be called as often as the
// bars move.
QImage TFCamera::NewPhoto() const
{
    if (FPhotoBitmap.isNull() || !FTrkBrightness)
        return QImage();
    if (FTaken)
        return PhotoAdjust::AdjustBrightnessContrast(FPhotoBitmap, Brightness(), Contrast());
    // A photo given is untouched while both bars stand at their start. After that the difference
    // counts: contrast moved from 1.5 to 1.7 is applied as 1 + 1.7 - 1.5 = 1.2, brightness from
    // 0.2 to 0.5 as 0.3.
    if (Brightness() == FStartBrightness && Contrast() == FStartContrast)
        return QImage();
    // The photo given carries an adjustment already: it changes only by as much as the bars moved.
    return PhotoAdjust::AdjustBrightnessContrast(FPhotoBitmap, Brightness() - FStartBrightness,
                                                 1 + Contrast() - FStartContrast);
}

void TFCamera::btnCancelClick()
{
    reject();
}

// The cancel button, the Escape key and closing the window all end here in a QDialog, so this one
// place stops the capture for them.
void TFCamera::reject()
{
    StopCapture();
    QDialog::reject();
}

void TFCamera::ShowLive()
{
    if (FCameraFrame.isNull() || !FTrkBrightness)
        return;
    // Only the pixels the view shows are converted and adjusted: a camera of 8K sends 33 megapixels
    // a frame.
    const QSize shown = (imgCamera()->Size() * FLiveView->devicePixelRatioF()).toSize();
    // Size() is in logical units: 350 x 207 on a screen of ratio 2 asks ForView for 700 x 414
    // pixels.
    imgCamera()->SetPicture(QPixmap::fromImage(
        PhotoAdjust::AdjustBrightnessContrast(FCameraFrame.ForView(shown), Brightness(), Contrast())));
}

void TFCamera::ShowPreview()
{
    const QImage photo = NewPhoto();
    const QImage &shown = photo.isNull() ? FPhotoBitmap : photo;
    FPhotoCard->setPixmap(shown.isNull() ? QPixmap() : QPixmap::fromImage(shown));
}

QString TFCamera::StatusText() const
{
    // isHidden() tells whether the label itself was hidden; isVisible() would be false for as long
    // as the dialog is not shown, and a status set by the constructor would be missed.
    return FStatus->isHidden() ? QString() : FStatus->text();
}

void TFCamera::ShowStatus(const QString &text)
{
    FStatus->setText(text);
    FStatus->show();
    emit StatusShown(text);
}

void TFCamera::HideStatus()
{
    FStatus->hide();
}

// Runs a handler called from a Qt signal, through which an exception must not escape, and shows an
// Exception as status text. Other exception types are not caught here. FStatus must exist, so
// BuildForm comes before the first use.
void TFCamera::Guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Exception &e) {
        ShowStatus(e.Message());
    }
}
