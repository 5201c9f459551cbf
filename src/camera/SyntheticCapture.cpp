/*
 * Plays a camera without hardware: a timer draws numbered test pictures and sends them as frames.
 * SelectDevice comes first, SelectFormat is optional, and Start sets the timer to the format's
 * rate. DeliverFrame does the sending for the timer and for direct calls alike, and sends nothing
 * unless capture is on. A picture depends only on its size and number, so the same frame can be
 * drawn again and its face located through FaceCentre.
 */
#include "camera/SyntheticCapture.h"

#include "base/Exception.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

TSyntheticCaptureSource::TSyntheticCaptureSource(QList<TSyntheticDevice> devices)
    : FDevices(std::move(devices))
{
    connect(&FTimer, &QTimer::timeout, this, &TSyntheticCaptureSource::DeliverFrame);
}

QList<TSyntheticDevice> TSyntheticCaptureSource::DefaultDevices()
{
    return {
        {"Synthetic camera (HD)", {{{640, 480}, 30}, {{1280, 720}, 30}, {{1920, 1080}, 15}}, false},
        {"Synthetic camera (VGA)", {{{320, 240}, 30}, {{640, 480}, 29.97f}, {{800, 600}, 25}}, false},
    };
}

QPointF TSyntheticCaptureSource::FaceCentre(const QSize &size, int frameNumber)
{
    // The face swings from side to side over about eight seconds: slowly enough for the face box,
    // which follows a few times a second, to stay on it.
    const double swing = std::sin(frameNumber * 0.025) * size.width() * 0.2;
    return QPointF(size.width() / 2.0 + swing, size.height() * 0.48);
}

QImage TSyntheticCaptureSource::TestPicture(const QSize &size, int frameNumber)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // Each bar is a pixel wider than its seventh, so no gap shows between bars at fractional
    // positions; the next bar covers the surplus.
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRectF(w * i / 7, 0, w / 7 + 1, h), bars[i].darker(160));

    // Drawn with the light and shade a face detector looks for: dark brows and eye sockets over
    // lighter cheeks, a light bridge of the nose between the eyes, a darker mouth, hair and shoulders.
    const QPointF c = FaceCentre(size, frameNumber);
    // Both radii come from the height, so the face keeps its shape in wide and narrow formats. At
    // 640 x 480 they are 96 and 129.6.
    const double rx = h * 0.2, ry = h * 0.27;
    // Positions are given in face radii from the centre, with y downwards: at 480 pixels high,
    // (0.38, -0.2) lies about 36 right of and 26 above it. Later shapes cover earlier ones, so the
    // drawing order below matters; the hair, for one, shows only around the face.
    const auto at = [&](double x, double y) { return c + QPointF(x * rx, y * ry); };
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 70, 110));
    painter.drawEllipse(at(0, 2.3), rx * 2.6, ry * 1.2); // shoulders
    painter.setBrush(QColor(200, 160, 130));
    painter.drawRect(QRectF(at(-0.45, 0.6), at(0.45, 1.4))); // neck
    painter.setBrush(QColor(50, 35, 25));
    painter.drawEllipse(at(0, -0.2), rx * 1.12, ry * 1.05); // hair
    QRadialGradient skin(at(0, 0.1), rx * 1.1);
    skin.setColorAt(0, QColor(240, 200, 170));
    skin.setColorAt(1, QColor(200, 150, 120));
    painter.setBrush(skin);
    painter.drawEllipse(at(0, 0.08), rx * 0.95, ry * 0.95); // face
    for (const double side : {-1.0, 1.0}) {
        painter.setBrush(QColor(165, 120, 95));
        painter.drawEllipse(at(side * 0.38, -0.2), rx * 0.3, ry * 0.15); // eye socket
        painter.setBrush(QColor(60, 40, 30));
        painter.drawRect(QRectF(at(side * 0.38 - 0.28, -0.42), QSizeF(rx * 0.56, ry * 0.07))); // brow
        painter.setBrush(QColor(235, 235, 230));
        painter.drawEllipse(at(side * 0.38, -0.2), rx * 0.17, ry * 0.07); // eye
        painter.setBrush(QColor(35, 30, 30));
        painter.drawEllipse(at(side * 0.38, -0.2), rx * 0.08, ry * 0.06); // iris
    }
    painter.setBrush(QColor(250, 215, 185));
    painter.drawRect(QRectF(at(-0.08, -0.28), at(0.08, 0.2))); // bridge of the nose
    painter.setBrush(QColor(170, 120, 100));
    painter.drawEllipse(at(0, 0.25), rx * 0.18, ry * 0.06); // under the nose
    painter.setBrush(QColor(150, 70, 70));
    painter.drawEllipse(at(0, 0.52), rx * 0.34, ry * 0.08); // mouth
    return picture;
}

