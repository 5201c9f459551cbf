/*
 * Drives the camera dialog through its own buttons, combo boxes, sliders and scene, with a
 * synthetic capture source in place of hardware, and checks status texts, stored settings and the
 * resulting photo. A typical test writes settings through store() and then calls open(), because
 * the dialog takes them up while it is built; it pushes a frame by hand with DeliverFrame, clicks
 * controls by object name and compares pictures pixel for pixel. Two things are shared: the
 * fixture's photo, which the dialog changes on OK, and the settings folder, through which one
 * dialog leaves its choices to the next.
 */
#include "camera/Camera.h"

#include "SceneMouse.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "camera/CropGeometry.h"
#include "camera/CropPicture.h"
#include "camera/FaceTracker.h"
#include "camera/SyntheticCapture.h"
#include "canvas/CanvasImage.h"
#include "canvas/Msg.h"
#include "canvas/RectangleControl.h"
#include "card/PhotoAdjust.h"

#include "MarkupProbe.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct CameraDialog : ::testing::Test
{
    void SetUp() override { InitPictoraParameters(); }

    // A dialog on the synthetic cameras, as Execute opens it; source() reaches its camera.
    std::unique_ptr<TFCamera>
    open(QList<TSyntheticDevice> devices = TSyntheticCaptureSource::DefaultDevices())
    {
        // The 76 is the photo's width as a percentage of its height, the ratio the crop frame
        // keeps. The dialog works on the fixture's photo itself, so OK shows up in that member.
        auto dialog = std::make_unique<TFCamera>(
            nullptr, "Photo", 76, photo, std::make_unique<TSyntheticCaptureSource>(std::move(devices)));
        return dialog;
    }
    static TSyntheticCaptureSource &source(TFCamera &dialog)
    {
        // The cast is unchecked: it holds because open() gives the dialog a
        // TSyntheticCaptureSource. A dialog built on another source must not be passed here.
        return static_cast<TSyntheticCaptureSource &>(dialog.Source());
    }
    template <class T> static T *control(TFCamera &dialog, const char *name)
    {
        auto *found = dialog.findChild<T *>(name);
        // EXPECT and not ASSERT, since gtest's fatal assertions need a function returning void. A
        // missing control is reported by name and null is returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The click runs its handlers before it returns, so a test can check the outcome on the next
    // line. Qt ignores the click if the button is disabled.
    static void click(TFCamera &dialog, const char *button) { control<QToolButton>(dialog, button)->click(); }
    // Opens the dialog's settings folder anew on each call, so a check reads what was stored and
    // not a copy held by the test.
    TAPIRegistry store() const { return TAPIRegistry(SettingsFolder, true); }

    // Null unless a test fills it, which stands for a user without a photo. Tests that compare it
    // after OK keep their own copy first.
    QImage photo;
};

TEST_F(CameraDialog, WithNoStoredCameraTheOperatorPicksOneAndBothChoicesAreStored)
{
    auto dialog = open();
    auto *devices = control<QComboBox>(*dialog, "cbDevices");
    auto *resolutions = control<QComboBox>(*dialog, "cbResolutions");
    EXPECT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->currentIndex(), -1);
    EXPECT_TRUE(dialog->CaptureMode());
    // isHidden and not isVisible: the dialog is never shown in this test, so isVisible would be
    // false for its controls in both modes.
    EXPECT_TRUE(devices->isHidden());
    EXPECT_FALSE(control<QLabel>(*dialog, "adjBrightness")->parentWidget()->isHidden());
    EXPECT_FALSE(dialog->Source().Capturing());
    EXPECT_TRUE(dialog->StatusText().contains("Choose a camera"));

    click(*dialog, "btnCamera");
    EXPECT_FALSE(dialog->CaptureMode());
    EXPECT_FALSE(devices->isHidden());
    EXPECT_TRUE(control<QLabel>(*dialog, "adjBrightness")->parentWidget()->isHidden());
    EXPECT_TRUE(dialog->StatusText().startsWith("Choose the camera under Device"))
        << dialog->StatusText().toStdString();
    // Setting the index in code emits the combo box's change signal, so the dialog reacts as it
    // does to the operator. Nothing is stored for this camera yet, hence its three resolutions are
    // listed with none selected.
    devices->setCurrentIndex(1);
    EXPECT_EQ(resolutions->count(), 3);
    EXPECT_EQ(resolutions->itemText(1), "640x480 (29.97)");
    EXPECT_EQ(resolutions->currentIndex(), -1);
    resolutions->setCurrentIndex(2);
    EXPECT_EQ(store().ReadInteger("nDevice"), 1);
    // The key ends in the camera's index, so a resolution is remembered per camera: choice 2 for
    // camera 1 is under nResolution_1.
    EXPECT_EQ(store().ReadInteger("nResolution_1"), 2);
    EXPECT_FALSE(dialog->Source().Capturing()) << "settings mode captures nothing";

    // Leaving settings mode is what starts the capture with the two choices just made.
    click(*dialog, "btnCamera");
    ASSERT_TRUE(dialog->Source().Capturing());
    source(*dialog).DeliverFrame();
    EXPECT_EQ(dialog->CameraBitmap().size(), QSize(800, 600));
    // The view is 350 units wide, so an 800 x 600 picture is 350 * 600 / 800 = 262.5 high. The
    // height stays fractional here, while the picture drawn has whole pixels and comes out 263
    // high.
    EXPECT_DOUBLE_EQ(dialog->imgCamera()->Size().height(), 262.5)
        << "the live picture lost the camera's aspect";
    EXPECT_TRUE(dialog->StatusText().isEmpty());
    // The live picture is shown adjusted, by the same function that bakes the photo, at the view's size.
    const QImage shown = dialog->imgCamera()->Picture().toImage();
    EXPECT_EQ(shown.size(), QSize(350, 263));
    // The expected picture is scaled first and adjusted second, with the start values 0 and 1.5.
    // The conversion is needed because QImage's comparison is false for images of different
    // formats, and the pixmap has chosen its own.
    EXPECT_EQ(shown, PhotoAdjust::AdjustBrightnessContrast(
                         CropGeometry::ScaledForView(dialog->CameraBitmap(), shown.size()), 0, 1.5)
                         .convertToFormat(shown.format()));
}

