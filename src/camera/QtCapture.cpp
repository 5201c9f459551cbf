/*
 * Brings camera frames from Qt Multimedia to the thread that owns the source. Receive runs on the
 * thread the sink delivers on, wraps or converts the frame and leaves it in a single pending slot;
 * HandOver, queued to the owner's thread, empties the slot and emits the signals. The mutex guards
 * that slot and the flag that says a HandOver is on its way. Device numbers refer to the list read
 * by the last call of Devices, so that comes before Formats and SelectDevice. A camera is selected
 * before a format is set or capture starts.
 */
#include "camera/QtCapture.h"

#include "base/Exception.h"
#include "camera/CropGeometry.h"

#include <QMutexLocker>
#include <QVideoFrameFormat>
#include <optional>

QImage ConvertVideoFrame(const QVideoFrame &frame)
{
    const QImage picture = frame.toImage();
    if (picture.isNull())
        throw Exception(
            CaptureMessages::UnknownFormat(QVideoFrameFormat::pixelFormatToString(frame.pixelFormat())));
    return picture;
}

namespace {

// The layouts YuvForView reads, for BT.601 video-range frames (what Qt assumes of a webcam's).
std::optional<TYuvPlanes::TLayout> ViewLayout(const QVideoFrameFormat &format)
{
    // Frames marked with another colour space or with full range get no layout, so CameraFrame
    // converts them whole. Unmarked frames pass.
    if (format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709 ||
        format.colorSpace() == QVideoFrameFormat::ColorSpace_BT2020 ||
        format.colorRange() == QVideoFrameFormat::ColorRange_Full)
        return std::nullopt;
    switch (format.pixelFormat()) {
    case QVideoFrameFormat::Format_NV12:
        return TYuvPlanes::SemiPlanarUV;
    case QVideoFrameFormat::Format_NV21:
        return TYuvPlanes::SemiPlanarVU;
    case QVideoFrameFormat::Format_YUV420P:
    // YV12 shares the layout of YUV420P because Reduced swaps its chroma planes first.
    case QVideoFrameFormat::Format_YV12:
        return TYuvPlanes::PlanarUV;
    case QVideoFrameFormat::Format_YUYV:
        return TYuvPlanes::PackedYUYV;
    case QVideoFrameFormat::Format_UYVY:
        return TYuvPlanes::PackedUYVY;
    default:
        return std::nullopt;
    }
}

// Keeps the frame unconverted until someone asks for pixels, so a frame that is dropped costs no
// conversion.
class TVideoPixels : public TCameraFrame::TPixels
{
public:
    TVideoPixels(const QVideoFrame &frame, TYuvPlanes::TLayout layout) : FFrame(frame), FLayout(layout) {}

    QSize Size() const override { return FFrame.size(); }
    QImage Whole() const override { return ConvertVideoFrame(FFrame); }
    QImage Reduced(const QSize &shown) const override
    {
        // Mapping changes the frame object, and this method is const; the copy shares the same
        // pixel buffer.
        QVideoFrame frame = FFrame;
        // Where the buffer cannot be mapped, the slower way through the whole picture is taken,
        // and that may throw.
        if (!frame.map(QVideoFrame::ReadOnly))
            return CropGeometry::ScaledForView(Whole(), shown);
        TYuvPlanes planes;
        planes.Layout = FLayout;
        planes.Size = frame.size();
        // Packed layouts have one plane, NV12 and NV21 two, the planar ones three.
        for (int i = 0; i < frame.planeCount() && i < 3; ++i) {
            planes.Plane[i] = frame.bits(i);
            planes.Stride[i] = frame.bytesPerLine(i);
        }
        // YV12 is I420 with its chroma planes the other way round.
        if (frame.pixelFormat() == QVideoFrameFormat::Format_YV12) {
            std::swap(planes.Plane[1], planes.Plane[2]);
            std::swap(planes.Stride[1], planes.Stride[2]);
        }
        // The plane pointers hold only while the frame is mapped, so the view is made before
        // unmap.
        QImage view = YuvForView(planes, shown);
        frame.unmap();
        return view;
    }

private:
    QVideoFrame FFrame;
    TYuvPlanes::TLayout FLayout;
};

} // namespace

TCameraFrame CameraFrame(const QVideoFrame &frame)
{
    // For a frame kept this way a failing conversion shows later, when its pixels are asked for,
    // and not here.
    if (const auto layout = ViewLayout(frame.surfaceFormat()))
        return TCameraFrame(std::make_shared<TVideoPixels>(frame, *layout));
    return TCameraFrame(ConvertVideoFrame(frame));
}

TQtCaptureSource::TQtCaptureSource()
{
    FSession.setVideoSink(&FSink);
    // The direct connection makes Receive run on the delivering thread, which keeps the conversion
    // off the owner's thread.
    connect(
        &FSink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { Receive(frame); },
        Qt::DirectConnection);
    connect(&FMediaDevices, &QMediaDevices::videoInputsChanged, this, &TQtCaptureSource::DevicesChanged);
}

