#pragma once

#include "camera/CameraFrame.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

// One capture setting a camera offers: its frame size and frame rate.
struct TCaptureFormat
{
    QSize Resolution;
    float FrameRate = 0;

    // "640x480 (30)": the rate in its shortest decimal form.
    QString Entry() const;
    bool operator==(const TCaptureFormat &other) const
    {
        return Resolution == other.Resolution && FrameRate == other.FrameRate;
    }
};

// Where the camera dialog gets its pictures: the cameras of the computer or a synthetic one.
// Devices and formats are addressed by their index in the lists this source answers. Listing and
// selecting throw Exception with a readable message; a failure while capturing (the camera gone,
// a picture that cannot be converted) arrives as Failed. FrameReady always fires on the thread
// that owns the source.
class TCaptureSource : public QObject
{
    Q_OBJECT
public:
    ~TCaptureSource() override = default;

    virtual QStringList Devices() = 0;
    virtual QList<TCaptureFormat> Formats(int device) = 0;
    // The chosen camera; capture is stopped when another is chosen.
    virtual void SelectDevice(int device) = 0;
    virtual bool HasDevice() const = 0;
    virtual void SelectFormat(int format) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Capturing() const = 0;

signals:
    void FrameReady(const TCameraFrame &frame);
    void Failed(const QString &message);
};

// Texts shared by the sources, so the operator reads the same words whatever the camera.
namespace CaptureMessages {
QString DeviceGone(const QString &device);
QString UnknownFormat(const QString &format);
QString NoSuchDevice(int device);
QString NoSuchFormat(int format);
} // namespace CaptureMessages