TEST_F(CameraDialog, StoredChoicesOutOfRangeAreIgnoredOrFallBackToTheFirstCamera)
{
    store().WriteInteger("nDevice", 0);
    // Valid indexes are 0 to 2, so 3 is the first one past the end. A bad resolution has no
    // fallback: the camera stays selected, but nothing is captured until the operator chooses.
    store().WriteInteger("nResolution_0", 3); // the camera offers three
    {
        auto dialog = open();
        EXPECT_EQ(control<QComboBox>(*dialog, "cbDevices")->currentIndex(), 0);
        EXPECT_EQ(control<QComboBox>(*dialog, "cbResolutions")->currentIndex(), -1);
        EXPECT_EQ(source(*dialog).SelectedFormat(), -1) << "a capture setting was applied";
        EXPECT_FALSE(dialog->Source().Capturing());
    }
    // A bad camera index does fall back, to camera 0, and then that camera's own stored resolution
    // applies. The corrected index is written back, as the last check shows.
    store().WriteInteger("nDevice", 5);
    store().WriteInteger("nResolution_0", 1);
    auto dialog = open();
    EXPECT_EQ(control<QComboBox>(*dialog, "cbDevices")->currentIndex(), 0);
    EXPECT_EQ(control<QComboBox>(*dialog, "cbResolutions")->currentIndex(), 1);
    EXPECT_EQ(source(*dialog).SelectedFormat(), 1);
    EXPECT_TRUE(dialog->Source().Capturing());
    EXPECT_EQ(store().ReadInteger("nDevice"), 0);
}

