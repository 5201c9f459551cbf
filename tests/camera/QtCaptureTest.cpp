#include "camera/QtCapture.h"

#include "base/Exception.h"

#include <QSignalSpy>
#include <QThread>
#include <QVideoFrameFormat>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

QVideoFrame GreyFrame(QSize size)
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_NV12));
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
    EXPECT_GT(qGray(picture.pixel(10, 10)), 180);

    try {
        ConvertVideoFrame(QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_Invalid)));
        FAIL() << "no failure";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("format this program cannot show")) << e.Message().toStdString();
    }
}

TEST(QtCapture, FramesFromACaptureThreadArriveOnTheWindowsThreadNewestFirst)
{
    TQtCaptureSource source;
    QSignalSpy frames(&source, &TCaptureSource::FrameReady);
    QSignalSpy failures(&source, &TCaptureSource::Failed);
    Qt::HANDLE receivedOn = nullptr;
    QObject::connect(&source, &TCaptureSource::FrameReady, &source,
                     [&receivedOn] { receivedOn = QThread::currentThreadId(); });
    std::thread camera([&source] {
        for (int i = 1; i <= 5; ++i)
            source.VideoSink().setVideoFrame(GreyFrame(QSize(32 * i, 24 * i)));
    });
    camera.join();
    ASSERT_TRUE(frames.wait(5000));
    // All five came while the window was busy: only the newest is shown.
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(frames.first().at(0).value<QImage>().size(), QSize(160, 120));
    EXPECT_EQ(receivedOn, QThread::currentThreadId());

    std::thread badCamera([&source] {
        source.VideoSink().setVideoFrame(
            QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_Invalid)));
    });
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
    EXPECT_THROW(source.SelectDevice(int(devices.size())), Exception);
    EXPECT_FALSE(source.Capturing());
}

} // namespace
