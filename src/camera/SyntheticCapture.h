#pragma once

#include "camera/CaptureSource.h"

#include <QTimer>

// A camera the program draws itself: a moving test picture with a face, for the demo and the
// tests. Its devices, their formats and their faults are set up by whoever creates it.
struct TSyntheticDevice
{
    QString Name;
    QList<TCaptureFormat> Formats;
    bool Silent = false; // started, but never sends a picture
};

class TSyntheticCaptureSource : public TCaptureSource
{
    Q_OBJECT
public:
    explicit TSyntheticCaptureSource(QList<TSyntheticDevice> devices = DefaultDevices());

    static QList<TSyntheticDevice> DefaultDevices();
    // The test picture of the given frame: colour bars and a face that moves from frame to frame.
    static QImage TestPicture(const QSize &size, int frameNumber);
    // Where the middle of that face is drawn.
    static QPointF FaceCentre(const QSize &size, int frameNumber);

    QStringList Devices() override;
    QList<TCaptureFormat> Formats(int device) override;
    void SelectDevice(int device) override;
    bool HasDevice() const override { return FDevice >= 0; }
    void SelectFormat(int format) override;
    void Start() override;
    void Stop() override;
    bool Capturing() const override { return FCapturing; }

    int SelectedDevice() const { return FDevice; }
    int SelectedFormat() const { return FFormat; }
    // From now on listing and selecting fail with this message of the capture service ("": no failure).
    void SetServiceFailure(const QString &message) { FServiceFailure = message; }
    // The chosen camera is pulled out: capture stops and Failed says so.
    void Unplug();
    // Draws and sends the next picture at once (the timer does the same at the format's rate).
    void DeliverFrame();

private:
    void CheckService() const;
    const TSyntheticDevice &Device(int device) const;
    const TCaptureFormat *ActiveFormat() const;

    QList<TSyntheticDevice> FDevices;
    int FDevice = -1;
    int FFormat = -1;
    bool FCapturing = false;
    int FFrameNumber = 0;
    QString FServiceFailure;
    QTimer FTimer;
};
