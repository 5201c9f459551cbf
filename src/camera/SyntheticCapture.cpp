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

QImage TSyntheticCaptureSource::TestPicture(const QSize &size, int frameNumber)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRectF(w * i / 7, 0, w / 7 + 1, h), bars[i].darker(160));

    // The face swings from side to side over a couple of seconds.
    const double swing = std::sin(frameNumber * 0.08) * w * 0.2;
    const QPointF centre(w / 2 + swing, h * 0.48);
    const double rx = h * 0.22, ry = h * 0.3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 60, 40));
    painter.drawEllipse(centre - QPointF(0, ry * 0.25), rx * 1.08, ry * 0.95); // hair
    painter.setBrush(QColor(232, 190, 160));
    painter.drawEllipse(centre, rx, ry);
    painter.setBrush(QColor(40, 40, 60));
    painter.drawEllipse(centre + QPointF(-rx * 0.38, -ry * 0.18), rx * 0.12, ry * 0.07);
    painter.drawEllipse(centre + QPointF(rx * 0.38, -ry * 0.18), rx * 0.12, ry * 0.07);
    painter.setPen(QPen(QColor(150, 60, 60), std::max(1.0, h / 120)));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(centre.x() - rx * 0.4, centre.y() + ry * 0.2, rx * 0.8, ry * 0.35), 200 * 16,
                    140 * 16);
    return picture;
}

void TSyntheticCaptureSource::CheckService() const
{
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
    Device(device);
    Stop();
    FDevice = device;
    FFormat = -1;
}

void TSyntheticCaptureSource::SelectFormat(int format)
{
    CheckService();
    const auto &formats = Device(FDevice).Formats;
    if (format < 0 || format >= formats.size())
        throw Exception(CaptureMessages::NoSuchFormat(format));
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
    const QString name = FDevices.takeAt(FDevice).Name;
    Stop();
    FDevice = -1;
    FFormat = -1;
    emit Failed(CaptureMessages::DeviceGone(name));
}

void TSyntheticCaptureSource::DeliverFrame()
{
    const TCaptureFormat *format = FCapturing ? ActiveFormat() : nullptr;
    if (!format || FDevices.at(FDevice).Silent)
        return;
    emit FrameReady(TCameraFrame(TestPicture(format->Resolution, FFrameNumber++)));
}