TEST_F(CameraDialog, ThePictureIsTheCropFrameInCameraPixelsAndOkBakesTheAdjustment)
{
    store().WriteInteger("nDevice", 0);
    store().WriteInteger("nResolution_0", 1); // 1280 x 720
    store().WriteFloat("Brightness", 0.2);
    store().WriteFloat("Contrast", 1.0);
    photo = QImage(20, 30, QImage::Format_RGB32);
    photo.fill(qRgb(100, 100, 100));
    auto dialog = open();
    EXPECT_EQ(control<QLabel>(*dialog, "adjBrightness")->text(), "Brightness (0.2)");
    EXPECT_EQ(control<QLabel>(*dialog, "adjContrast")->text(), "Contrast (1.0)");
    source(*dialog).DeliverFrame();
    ASSERT_EQ(dialog->RCapture()->Geometry(), QRectF(49, 39, 88, 116));
    click(*dialog, "btnGetPhoto");
    EXPECT_EQ(dialog->PreviewBitmap().size(), QSize(322, 424));
    // One unit is 1280 / 350 = 3.657 camera pixels, so the frame (49, 39) 88 x 116 becomes (179,
    // 143) 322 x 424 after rounding. The preview bitmap equals the raw camera pixels: the
    // adjustment enters only at OK.
    EXPECT_EQ(dialog->PreviewBitmap(), dialog->CameraBitmap().copy(179, 143, 322, 424));
    EXPECT_EQ(photo.size(), QSize(20, 30)) << "the photo changed before OK";

    const QImage taken = dialog->PreviewBitmap();
    // The answer has to be set before the click, because the question comes up and is answered
    // inside it.
    TMsg::setNextAnswer(QMessageBox::Yes); // the test picture's face is not framed: store it anyway
    click(*dialog, "btnOk");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->Source().Capturing());
    EXPECT_EQ(photo, PhotoAdjust::AdjustBrightnessContrast(taken, 0.2, 1.0));
}

TEST_F(CameraDialog, ThePhotoGivenIsShownAsItIsAndChangesOnlyByAsMuchAsTheBarsMove)
{
    store().WriteFloat("Brightness", 0.2);
    store().WriteFloat("Contrast", 1.5);
    // A skin tone as the camera stored it, its adjustment in its pixels already.
    photo = QImage(20, 30, QImage::Format_RGB32);
    photo.fill(qRgb(255, 221, 176));
    const QImage stored = photo;
    // Reads what the label really displays. The photo has one colour, so a single pixel is enough
    // to tell whether an adjustment was applied.
    const auto preview = [](TFCamera &dialog) {
        return control<QLabel>(dialog, "photoCard")->pixmap().toImage().pixel(5, 5);
    };
    {
        auto dialog = open();
        EXPECT_EQ(preview(*dialog), qRgb(255, 221, 176));
        click(*dialog, "btnOk");
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->HasNewPhoto()) << "nothing taken, nothing moved: nothing to store";
        EXPECT_EQ(photo, stored);
    }
    // Several visits in a row, because an adjustment applied on each OK would add up in the photo
    // from one visit to the next.
    for (int visit = 0; visit < 3; ++visit) {
        auto dialog = open();
        click(*dialog, "btnOk");
        EXPECT_EQ(photo, stored) << "visit " << visit;
    }
    // Brightness 0.2 -> 0.3 and contrast 1.5 -> 1.6: the change alone, once, on the stored pixels.
    auto dialog = open();
    // The bars count in tenths, so 3 means 0.3 and 16 means 1.6.
    control<QSlider>(*dialog, "trkBrightness")->setValue(3);
    control<QSlider>(*dialog, "trkContrast")->setValue(16);
    // Brightness changes by 0.3 - 0.2 = 0.1. Contrast is a factor whose neutral value is 1, so its
    // change is 1 + (1.6 - 1.5) = 1.1, the difference and not the quotient.
    const QImage expected = PhotoAdjust::AdjustBrightnessContrast(stored, 0.1, 1.1);
    EXPECT_EQ(preview(*dialog), expected.pixel(5, 5));
    TMsg::setNextAnswer(QMessageBox::Yes); // a photo of one colour has no face: store it anyway
    click(*dialog, "btnOk");
    EXPECT_TRUE(dialog->HasNewPhoto());
    EXPECT_EQ(photo, expected);
}

