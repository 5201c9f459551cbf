/*
 * Drives the crop dialog the way an operator does: a file is opened, the frame is dragged, OK is
 * pressed and the resulting photo is inspected. Pictures are written to a temporary folder, and
 * the dialog reads them after its constructor has returned, so the tests wait for PictureRead
 * before they look at the frame. Questions the dialog asks are answered through TMsg, whose answer
 * has to be queued before OK is pressed. Known colour bands and a real portrait let the result be
 * traced back to the place in the source it was cut from.
 */
#include "camera/PhotoCrop.h"

#include "PictureBytes.h"
#include "SceneMouse.h"
#include "TestPhotos.h"
#include "base/APIRegistry.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "camera/CropPicture.h"
#include "canvas/CanvasImage.h"
#include "canvas/Msg.h"
#include "canvas/RectangleControl.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QPainter>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// 800 x 300: red, then blue in the middle, then green.
QImage WidePicture()
{
    // The three bands below cover 300 + 200 + 300 = 800 columns, so no pixel of the uninitialised
    // image is left undefined.
    QImage picture(800, 300, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 300, 300, Qt::red);
    painter.fillRect(300, 0, 200, 300, Qt::blue);
    painter.fillRect(500, 0, 300, 300, Qt::green);
    return picture;
}

// A new fixture, and with it a new folder, is made for each test; the folder and its files go when
// the fixture is destroyed.
struct PhotoCrop : ::testing::Test
{
    QString File(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // The file object closes at the end of this function, which flushes the bytes before a
        // dialog opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The dialog once its picture is read.
    std::unique_ptr<TFPhotoCrop> Opened(const QString &file)
    {
        // 76 is the photo's width in percent of its height, the 0.76 the frame is compared with
        // below.
        auto dialog = std::make_unique<TFPhotoCrop>(nullptr, "Photo", 76, file);
        // The spy can be attached after construction because the signal arrives through the event
        // loop, which does not run before wait().
        QSignalSpy read(dialog.get(), &TFPhotoCrop::PictureRead);
        EXPECT_TRUE(read.wait(20000)) << "the picture was never read";
        return dialog;
    }
    // A drag as a mouse makes it: a step of a few units at a time.
    static void Drag(TFPhotoCrop &dialog, QPointF from, QPointF to)
    {
        QGraphicsScene &scene = *dialog.View()->scene();
        // The points are given relative to the picture, so its position in the scene is added to
        // them. It is read once, before the first event.
        const QPointF origin = dialog.Crop().Image()->pos();
        SendSceneMouse(scene, QEvent::GraphicsSceneMousePress, origin + from);
        const int steps = 40;
        for (int step = 1; step <= steps; ++step)
            SendSceneMouse(scene, QEvent::GraphicsSceneMouseMove, origin + from + (to - from) * step / steps);
        SendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, origin + to);
    }
    static QColor Middle(const QImage &photo)
    {
        // The centre lies well away from the borders between bands, where JPEG compression mixes
        // the colours.
        return photo.pixelColor(photo.width() / 2, photo.height() / 2);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PhotoCrop, AWidePictureIsFramedAtThePhotosAspectNotSquashedAndTheFrameMovesAndResizes)
{
    auto dialog = Opened(File("wide.jpg", PictureBytes(WidePicture(), "JPEG", 95)));
    ASSERT_TRUE(dialog->Read());
    // 800 is fitted to 350, which makes the height 300 x 350 / 800 = 131.25.
    EXPECT_EQ(dialog->Crop().Image()->Size(), QSizeF(350, 131.25));
    const QRectF frame = dialog->Crop().Frame()->Geometry();
    // 131.25 x 0.76 = 99.75 wide, so the frame leaves both ends of the wide picture out instead of
    // squeezing them in.
    EXPECT_NEAR(frame.width(), frame.height() * 0.76, 1e-6);
    EXPECT_DOUBLE_EQ(frame.height(), 131.25) << "the largest frame of the picture";
    EXPECT_DOUBLE_EQ(frame.center().x(), 175);

    TMsg::setNextAnswer(QMessageBox::Yes); // colour bands have no face: store them anyway
    dialog->btnOkClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The photo is cut from the source, not from the 350-wide view: 300 rows high and 300 x 0.76 =
    // 228 wide.
    EXPECT_EQ(dialog->Photo().size(), QSize(228, 300));
    EXPECT_EQ(Middle(dialog->Photo()).blue(), 254) << Middle(dialog->Photo()).name().toStdString();

    // Moved onto the red part, then made smaller by its corner: the photo is what the frame covers.
    auto moved = Opened(File("wide.jpg", PictureBytes(WidePicture(), "JPEG", 95)));
    // The frame starts at 125.125, half of 99.75 left of 175. Moved by 120 it spans 5.125 to
    // 104.875, inside the red band that ends at 131.25.
    Drag(*moved, frame.center(), frame.center() - QPointF(120, 0));
    const QRectF onRed = moved->Crop().Frame()->Geometry();
    EXPECT_LT(onRed.right(), 300.0 / 800 * 350) << "not all on the red part";
    EXPECT_GE(onRed.left(), 0) << "the frame left the picture";
    // Grabs the frame 5 units inside its corner and pulls 40 left but 60 up. That is not the
    // photo's aspect, so the frame has to correct it.
    Drag(*moved, onRed.bottomRight() - QPointF(5, 5), onRed.bottomRight() - QPointF(45, 65));
    const QRectF smaller = moved->Crop().Frame()->Geometry();
    EXPECT_LT(smaller.height(), onRed.height());
    EXPECT_NEAR(smaller.width(), smaller.height() * 0.76, 1e-3);
    TMsg::setNextAnswer(QMessageBox::Yes);
    moved->btnOkClick();
    // A smaller frame covers fewer than the 300 source rows, and the photo is not scaled up to
    // make up for it.
    EXPECT_LT(moved->Photo().height(), 300);
    EXPECT_GT(Middle(moved->Photo()).red(), 240) << Middle(moved->Photo()).name().toStdString();
    EXPECT_LT(Middle(moved->Photo()).blue(), 20);
}

TEST_F(PhotoCrop, APhonesPhotoIsReadAwayFromTheWindowWithTheBusyCursorAndComesBackNoLargerThanTheServerKeeps)
{
    QImage phone(4032, 3024, QImage::Format_RGB32);
    phone.fill(qRgb(200, 150, 120));
    const QString file = File("phone.jpg", PictureBytes(phone, "JPEG", 90));
    TFPhotoCrop dialog(nullptr, "Photo", 76, file);
    // The constructor returned before the picture was read: the window can paint meanwhile.
    EXPECT_FALSE(dialog.Read());
    // The checks up to the wait must come before the event loop runs, or the reading could already
    // have ended. This one is an assertion because the next line uses the pointer.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // isHidden() tells whether the bar itself was hidden. isVisible() would be false in any case,
    // as the dialog is never shown.
    EXPECT_FALSE(dialog.findChild<QProgressBar *>("pbReading")->isHidden());
    EXPECT_FALSE(dialog.findChild<QToolButton *>("btnOk")->isEnabled());
    QSignalSpy read(&dialog, &TFPhotoCrop::PictureRead);
    ASSERT_TRUE(read.wait(20000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialog.findChild<QProgressBar *>("pbReading")->isHidden());
    // A single colour has no face, so OK asks before it stores the photo.
    TMsg::setNextAnswer(QMessageBox::Yes);
    // click() does nothing on a disabled button, so a stored photo also proves that OK was enabled
    // again.
    dialog.findChild<QToolButton *>("btnOk")->click();
    // 3024 high at 76 % wide: 2298 x 3024 scaled to 760 x 1000.
    EXPECT_EQ(dialog.Photo().size(), QSize(760, 1000));
}

TEST_F(PhotoCrop, AFileThatIsNoUsablePictureIsToldAndOkStoresNothing)
{
    // Half of these bytes still begin like a proper JPEG, so that failure shows while decoding and
    // not when the type is recognised.
    const QByteArray jpeg = PictureBytes(WidePicture(), "JPEG", 90);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } files[] = {{"cut.jpg", jpeg.left(jpeg.size() / 2), "damaged"},
                 {"text.png", "not a picture", "not a JPEG, PNG"},
                 {"missing.jpg", {}, "cannot be opened"}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        // The empty initialiser gives a null QByteArray, which stands for a file that is never
        // created; the other two are written first.
        const QString path = f.bytes.isNull() ? dir.filePath(f.name) : File(f.name, f.bytes);
        // PictureRead is awaited for bad files too: the dialog has to announce the end of reading
        // whether or not it got a picture.
        auto dialog = Opened(path);
        EXPECT_TRUE(dialog->StatusText().contains(f.reason)) << dialog->StatusText().toStdString();
        EXPECT_FALSE(dialog->findChild<QToolButton *>("btnOk")->isEnabled());
        // Calls the handler directly, past the disabled button, so the handler has to refuse by
        // itself.
        dialog->btnOkClick();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        // The busy cursor belongs to the whole application, so it must be taken back after a
        // failed reading as well.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(PhotoCrop, APortraitIsFramedOnItsFaceAndStoredWithoutAWarningUnlessFramingIsSwitchedOff)
{
    InitPictoraParameters();
    const QString file = File("astronaut.png", PictureBytes(TestPhoto("astronaut.png"), "PNG", -1));
    auto dialog = Opened(file);
    ASSERT_TRUE(dialog->Read());
    const QList<QRectF> boxes = dialog->Crop().FaceBoxes();
    ASSERT_EQ(boxes.size(), 1);
    const QRectF frame = dialog->Crop().Frame()->Geometry();
    EXPECT_NEAR(frame.center().x(), boxes.first().center().x(), 0.5);
    // The face fills 0.6 of the frame's height, compared as a ratio because both boxes are in view
    // units.
    EXPECT_NEAR(boxes.first().height() / frame.height(), 0.6, 0.01);
    // Clears what earlier boxes left behind, so an empty last message means that this OK asked
    // nothing.
    TMsg::reset();
    dialog->btnOkClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << TMsg::lastMessage().toStdString();
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << "a well-framed portrait was warned of";

    // Switched off: the frame is the largest in the middle, as before, and OK says what is wrong.
    TAPIRegistry(SettingsFolder, true).WriteBool(Setting::FaceFramingOn.Name, false);
    // Built after the setting was written and from the same file, so the switch is what differs
    // from the first dialog.
    auto unframed = Opened(file);
    // The frame now takes the full height of the square picture. The face, about 97 of 512 rows,
    // fills some 0.19 of it instead of 0.6.
    EXPECT_DOUBLE_EQ(unframed->Crop().Frame()->Geometry().height(), 270);
    EXPECT_EQ(unframed->Crop().FaceBoxes().size(), 1) << "the face box shows all the same";
    // No answer is queued here, so the box answers with its default button.
    unframed->btnOkClick();
    EXPECT_NE(unframed->result(), QDialog::Accepted) << "No is the default: back to the picture";
    EXPECT_TRUE(TMsg::lastMessage().contains("The face is small on the photo"))
        << TMsg::lastMessage().toStdString();
    // A queued answer serves one box, so it is set right before the click that needs it.
    TMsg::setNextAnswer(QMessageBox::Yes);
    unframed->btnOkClick();
    EXPECT_EQ(unframed->result(), QDialog::Accepted) << "one click stores it anyway";
}
