#include "camera/QtCapture.h"

#include "base/Exception.h"

#include <QMutexLocker>
#include <QVideoFrameFormat>

QImage ConvertVideoFrame(const QVideoFrame &frame)
{
    const QImage picture = frame.toImage();
    if (picture.isNull())
        throw Exception(
            CaptureMessages::UnknownFormat(QVideoFrameFormat::pixelFormatToString(frame.pixelFormat())));
    return picture;
}

TQtCaptureSource::TQtCaptureSource()
{
    FSession.setVideoSink(&FSink);
    connect(
        &FSink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { Receive(frame); },
        Qt::DirectConnection);
    connect(&FMediaDevices, &QMediaDevices::videoInputsChanged, this, &TQtCaptureSource::DevicesChanged);
}

TQtCaptureSource::~TQtCaptureSource()
{
    // No frame may reach this object while its members go.
    disconnect(&FSink, nullptr, this, nullptr);
    FSession.setCamera(nullptr);
    FCamera.reset();
}

const QCameraDevice &TQtCaptureSource::Device(int device) const
{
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
    for (const auto &format : Device(device).videoFormats())
        formats.append({format.resolution(), format.maxFrameRate()});
    return formats;
}

void TQtCaptureSource::SelectDevice(int device)
{
    const QCameraDevice &chosen = Device(device);
    FSession.setCamera(nullptr);
    FCamera = std::make_unique<QCamera>(chosen);
    if (FCamera->error() != QCamera::NoError) {
        const QString text = FCamera->errorString();
        FCamera.reset();
        throw Exception(QStringLiteral("The camera \"%1\" cannot be used: %2")
                            .arg(Exception::Excerpt(chosen.description()), Exception::Excerpt(text)));
    }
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
    QImage picture;
    QString failure;
    try {
        picture = ConvertVideoFrame(frame);
    } catch (const Exception &e) {
        failure = e.Message();
    }
    QMutexLocker lock(&FMutex);
    FPending = picture;
    FPendingFailure = failure;
    if (FPosted)
        return;
    FPosted = true;
    QMetaObject::invokeMethod(this, &TQtCaptureSource::HandOver, Qt::QueuedConnection);
}

void TQtCaptureSource::HandOver()
{
    QImage picture;
    QString failure;
    {
        QMutexLocker lock(&FMutex);
        picture.swap(FPending);
        failure.swap(FPendingFailure);
        FPosted = false;
    }
    if (!failure.isEmpty()) {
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
    const QCameraDevice chosen = FCamera->cameraDevice();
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