TEST_F(CameraDialog, ResetButtonsStoreTheDefaultsAndTheLabelsShowTheStartValues)
{
    auto dialog = open();
    EXPECT_EQ(control<QLabel>(*dialog, "adjBrightness")->text(), "Brightness (0.0)");
    EXPECT_EQ(control<QLabel>(*dialog, "adjContrast")->text(), "Contrast (1.5)");
    EXPECT_DOUBLE_EQ(store().ReadFloat("Contrast"), 1.5) << "the start value is not stored";
    // Moving a bar stores its value at once, without OK: -4 is stored as -0.4 and 3 as 0.3. The
    // reset buttons take the same path back to 0 and 1.5.
    control<QSlider>(*dialog, "trkBrightness")->setValue(-4);
    control<QSlider>(*dialog, "trkContrast")->setValue(3);
    EXPECT_DOUBLE_EQ(store().ReadFloat("Brightness"), -0.4);
    EXPECT_DOUBLE_EQ(store().ReadFloat("Contrast"), 0.3);
    EXPECT_EQ(control<QLabel>(*dialog, "adjContrast")->text(), "Contrast (0.3)");
    click(*dialog, "btnBrightnessDefault");
    click(*dialog, "btnContrastDefault");
    EXPECT_DOUBLE_EQ(store().ReadFloat("Brightness"), 0);
    EXPECT_DOUBLE_EQ(store().ReadFloat("Contrast"), 1.5);
    EXPECT_EQ(control<QLabel>(*dialog, "adjBrightness")->text(), "Brightness (0.0)");
    EXPECT_DOUBLE_EQ(dialog->Contrast(), 1.5);
}

TEST_F(CameraDialog, AResizedCropFrameKeepsThePhotoRatioAndComesBackNextTime)
{
    // Declared outside the block so that it outlives the first dialog and can be compared with
    // what the second one loads.
    QRectF resized;
    {
        auto dialog = open();
        QGraphicsScene &scene = *dialog->LiveView()->scene();
        // The image starts at (5, 10); the handle sits in the frame's bottom-right 15 x 15.
        SendSceneMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(5 + 130, 10 + 150));
        ASSERT_TRUE(dialog->RCapture()->sizeActive());
        SendSceneMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(5 + 160, 10 + 170));
        SendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(5 + 160, 10 + 170));
        resized = dialog->RCapture()->Geometry();
        EXPECT_NE(resized, QRectF(49, 39, 88, 116));
        EXPECT_NEAR(resized.width(), resized.height() * 76 / 100, 1e-3);
        // Read while the dialog is still open: the new size is stored when the drag ends, not when
        // the dialog closes.
        EXPECT_DOUBLE_EQ(store().ReadFloat("RCapture.Width"), resized.width());
    }
    auto dialog = open();
    EXPECT_EQ(dialog->RCapture()->Geometry(), resized);
}

TEST_F(CameraDialog, ACropFrameBelowAWidePictureIsBroughtBackOntoIt)
{
    store().WriteFloat("RCapture.Position.Y", 90); // 90 + 116 fits the 207 units of the design
    store().WriteInteger("nDevice", 0);
    store().WriteInteger("nResolution_0", 1); // 1280 x 720: 196.875 units high
    auto dialog = open();
    // Until a frame arrives the image has its design height of 207, so a bottom edge at 206 is
    // accepted.
    ASSERT_DOUBLE_EQ(dialog->RCapture()->Geometry().bottom(), 206);
    source(*dialog).DeliverFrame();
    // The first frame shrinks the image to 196.875 units, and the crop frame moves up to 196.875 -
    // 116 = 80.875 with its size unchanged. In camera pixels that top is 80.875 * 3.657 = 295.8,
    // rounded to 296.
    EXPECT_EQ(dialog->RCapture()->Geometry(), QRectF(49, 196.875 - 116, 88, 116));
    click(*dialog, "btnGetPhoto");
    // 296 + 424 = 720: every pixel is the camera's, none from beyond its picture.
    EXPECT_EQ(dialog->PreviewBitmap(), dialog->CameraBitmap().copy(179, 296, 322, 424));
}

