/*
 * Checks the simulated camera that takes the place of a real one: its device list, its moving
 * picture and the faults it can be told to show. A device is chosen first, then started; frames
 * come from a timer or on demand through DeliverFrame, and reach the listener as signals. The
 * drawn face is also passed to the real detector, which ties the simulation to the code that
 * frames faces.
 */
#include "camera/SyntheticCapture.h"

#include "base/Exception.h"
#include "camera/FaceDetector.h"

#include <QLineF>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(SyntheticCapture, ListsItsCamerasAndTheirSettingsAsEntries)
{
    TSyntheticCaptureSource source;
    EXPECT_EQ(source.Devices(), QStringList({"Synthetic camera (HD)", "Synthetic camera (VGA)"}));
    QStringList entries;
    // Index 1 is the second camera of the list above, so index 2 below is the first one out of
    // range.
    for (const auto &format : source.Formats(1))
        entries << format.Entry();
    EXPECT_EQ(entries, QStringList({"320x240 (30)", "640x480 (29.97)", "800x600 (25)"}));
    EXPECT_THROW(source.Formats(2), Exception);
}

TEST(SyntheticCapture, SendsMovingPicturesOfTheChosenSizeOnlyWhileCapturing)
{
    TSyntheticCaptureSource source;
    QSignalSpy frames(&source, &TCaptureSource::FrameReady);
    source.SelectDevice(0);
    // The first camera's format 1 is the 1280 x 720 that the frames are checked for below.
    source.SelectFormat(1);
    source.DeliverFrame();
    EXPECT_EQ(frames.count(), 0) << "a picture before the start";
    source.Start();
    EXPECT_TRUE(source.Capturing());
    source.DeliverFrame();
    for (int i = 0; i < 10; ++i)
        source.DeliverFrame();
    // One frame and then ten. The event loop does not run in between, so the timer cannot add to
    // the count.
    ASSERT_EQ(frames.count(), 11);
    const auto first = frames.first().at(0).value<TCameraFrame>().Whole();
    const auto later = frames.last().at(0).value<TCameraFrame>().Whole();
    EXPECT_EQ(first.size(), QSize(1280, 720));
    EXPECT_NE(first, later) << "the picture does not move";
    // The face: skin colour in the middle of the first picture, where the bars are dark.
    const QColor middle = first.pixelColor(640, 346);
    EXPECT_GT(middle.red(), 200);
    EXPECT_GT(middle.red(), middle.blue());

    // The timer sends too, at the format's rate.
    ASSERT_TRUE(frames.wait(5000));
    source.Stop();
    // Cleared after the stop, so frames the timer sent earlier do not count against it.
    frames.clear();
    source.DeliverFrame();
    EXPECT_EQ(frames.count(), 0);
}

TEST(SyntheticCapture, FaultsReadAsTheOperatorWouldUnderstandThem)
{
    TSyntheticCaptureSource source;
    QSignalSpy failures(&source, &TCaptureSource::Failed);
    // The VGA camera, whose name the message has to give. Once it is unplugged, the other one
    // remains in the list.
    source.SelectDevice(1);
    source.Start();
    source.Unplug();
    EXPECT_FALSE(source.Capturing());
    EXPECT_FALSE(source.HasDevice());
    // Counted without running the event loop, so the failure has to be reported before Unplug
    // returns.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(
        failures.first().at(0).toString().contains("\"Synthetic camera (VGA)\" is no longer connected"));
    EXPECT_EQ(source.Devices().size(), 1);

    // From here on the list of devices and the choice of one both throw, as if the system's video
    // service were down.
    source.SetServiceFailure("The video service is not running");
    try {
        source.Devices();
        FAIL() << "no failure";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "The video service is not running");
    }
    EXPECT_THROW(source.SelectDevice(0), Exception);

    // A camera of the test's own making that starts but gives no picture, even when a frame is
    // asked for.
    TSyntheticCaptureSource silent({{"Silent", {{{640, 480}, 30}}, true}});
    QSignalSpy frames(&silent, &TCaptureSource::FrameReady);
    silent.SelectDevice(0);
    silent.Start();
    silent.DeliverFrame();
    EXPECT_EQ(frames.count(), 0);
}

} // namespace

namespace {

// The demo shows face framing with this camera, so its drawn face must be found as a real one is.
TEST(SyntheticCapture, ItsFaceIsFoundWhereItIsDrawnAtEveryResolution)
{
    for (const QSize size : {QSize(320, 240), QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)})
        for (const int frame : {0, 20, 63, 126, 190}) { // the middle, both sides and between
            // The picture and the expected centre are made from the same size and frame number, so
            // they describe the same moment of the movement.
            const QList<QRect> faces =
                TFaceDetector::Shared()->Faces(TSyntheticCaptureSource::TestPicture(size, frame));
            const QPointF centre = TSyntheticCaptureSource::FaceCentre(size, frame);
            // Exactly one face, as a second find would upset the framing; it also has to hold
            // before first() is used.
            ASSERT_EQ(faces.size(), 1) << size.width() << " frame " << frame;
            // The limits grow with the picture: at 720 high the centre may be off by 57.6 pixels,
            // at 240 by 19.2.
            EXPECT_LT(QLineF(faces.first().center(), centre).length(), size.height() * 0.08)
                << size.width() << " frame " << frame << ": found at " << faces.first().center().x() << ", "
                << faces.first().center().y() << ", drawn at " << centre.x() << ", " << centre.y();
            // At 720 high a box from 216 to 388.8 is accepted, around the expected 302.4.
            EXPECT_NEAR(faces.first().height(), size.height() * 0.42, size.height() * 0.12) << size.width();
        }
}

} // namespace