TQtCaptureSource::~TQtCaptureSource()
{
    // No frame may reach this object while its members go.
    disconnect(&FSink, nullptr, this, nullptr);
    // The session lets go of the camera before the camera is destroyed.
    FSession.setCamera(nullptr);
    FCamera.reset();
}

const QCameraDevice &TQtCaptureSource::Device(int device) const
{
    // Before the first call of Devices the list is empty, and every number is refused.
    if (device < 0 || device >= FDevices.size())
        throw Exception(CaptureMessages::NoSuchDevice(device));
    return FDevices.at(device);
}

QStringList TQtCaptureSource::Devices()
{
    FDevices = QMediaDevices::videoInputs();
    QStringList names;
    for (const auto &device : FDevices)
        names << device.description();
    return names;
}

QList<TCaptureFormat> TQtCaptureSource::Formats(int device)
{
    QList<TCaptureFormat> formats;
    // The order is that of the camera's own list, which SelectFormat indexes as well.
    for (const auto &format : Device(device).videoFormats())
        formats.append({format.resolution(), format.maxFrameRate()});
    return formats;
}

void TQtCaptureSource::SelectDevice(int device)
{
    // The number is checked before anything changes, so a wrong one leaves the current camera in
    // place.
    const QCameraDevice &chosen = Device(device);
    FSession.setCamera(nullptr);
    FCamera = std::make_unique<QCamera>(chosen);
    if (FCamera->error() != QCamera::NoError) {
        const QString text = FCamera->errorString();
        // After a failure no camera is selected, and HasDevice() is false.
        FCamera.reset();
        throw Exception(QStringLiteral("The camera \"%1\" cannot be used: %2")
                            .arg(Exception::Excerpt(chosen.description()), Exception::Excerpt(text)));
    }
    // Connected after the check above, so an error found there reaches the caller as an exception
    // and not also as Failed.
    connect(FCamera.get(), &QCamera::errorOccurred, this, &TQtCaptureSource::CameraError);
    FSession.setCamera(FCamera.get());
}

void TQtCaptureSource::SelectFormat(int format)
{
    if (!FCamera)
        return;
    const auto formats = FCamera->cameraDevice().videoFormats();
    if (format < 0 || format >= formats.size())
        throw Exception(CaptureMessages::NoSuchFormat(format));
    FCamera->setCameraFormat(formats.at(format));
}

void TQtCaptureSource::Start()
{
    if (FCamera && !FCamera->isActive())
        FCamera->start();
}

void TQtCaptureSource::Stop()
{
    if (FCamera && FCamera->isActive())
        FCamera->stop();
}

bool TQtCaptureSource::Capturing() const
{
    return FCamera && FCamera->isActive();
}

void TQtCaptureSource::Receive(const QVideoFrame &frame)
{
    TCameraFrame picture;
    QString failure;
    try {
        picture = CameraFrame(frame);
    } catch (const Exception &e) {
        failure = e.Message();
    }
    // Locked only after the conversion, so the owner's thread does not wait for it.
    QMutexLocker lock(&FMutex);
    // Overwrites what has not been fetched yet, and a good frame also clears an older failure. If
    // frames 1, 2 and 3 arrive before HandOver runs, one call is queued and it delivers frame 3.
    FPending = picture;
    FPendingFailure = failure;
    if (FPosted)
        return;
    FPosted = true;
    QMetaObject::invokeMethod(this, &TQtCaptureSource::HandOver, Qt::QueuedConnection);
}

void TQtCaptureSource::HandOver()
{
    TCameraFrame picture;
    QString failure;
    {
        // The slot is emptied and FPosted cleared under one lock, so a frame arriving next queues
        // a new call. The signals go out after the lock is released, so slow receivers do not hold
        // up the sink.
        QMutexLocker lock(&FMutex);
        std::swap(picture, FPending);
        failure.swap(FPendingFailure);
        FPosted = false;
    }
    if (!failure.isEmpty()) {
        // Stopped first, so that a format that cannot be converted is not reported again with each
        // frame.
        Stop();
        emit Failed(failure);
    } else if (!picture.isNull()) {
        emit FrameReady(picture);
    }
}

void TQtCaptureSource::DevicesChanged()
{
    if (!FCamera)
        return;
    // A copy, since the description is still needed after the camera is gone.
    const QCameraDevice chosen = FCamera->cameraDevice();
    // The signal comes for changes to any camera; only the loss of the chosen one matters here.
    if (QMediaDevices::videoInputs().contains(chosen))
        return;
    FSession.setCamera(nullptr);
    FCamera.reset();
    emit Failed(CaptureMessages::DeviceGone(chosen.description()));
}

void TQtCaptureSource::CameraError(QCamera::Error, const QString &text)
{
    emit Failed(QStringLiteral("The camera reports a failure: %1. Check that no other program uses it, or "
                               "choose another camera in the settings (camera button).")
                    .arg(Exception::Excerpt(text)));
}