TEST_F(CameraDialog, AnEightKCameraIsShownAtTheViewsSizeAndTakenNoLargerThanTheServerKeeps)
{
    store().WriteInteger("nDevice", 0);
    store().WriteInteger("nResolution_0", 0);
    auto dialog = open({{"8K camera", {{{7680, 4320}, 30}}}});
    source(*dialog).DeliverFrame();
    ASSERT_EQ(dialog->CameraBitmap().size(), QSize(7680, 4320));
    EXPECT_EQ(dialog->imgCamera()->Picture().size(), QSize(350, 197)) << "adjusts pixels no one sees";
    click(*dialog, "btnGetPhoto");
    // The frame (49, 39) 88 x 116 over 350 units is 1931 x 2545 camera pixels.
    EXPECT_EQ(dialog->PreviewBitmap().size(), QSize(758, 1000));
}

TEST_F(CameraDialog, TheFramePlacesItselfOnTheFaceUntilTheOperatorMovesItAndTheFaceBoxIsShown)
{
    store().WriteInteger("nDevice", 0);
    store().WriteInteger("nResolution_0", 0);
    // A camera of one frame a second: while the test waits for the detection, the face hardly moves.
    auto dialog = open({{"Slow camera", {{{1280, 720}, 1}}, false}});
    // The spy must exist before the frame is delivered, because it records only signals emitted
    // after its creation.
    QSignalSpy found(&dialog->Tracker(), &TFaceTracker::FacesFound);
    source(*dialog).DeliverFrame();
    ASSERT_TRUE(found.wait(5000)) << "no detection ran";
    const QList<QRectF> boxes = dialog->CropPicture().FaceBoxes();
    // Fatal on purpose: the checks below call first(), which must not be used on an empty list.
    ASSERT_EQ(boxes.size(), 1);
    const QRectF frame = dialog->RCapture()->Geometry();
    EXPECT_NEAR(frame.center().x(), boxes.first().center().x(), 0.5);
    // The face fills 0.6 of the frame's height, the default share in the camera settings.
    EXPECT_NEAR(boxes.first().height() / frame.height(), 0.6, 0.01);
    EXPECT_NEAR(frame.width(), frame.height() * 0.76, 1e-4); // the frame keeps floats
    EXPECT_TRUE(QRectF(QPointF(0, 0), dialog->imgCamera()->Size()).contains(frame));
    // The picture taken is the framed face: OK stores it without a warning.
    click(*dialog, "btnGetPhoto");
    click(*dialog, "btnOk");
    EXPECT_TRUE(dialog->HasNewPhoto()) << TMsg::lastMessage().toStdString();

    // Once the operator moves the frame, a face found elsewhere leaves it where they put it.
    store().WriteInteger("nResolution_0", 1); // the first camera's 1280 x 720
    auto moved = open();
    source(*moved).DeliverFrame();
    QGraphicsScene &scene = *moved->LiveView()->scene();
    // The press at (90, 90) on the image is inside the frame but away from the resize handle,
    // which begins at (122, 140), so this drags the frame instead of resizing it.
    SendSceneMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(5 + 90, 10 + 90));
    SendSceneMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(5 + 100, 10 + 95));
    SendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(5 + 100, 10 + 95));
    const QRectF placed = moved->RCapture()->Geometry();
    ASSERT_NE(placed, QRectF(49, 39, 88, 116)) << "the drag did not move the frame";
    // Emitting the tracker's signal directly gives the dialog a known face without waiting for a
    // detection. The second argument is the size of the frame the face was found in, which the
    // dialog needs to convert it to view units.
    emit moved->Tracker().FacesFound({QRect(800, 200, 300, 300)}, QSize(1280, 720));
    EXPECT_EQ(moved->RCapture()->Geometry(), placed);
    EXPECT_EQ(moved->CropPicture().FaceBoxes().size(), 1);

    // Switched off in the settings: the frame stays where it was stored.
    store().WriteBool("face-framing", false);
    auto manual = open();
    source(*manual).DeliverFrame();
    emit manual->Tracker().FacesFound({QRect(800, 200, 300, 300)}, QSize(1280, 720));
    // The expected place is the one from the drag in the dialog before, which shows that a moved
    // frame is stored without OK.
    EXPECT_EQ(manual->RCapture()->Geometry(), placed);
    // Faces of a frame of another size are from before a change of resolution: not shown.
    emit manual->Tracker().FacesFound({QRect(10, 10, 30, 30)}, QSize(640, 480));
    const QRectF box = manual->CropPicture().FaceBoxes().value(0);
    // The box from the 1280 wide frame is still there, at 800 * 350 / 1280 = 218.75. value(0)
    // gives an empty rectangle if there is none, so the check fails instead of crashing.
    EXPECT_NEAR(box.x(), 800 * 350.0 / 1280, 1e-6);
}

