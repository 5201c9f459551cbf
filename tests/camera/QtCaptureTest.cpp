#include "camera/QtCapture.h"

#include "base/Exception.h"

#include <QVideoFrameFormat>
#include <gtest/gtest.h>

namespace {

TEST(QtCapture, AFrameIsConvertedOrItsFormatIsNamed)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_NV12));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    memset(frame.bits(0), 200, size_t(frame.mappedBytes(0)));
    memset(frame.bits(1), 128, size_t(frame.mappedBytes(1)));
    frame.unmap();
    const QImage picture = ConvertVideoFrame(frame);
    EXPECT_EQ(picture.size(), QSize(64, 48));
    EXPECT_GT(qGray(picture.pixel(10, 10)), 180);

    try {
        ConvertVideoFrame(QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_Invalid)));
        FAIL() << "no failure";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("format this program cannot show")) << e.Message().toStdString();
    }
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
