#pragma once

#include "camera/CaptureSource.h"

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <functional>
#include <memory>

class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QSlider;
class QToolButton;
class TAPIRegistry;
class TCameraSettings;
class TCanvasImage;
class TCropPicture;
class TFaceTracker;
class TImageList;
class TRectangle;

// The camera dialog: the live picture with its crop frame, the choice of camera and resolution,
// brightness and contrast, and the picture taken. OK writes the new photo into the photo it was
// given: the picture taken with the adjustment applied once, or, when only the bars moved, the
// photo it was given changed by as much as the bars moved. Choices are remembered in the settings
// store.
class TFCamera : public QDialog
{
    Q_OBJECT
public:
    using TSourceFactory = std::function<std::unique_ptr<TCaptureSource>()>;

    static constexpr int NoFrameTimeoutMs = 5000;

    // Shows the dialog modally; true when it closed with OK on a new photo (originalPhotoCard then
    // holds it), otherwise originalPhotoCard is untouched: OK with nothing taken and nothing moved
    // has no new photo to store. A failure of the capture service while the
    // cameras are listed or chosen is thrown as Exception. The pictures come from the factory's
    // source; without a factory the "camera-source" setting decides.
    static bool Execute(QWidget *_Owner, const QString &titol, int t_REL_PHOTO, QImage &originalPhotoCard,
                        const TSourceFactory &factory = {});
    static std::unique_ptr<TCaptureSource> MakeCaptureSource(const TSourceFactory &factory = {});

    // Opens the dialog without showing it: the store's choices applied and the camera chosen.
    TFCamera(QWidget *_Owner, const QString &titol, int t_REL_PHOTO, QImage &originalPhotoCard,
             std::unique_ptr<TCaptureSource> source);
    ~TFCamera() override;

    void btnOkClick();
    void btnCancelClick();
    void btnGetPhotoClick();
    void tb_AjustarContrastChange();
    void tb_AjustarBrillantorChange();
    void btn_ConstrastDefaultClick();
    void btn_BrillantorDefaultClick();
    void btnCameraClick();

    bool CaptureMode() const { return FCaptureMode; }
    TCaptureSource &Source() const { return *FSource; }
    TCanvasImage *imgCamera() const;
    TRectangle *RCapture() const;
    QGraphicsView *LiveView() const { return FLiveView; }
    // The picture OK adjusts (the picture taken, or the photo given), and the camera's last picture.
    const QImage &PreviewBitmap() const { return FPhotoBitmap; }
    QImage CameraBitmap() const { return FCameraFrame.Whole(); }
    // What OK hands back: null while nothing was taken and no bar moved.
    QImage NewPhoto() const;
    bool HasNewPhoto() const { return FHasNewPhoto; }
    double Brightness() const;
    double Contrast() const;
    QString StatusText() const;
    void SetNoFrameTimeout(int ms) { FNoFrame.setInterval(ms); }
    TFaceTracker &Tracker() const { return *FTracker; }
    TCropPicture &CropPicture() const { return *FCrop; }

    void reject() override;

signals:
    // Something the operator must know about the camera, shown over the live picture.
    void StatusShown(const QString &text);

private:
    void BuildForm();
    void BuildSettingsBar();
    void StartCamera();
    void cbDevicesChange(int index);
    void cbResolutionsChange(int index);
    void SampleReady(const TCameraFrame &frame);
    void SourceFailed(const QString &message);
    void CropFrameChanged();
    void FacesFound(const QList<QRect> &faces, const QSize &frameSize);
    // Whether the photo OK would store is stored: it is when the checks find nothing or the operator
    // says so.
    bool PhotoAccepted(const QImage &photo);
    void ShowPlaceholder();
    void EnterCaptureMode();
    void EnterSettingsMode();
    void ShowMode(bool capture);
    void StartCapture();
    void StopCapture();
    void ShowLive();
    void ShowPreview();
    void ShowStatus(const QString &text);
    // Without a picture: what to do next, for the mode the window is in.
    void ShowChoiceStatus();
    void HideStatus();
    // A handler run by the operator: its failure is shown, never thrown into the event loop.
    void Guarded(const std::function<void()> &handler);

    QImage &FOriginalPhotoCard;
    int REL_PHOTO;
    int nDevice = -1;
    std::unique_ptr<TCaptureSource> FSource;
    std::unique_ptr<TAPIRegistry> FRegistry;
    std::unique_ptr<TCameraSettings> FSettings;
    std::unique_ptr<TImageList> FImageList;
    bool FCaptureMode = false;
    TCameraFrame FCameraFrame;
    QImage FPhotoBitmap;
    bool FTaken = false;
    bool FHasNewPhoto = false;
    double FStartBrightness = 0;
    double FStartContrast = 0;
    QTimer FNoFrame;
    std::unique_ptr<TFaceTracker> FTracker;
    bool FFramedByHand = false;
    // The faces of the picture taken, in its coordinates.
    QList<QRectF> FTakenFaces;

    QGraphicsView *FLiveView = nullptr;
    QGraphicsScene *FLiveScene = nullptr;
    std::unique_ptr<TCropPicture> FCrop;
    QLabel *FStatus = nullptr;
    QLabel *FPhotoCard = nullptr;
    QWidget *FSettingsBar = nullptr;
    QToolButton *FBtnCamera = nullptr;
    QComboBox *FCbDevices = nullptr;
    QComboBox *FCbResolutions = nullptr;
    QLabel *FLblDevices = nullptr;
    QLabel *FLblResolutions = nullptr;
    QWidget *FBrightnessBox = nullptr;
    QWidget *FContrastBox = nullptr;
    QLabel *FAdjBrightness = nullptr;
    QLabel *FAdjContrast = nullptr;
    QSlider *FTrkBrightness = nullptr;
    QSlider *FTrkContrast = nullptr;
};