// A camera's frame that counts how it is converted.
class TCountedPixels : public TCameraFrame::TPixels
{
public:
    explicit TCountedPixels(QImage picture) : FPicture(std::move(picture)) {}
    QSize Size() const override { return FPicture.size(); }
    QImage Whole() const override
    {
        ++WholeCount;
        return FPicture;
    }
    QImage Reduced(const QSize &shown) const override
    {
        ++ReducedCount;
        return FPicture.scaled(shown);
    }
    // Mutable because the conversions that count are const in the base class.
    mutable int WholeCount = 0, ReducedCount = 0;

private:
    QImage FPicture;
};

TEST_F(CameraDialog, TheLiveViewConvertsFramesAtItsSizeAndOnlyThePictureTakenWhole)
{
    store().WriteInteger("nDevice", 0);
    store().WriteInteger("nResolution_0", 1);
    auto dialog = open();
    // The frames emitted below share this one object, so its counters add up over all thirty and
    // can still be read here.
    auto pixels = std::make_shared<TCountedPixels>(TSyntheticCaptureSource::TestPicture(QSize(1280, 720), 0));
    for (int i = 0; i < 30; ++i)
        emit dialog->Source().FrameReady(TCameraFrame(pixels));
    EXPECT_GE(pixels->ReducedCount, 30) << "the face tracker may take a copy of its own";
    EXPECT_EQ(pixels->WholeCount, 0) << "a frame no one takes was converted whole";
    EXPECT_EQ(dialog->imgCamera()->Picture().size(), QSize(350, 197));
    click(*dialog, "btnGetPhoto");
    // The whole conversion happens when the picture is taken, from the last frame received, and
    // exactly once.
    EXPECT_EQ(pixels->WholeCount, 1);
    EXPECT_EQ(dialog->PreviewBitmap(),
              TSyntheticCaptureSource::TestPicture(QSize(1280, 720), 0).copy(179, 143, 322, 424));
}

