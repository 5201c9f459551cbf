#pragma once

#include "camera/CameraFrame.h"
#include "camera/CaptureSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

// The picture of a video frame; throws Exception when its pixel format cannot be converted.
QImage ConvertVideoFrame(const QVideoFrame &frame);
// The frame as the dialog takes it: a YUV frame of the layouts webcams send stays as it came and
// is converted at the view's size; any other is converted whole here (throwing as above).
TCameraFrame CameraFrame(const QVideoFrame &frame);

// The computer's cameras through Qt Multimedia. The sink may deliver frames on a capture thread:
// there each frame is converted, and only the newest one waits for the owner's thread, so a slow
// window drops frames instead of queueing them.
class TQtCaptureSource : public TCaptureSource
{
    Q_OBJECT
public:
    TQtCaptureSource();
    ~TQtCaptureSource() override;

    QStringList Devices() override;
    QList<TCaptureFormat> Formats(int device) override;
    void SelectDevice(int device) override;
    bool HasDevice() const override { return FCamera != nullptr; }
    void SelectFormat(int format) override;
    void Start() override;
    void Stop() override;
    bool Capturing() const override;

    // Where the capture session delivers its frames, on whatever thread it likes.
    QVideoSink &VideoSink() { return FSink; }

private:
    const QCameraDevice &Device(int device) const;
    void Receive(const QVideoFrame &frame); // on the sink's thread
    void HandOver();                        // on the owner's thread
    void DevicesChanged();
    void CameraError(QCamera::Error error, const QString &text);

    QMediaDevices FMediaDevices;
    QList<QCameraDevice> FDevices;
    std::unique_ptr<QCamera> FCamera;
    QMediaCaptureSession FSession;
    QVideoSink FSink;

    QMutex FMutex; // guards the three below
    TCameraFrame FPending;
    QString FPendingFailure;
    bool FPosted = false;
};
