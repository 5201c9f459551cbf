/*
 * Checks how frames from Qt's video classes become pictures and how they travel from a capture
 * thread to the window's thread. Frames are built in memory, so no camera is needed: a flat grey
 * one where the size matters, and a gradient one where a mistake in reading the planes must show.
 * The fast path that makes a small view is measured against Qt's full conversion scaled down. The
 * thread test relies on the event loop standing still until all frames have been sent.
 */
#include "camera/QtCapture.h"

#include "base/Exception.h"
#include "camera/CropGeometry.h"

#include <QSignalSpy>
#include <QThread>
#include <QVideoFrameFormat>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

QVideoFrame GreyFrame(QSize size)
{
    // NV12 has a plane of brightness bytes and a plane of alternating U and V. U and V at 128 mean
    // no colour, so the frame is grey.
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_NV12));
    // bits() and mappedBytes() are valid while the frame is mapped, so it is filled in between and
    // unmapped before anyone else reads it.
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), 200, size_t(frame.mappedBytes(0)));
    std::memset(frame.bits(1), 128, size_t(frame.mappedBytes(1)));
    frame.unmap();
    return frame;
}

TEST(QtCapture, AFrameIsConvertedOrItsFormatIsNamed)
{
    const QImage picture = ConvertVideoFrame(GreyFrame(QSize(64, 48)));
    EXPECT_EQ(picture.size(), QSize(64, 48));
    // Brightness 200 becomes 200 in full range or about 214 in video range; the limit of 180
    // accepts both.
    EXPECT_GT(qGray(picture.pixel(10, 10)), 180);

    try {
        ConvertVideoFrame(QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_Invalid)));
        FAIL() << "no failure";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("format this program cannot show")) << e.Message().toStdString();
    }
}

// The byte each plane holds at (column, row): smooth gradients, U and V far apart so that a swap shows.
using TRole = char; // 'Y', 'U' or 'V'
// Fills a frame of any of the tested layouts. The role function says what a byte stands for, so
// one gradient serves all formats.
QVideoFrame PatternFrame(QVideoFrameFormat::PixelFormat format, QSize size,
                         const std::function<TRole(int plane, int column)> &role)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    frame.map(QVideoFrame::WriteOnly);
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        // Worked out from the plane itself, since colour planes of the 4:2:0 formats have half the
        // rows: 360 beside 720 of brightness.
        const int rows = int(frame.mappedBytes(plane) / frame.bytesPerLine(plane));
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < frame.bytesPerLine(plane); ++column) {
                // Under 2,000 whatever the plane's size: no value wraps.
                const int along = column * 1000 / frame.bytesPerLine(plane) + row * 1000 / rows;
                const TRole r = role(plane, column);
                // With the gradient at 1998 at most, Y runs from 30 to 196, U from 80 to 119 and V
                // from 170 to 209. At the same place U and V are 90 apart.
                frame.bits(plane)[row * frame.bytesPerLine(plane) + column] =
                    uchar(r == 'Y'   ? 30 + along / 12
                          : r == 'U' ? 80 + along / 50
                                     : 170 + along / 50);
            }
    }
    frame.unmap();
    return frame;
}