TEST_F(CameraDialog, AfterTheCameraFailsNeitherTakeNorOkUseAFrameFromBefore)
{
    store().WriteInteger("nDevice", 0);
    store().WriteInteger("nResolution_0", 0);
    photo = QImage(20, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QImage given = photo;
    auto dialog = open();
    source(*dialog).DeliverFrame();
    click(*dialog, "btnGetPhoto");
    // Makes sure a picture really was taken; otherwise the later comparisons with the given photo
    // would prove nothing.
    ASSERT_NE(dialog->PreviewBitmap(), given);
    source(*dialog).Unplug();
    EXPECT_TRUE(dialog->StatusText().contains("is no longer connected"));
    // A failure discards the picture taken and puts the given photo back in the preview, so the OK
    // below has nothing new to store.
    EXPECT_EQ(dialog->PreviewBitmap(), given) << "the picture taken before the failure stays";
    click(*dialog, "btnGetPhoto");
    EXPECT_EQ(dialog->PreviewBitmap(), given) << "took the frame from before the failure";
    EXPECT_TRUE(dialog->StatusText().contains("no camera picture")) << dialog->StatusText().toStdString();
    click(*dialog, "btnOk");
    EXPECT_FALSE(dialog->HasNewPhoto());
    EXPECT_EQ(photo, given);
}

// A device names itself: a name that looks like markup is shown in the status as it is.
TEST_F(CameraDialog, ACameraNameThatLooksLikeMarkupIsShownAsItIs)
{
    const TMarkupProbe probe;
    store().WriteInteger("nDevice", 0);
    store().WriteInteger("nResolution_0", 0);
    auto dialog = open({{probe.Text(), {{{640, 480}, 30}}, false}});
    ASSERT_TRUE(dialog->Source().Capturing());
    source(*dialog).Unplug();
    const auto *status = control<QLabel>(*dialog, "L_status");
    // Checked first, because a status without the name would pass the markup check for the wrong
    // reason.
    ASSERT_TRUE(status->text().contains(probe.Text())) << status->text().toStdString();
    EXPECT_FALSE(TMarkupProbe::ReadAsMarkup(*status));
}

TEST_F(CameraDialog, ExecuteReturnsOnlyOkAndLeavesThePhotoAloneOnCancel)
{
    const TFCamera::TSourceFactory synthetic = [] { return std::make_unique<TSyntheticCaptureSource>(); };
    photo = QImage(4, 4, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QImage before = photo;
    // Execute blocks in its own event loop until the dialog closes, so the click must be queued
    // beforehand. The timer fires once that loop runs, and looks for the visible dialog among the
    // top-level widgets because the test has no pointer to it.
    const auto pressLater = [](const char *button) {
        QTimer::singleShot(0, [button] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<TFCamera *>(w); dialog && dialog->isVisible())
                    dialog->findChild<QToolButton *>(button)->click();
        });
    };
    pressLater("btnCancel");
    EXPECT_FALSE(TFCamera::Execute(nullptr, "Photo", 76, photo, synthetic));
    EXPECT_EQ(photo, before);
    pressLater("btnOk");
    EXPECT_FALSE(TFCamera::Execute(nullptr, "Photo", 76, photo, synthetic)) << "OK on the photo as it was";
    EXPECT_EQ(photo, before);
}

TEST_F(CameraDialog, BadCamerasAreExplainedAndNeverFreezeTheDialog)
{
    {
        // An explicit empty list means no cameras at all; leaving the argument out would give the
        // default devices.
        auto dialog = open({});
        EXPECT_TRUE(dialog->StatusText().contains("No camera found"));
        click(*dialog, "btnGetPhoto");
        click(*dialog, "btnOk");
        EXPECT_NE(dialog->result(), QDialog::Accepted) << "OK with no photo at all";
        EXPECT_TRUE(dialog->StatusText().contains("take a picture first"));
    }
    {
        store().WriteInteger("nDevice", 0);
        store().WriteInteger("nResolution_0", 0);
        auto dialog = open();
        ASSERT_TRUE(dialog->Source().Capturing());
        source(*dialog).DeliverFrame();
        source(*dialog).Unplug();
        EXPECT_TRUE(dialog->StatusText().contains("is no longer connected"));
        EXPECT_FALSE(dialog->Source().Capturing());
        // Choosing it again says so instead of failing out of the event loop.
        click(*dialog, "btnCamera");
        control<QComboBox>(*dialog, "cbDevices")->setCurrentIndex(1);
        EXPECT_TRUE(dialog->StatusText().contains("not in the list of cameras"));
    }
    {
        auto dialog = open({{"Silent camera", {{{640, 480}, 30}}, true}});
        QSignalSpy shown(dialog.get(), &TFCamera::StatusShown);
        // Shortened so that the test need not sit through the usual wait; the 5000 below is only
        // an upper limit, as wait returns on the first status shown.
        dialog->SetNoFrameTimeout(50);
        ASSERT_TRUE(dialog->Source().Capturing());
        ASSERT_TRUE(shown.wait(5000));
        EXPECT_TRUE(shown.last().at(0).toString().contains("has sent no picture"));
    }
    auto failing = std::make_unique<TSyntheticCaptureSource>();
    failing->SetServiceFailure("The video service is not running");
    try {
        // The failure is thrown by the constructor, so no dialog exists afterwards and the caller
        // gets the service's own message.
        TFCamera dialog(nullptr, "Photo", 76, photo, std::move(failing));
        FAIL() << "no failure";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "The video service is not running");
    }
}

} // namespace