void TSyntheticCaptureSource::CheckService() const
{
    // Only listing and selecting ask this; a capture already running goes on.
    if (!FServiceFailure.isEmpty())
        throw Exception(FServiceFailure);
}

const TSyntheticDevice &TSyntheticCaptureSource::Device(int device) const
{
    if (device < 0 || device >= FDevices.size())
        throw Exception(CaptureMessages::NoSuchDevice(device));
    return FDevices.at(device);
}

QStringList TSyntheticCaptureSource::Devices()
{
    CheckService();
    QStringList names;
    for (const auto &device : FDevices)
        names << device.Name;
    return names;
}

QList<TCaptureFormat> TSyntheticCaptureSource::Formats(int device)
{
    CheckService();
    return Device(device).Formats;
}

void TSyntheticCaptureSource::SelectDevice(int device)
{
    CheckService();
    // Called only for its check: a wrong number throws before the running capture is stopped.
    Device(device);
    Stop();
    FDevice = device;
    // A format number belongs to one device, so the choice does not carry over.
    FFormat = -1;
}

void TSyntheticCaptureSource::SelectFormat(int format)
{
    CheckService();
    // With no device selected, FDevice is -1 and this throws.
    const auto &formats = Device(FDevice).Formats;
    if (format < 0 || format >= formats.size())
        throw Exception(CaptureMessages::NoSuchFormat(format));
    // A running timer keeps its pace: the new resolution shows in the next picture, the new rate
    // after Stop and Start.
    FFormat = format;
}

const TCaptureFormat *TSyntheticCaptureSource::ActiveFormat() const
{
    // Without a chosen setting a camera sends in its first one.
    const auto &formats = FDevices.at(FDevice).Formats;
    return formats.isEmpty() ? nullptr : &formats.at(std::max(FFormat, 0));
}

void TSyntheticCaptureSource::Start()
{
    if (FDevice < 0 || FCapturing)
        return;
    // Set for a silent device or one without formats too: it counts as capturing but sends
    // nothing.
    FCapturing = true;
    if (const TCaptureFormat *format = ActiveFormat(); format && !FDevices.at(FDevice).Silent)
        FTimer.start(int(1000 / std::max(format->FrameRate, 1.0f)));
}

void TSyntheticCaptureSource::Stop()
{
    FCapturing = false;
    FTimer.stop();
}

void TSyntheticCaptureSource::Unplug()
{
    if (FDevice < 0)
        return;
    // The devices after it move down one place, so numbers from an earlier listing no longer fit.
    const QString name = FDevices.takeAt(FDevice).Name;
    Stop();
    FDevice = -1;
    FFormat = -1;
    // Emitted last, when the source already has no device, so a receiver may select another at
    // once.
    emit Failed(CaptureMessages::DeviceGone(name));
}

void TSyntheticCaptureSource::DeliverFrame()
{
    const TCaptureFormat *format = FCapturing ? ActiveFormat() : nullptr;
    if (!format || FDevices.at(FDevice).Silent)
        return;
    // The number runs on across stops and device changes, so the face continues its swing where it
    // left off.
    emit FrameReady(TCameraFrame(TestPicture(format->Resolution, FFrameNumber++)));
}