TEST(QtCapture, AWebcamFrameIsShownAtTheViewsSizeAsQtWouldConvertItAndTakenAsQtConvertsIt)
{
    // Two planes: brightness, then colour pairs. Even columns hold the first of a pair and odd
    // ones the second, which is all that sets NV12 and NV21 apart.
    const auto semi = [](TRole even, TRole odd) {
        return [=](int plane, int column) { return plane == 0 ? 'Y' : column % 2 ? odd : even; };
    };
    // Three planes, with the colour not mixed: plane 1 holds the first role and plane 2 the
    // second, so YV12 is YUV420P with the two exchanged.
    const auto planar = [](TRole first, TRole second) {
        return [=](int plane, int) { return plane == 0 ? 'Y' : plane == 1 ? first : second; };
    };
    // One plane in groups of four bytes. For "YUYV", columns 0 to 3 are Y, U, Y, V, and column 4
    // starts again.
    const auto packed = [](const char *roles) { return [=](int, int column) { return roles[column % 4]; }; };
    const struct
    {
        QVideoFrameFormat::PixelFormat format;
        std::function<TRole(int, int)> role;
    } cases[] = {
        {QVideoFrameFormat::Format_NV12, semi('U', 'V')},
        {QVideoFrameFormat::Format_NV21, semi('V', 'U')},
        {QVideoFrameFormat::Format_YUV420P, planar('U', 'V')},
        {QVideoFrameFormat::Format_YV12, planar('V', 'U')},
        {QVideoFrameFormat::Format_YUYV, packed("YUYV")},
        {QVideoFrameFormat::Format_UYVY, packed("UYVY")},
    };
    for (const auto &c : cases) {
        const QVideoFrame frame = PatternFrame(c.format, QSize(1280, 720), c.role);
        const QString name = QVideoFrameFormat::pixelFormatToString(c.format);
        const TCameraFrame camera = CameraFrame(frame);
        const QImage qt = ConvertVideoFrame(frame);
        EXPECT_EQ(camera.Size(), QSize(1280, 720)) << name.toStdString();
        // The full picture has to match Qt's conversion exactly; the tolerance below is for the
        // scaled view alone.
        EXPECT_EQ(camera.Whole(), qt) << name.toStdString();
        // Both sizes keep 16:9 to the nearest pixel: 350 x 720 / 1280 = 196.9 and 213 x 720 / 1280
        // = 119.8.
        for (const QSize shown : {QSize(350, 197), QSize(213, 120)}) {
            const QImage view = camera.ForView(shown);
            // Brought to the view's format so that a difference in pixel format does not count as
            // one in colour.
            const QImage expected = CropGeometry::ScaledForView(qt, shown).convertToFormat(view.format());
            // Must hold before the loops, which read both images at the same coordinates.
            ASSERT_EQ(view.size(), shown) << name.toStdString();
            int worst = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    // Keeps the largest difference of a single channel over the whole view, so one
                    // wrong pixel is not lost in an average.
                    const QRgb a = view.pixel(x, y), b = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(worst, 8) << name.toStdString() << " at " << shown.width();
        }
    }
}

TEST(QtCapture, FramesFromACaptureThreadArriveOnTheWindowsThreadNewestFirst)
{
    // Lives on the test's thread, which plays the part of the window's thread.
    TQtCaptureSource source;
    QSignalSpy frames(&source, &TCaptureSource::FrameReady);
    QSignalSpy failures(&source, &TCaptureSource::Failed);
    Qt::HANDLE receivedOn = nullptr;
    QObject::connect(&source, &TCaptureSource::FrameReady, &source,
                     [&receivedOn] { receivedOn = QThread::currentThreadId(); });
    // Each frame has its own size, from 32 x 24 to 160 x 120, so the size tells which of the five
    // arrived.
    std::thread camera([&source] {
        for (int i = 1; i <= 5; ++i)
            source.VideoSink().setVideoFrame(GreyFrame(QSize(32 * i, 24 * i)));
    });
    // Joining first means that all five frames are sent while no event is handled here; wait()
    // then lets the delivery happen.
    camera.join();
    ASSERT_TRUE(frames.wait(5000));
    // All five came while the window was busy: only the newest is shown.
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(frames.first().at(0).value<TCameraFrame>().Size(), QSize(160, 120));
    EXPECT_EQ(receivedOn, QThread::currentThreadId());

    std::thread badCamera([&source] {
        source.VideoSink().setVideoFrame(
            QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_Invalid)));
    });
    // An unreadable frame on the capture thread has to come back as a Failed signal, because an
    // exception leaving that thread would end the program.
    badCamera.join();
    ASSERT_TRUE(failures.wait(5000));
    EXPECT_TRUE(failures.first().at(0).toString().contains("cannot show"));
}

TEST(QtCapture, ListsWhatTheComputerHasWithoutFailing)
{
    // The build machine has no camera: an empty list, and choosing one says which is missing.
    TQtCaptureSource source;
    const QStringList devices = source.Devices();
    EXPECT_FALSE(source.HasDevice());
    // The number of devices is one past the last valid index, and with an empty list it is 0, so
    // the choice is out of range either way.
    EXPECT_THROW(source.SelectDevice(int(devices.size())), Exception);
    EXPECT_FALSE(source.Capturing());
}

} // namespace
