/*
 * Runs the path from a picture to a verdict on its crop: the shared detector finds face boxes, the
 * framing turns a box into a crop rectangle, and the photo check lists the warnings for the
 * cut-out part. A known portrait is the main input, and helpers shift, darken, fog or blur it so
 * that a case differs from it in a controlled way. Boxes are found in whole-picture coordinates
 * and must be converted to those of the crop before they are checked. Photos without a person
 * guard against false finds.
 */
#include "TestPhotos.h"
#include "camera/FaceDetector.h"
#include "camera/FaceFraming.h"
#include "camera/PhotoCheck.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The astronaut's face in her 512 x 512 portrait, as a person would draw the box: brow to chin.
const QRect AstronautFace(176, 65, 97, 97);
// Width over height of the crop: a frame 200 high is 152 wide.
constexpr double Aspect = 0.76;

QImage OnCanvas(const QImage &picture, const QSize &canvas, const QPoint &at)
{
    QImage out(canvas, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the part the picture does not cover is filled with an
    // even grey that holds no shapes.
    out.fill(qRgb(128, 128, 128));
    // The painter is a temporary: it ends with this statement, so the image is no longer being
    // painted on when it is returned.
    QPainter(&out).drawImage(at, picture);
    return out;
}

QImage Mapped(const QImage &picture, const std::function<int(int)> &level)
{
    // Format_RGB32 stores one QRgb per pixel, which the cast of the scan line below relies on.
    // Writing goes to this copy, so the caller's picture keeps its levels.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(level(qRed(line[x])), level(qGreen(line[x])), level(qBlue(line[x])));
    }
    return out;
}

// Blurred as an out-of-focus lens does: down to a sixth and back up.
QImage Blurred(const QImage &picture)
{
    // At 512 x 512 the small copy is 85 x 85. Detail finer than about six pixels is averaged away
    // there, and scaling up again cannot bring it back.
    return picture.scaled(picture.size() / 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QList<QRect> Found(const QImage &picture)
{
    return TFaceDetector::Shared()->Faces(picture);
}

::testing::AssertionResult Near(const QRect &found, const QRect &expected, int tolerance)
{
    // Compares the centres and the heights; the width is not judged, only printed on failure.
    const QPoint d = found.center() - expected.center();
    if (std::abs(d.x()) <= tolerance && std::abs(d.y()) <= tolerance &&
        std::abs(found.height() - expected.height()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "found (" << found.x() << ", " << found.y() << ") " << found.width() << " x " << found.height();
}

TEST(FaceDetector, FindsTheAstronautWhereverSheIsAndNoFaceWhereThereIsNone)
{
    // Stops here with the detector's own reason, since the counts below mean nothing if it cannot
    // run.
    ASSERT_TRUE(TFaceDetector::Shared()->Available()) << TFaceDetector::Shared()->Unavailable().toStdString();
    const QImage astronaut = TestPhoto("astronaut.png");
    // Each case carries the box expected after its change. At half size the box (176, 65, 97, 97)
    // becomes (88, 32, 48, 48), with the halves rounded down.
    const struct
    {
        const char *name;
        QImage picture;
        QRect face;
    } cases[] = {
        {"as it is", astronaut, AstronautFace},
        {"shifted on a wide frame", OnCanvas(astronaut, QSize(1024, 576), QPoint(450, 40)),
         AstronautFace.translated(450, 40)},
        {"at half size", astronaut.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         QRect(88, 32, 48, 48)},
        {"darkened", Mapped(astronaut, [](int c) { return c / 3; }), AstronautFace},
    };
    for (const auto &c : cases) {
        const QList<QRect> faces = Found(c.picture);
        ASSERT_EQ(faces.size(), 1) << c.name;
        // The tolerance follows the size of the face: 97 / 8 allows 12 pixels at full size, 48 / 8
        // allows 6 at half size.
        EXPECT_TRUE(Near(faces.first(), c.face, c.face.height() / 8)) << c.name;
    }
    for (const char *name : {"coffee.png", "chelsea.png", "rocket.jpg"})
        EXPECT_TRUE(Found(TestPhoto(name)).isEmpty()) << name;

    // Two people side by side: both, the larger first.
    const QImage pair = OnCanvas(astronaut, QSize(1024, 512), QPoint(0, 0));
    QImage two = pair;
    QPainter(&two).drawImage(QPoint(512, 64),
                             astronaut.scaled(384, 384, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QList<QRect> faces = Found(two);
    ASSERT_EQ(faces.size(), 2);
    EXPECT_TRUE(Near(faces[0], AstronautFace, 12));
    // The second portrait is scaled by 384 / 512 = 0.75, so 176, 65 and 97 become 132, 49 and 73,
    // moved by the (512, 64) it is drawn at.
    EXPECT_TRUE(Near(faces[1], QRect(512 + 132, 64 + 49, 73, 73), 12));
}

TEST(FaceFraming, TheFrameCentresTheFaceAtItsShareWithTheEyesOnTheirLineAndStaysOnThePicture)
{
    const TFaceFraming framing{0.6, 0.4};
    const QSizeF picture(1280, 720);
    const QRectF face(600, 200, 120, 120);
    // The face is to take 0.6 of the frame's height: 120 / 0.6 = 200, and 200 x 0.76 = 152 for the
    // width.
    const QRectF frame = framing.Frame(face, picture, Aspect);
    EXPECT_DOUBLE_EQ(frame.height(), 200);
    EXPECT_DOUBLE_EQ(frame.width(), 152);
    EXPECT_DOUBLE_EQ(frame.center().x(), face.center().x());
    // Both sides are the height of the eyes in the picture: 0.4 of the way down the frame, and the
    // fixed share of the face box below its top.
    EXPECT_DOUBLE_EQ(frame.top() + 0.4 * frame.height(),
                     face.top() + FaceFraming::EyesInFaceBox * face.height());

    // Other ratios from the settings; a face near an edge or too large for the picture.
    const TFaceFraming tight{0.8, 0.35};
    EXPECT_DOUBLE_EQ(tight.Frame(face, picture, Aspect).height(), 150);
    // Centred on the face at x = 1260, a frame 152 wide would reach 1336. It is pushed back to end
    // at 1280 and keeps its size instead of being cut.
    const QRectF atEdge = framing.Frame(QRectF(1200, 10, 120, 120), picture, Aspect);
    EXPECT_EQ(atEdge, QRectF(1280 - 152, 0, 152, 200));
    // 600 / 0.6 would need a frame 1000 high, so the picture's 720 is the limit and the face takes
    // a larger share than asked.
    const QRectF huge = framing.Frame(QRectF(100, 0, 600, 600), picture, Aspect);
    EXPECT_DOUBLE_EQ(huge.height(), 720);
    EXPECT_TRUE(QRectF(QPointF(0, 0), picture).contains(huge));
}

// The crop the frame gives around the astronaut, as the dialogs cut it.
QRect Framed(const QRect &face, const QSize &picture)
{
    // toAlignedRect rounds outwards to whole pixels and may step over the picture's border; the
    // intersection takes that off again.
    return TFaceFraming().Frame(face, picture, Aspect).toAlignedRect() & QRect(QPoint(0, 0), picture);
}

TEST(PhotoCheck, EachFaultOfARealPortraitIsWarnedOfAndAWellFramedOneIsNot)
{
    using W = TPhotoWarning;
    const QImage astronaut = TestPhoto("astronaut.png");
    // Found once on the unchanged portrait. If no face is found, value(0) gives a null rectangle
    // instead of reading past the list.
    const QRect placed = Framed(Found(astronaut).value(0), astronaut.size());
    const struct
    {
        const char *name;
        QImage picture;
        std::function<QRect(const QRect &)> crop; // from the frame placed on the face
        QList<TPhotoWarning> expected;
    } cases[] = {
        {"placed on the face", astronaut, [](const QRect &r) { return r; }, {}},
        {"the whole portrait", astronaut, [&](const QRect &) { return astronaut.rect(); }, {W::FaceTooSmall}},
        {"moved an eighth across",
         astronaut,
         [](const QRect &r) { return r.translated(r.width() / 8, 0); },
         {W::FaceOffCentre}},
        {"moved down over the brow",
         astronaut,
         [](const QRect &r) {
             // For a frame 160 high this moves the top down by 64 and takes 40 off the bottom, so
             // the crop begins below the top of the face.
             return r.translated(0, r.height() * 2 / 5).adjusted(0, 0, 0, -r.height() / 4);
         },
         {W::FaceCut}},
        {"darkened",
         Mapped(astronaut, [](int c) { return c / 3; }),
         [](const QRect &r) { return r; },
         {W::TooDark}},
        {"brightened",
         Mapped(astronaut, [](int c) { return std::min(255, 140 + c); }),
         [](const QRect &r) { return r; },
         {W::TooBright, W::LowContrast}},
        {"in fog",
         Mapped(astronaut, [](int c) { return 100 + c / 6; }),
         [](const QRect &r) { return r; },
         {W::LowContrast}},
        {"blurred", Blurred(astronaut), [](const QRect &r) { return r; }, {W::Blurred}},
    };
    for (const auto &c : cases) {
        const QList<QRect> faces = Found(c.picture);
        // The crop starts from the frame of the unchanged portrait, while the faces come from the
        // changed picture. A shift in detection therefore cannot move the crop.
        const QRect crop = c.crop(placed);
        const QImage photo = c.picture.copy(crop);
        const QList<QRectF> inPhoto = FaceFraming::InPart(faces, crop, photo.size());
        // Measured on the face, or on the whole photo without one; used for the failure message,
        // to show how far a case is from its limit.
        const PhotoCheck::TGrey grey =
            PhotoCheck::Grey(photo, inPhoto.isEmpty() ? photo.rect() : inPhoto.first().toAlignedRect());
        EXPECT_EQ(PhotoCheck::Check(photo, inPhoto), c.expected)
            << c.name << ": " << faces.size() << " faces, grey " << grey.Mean << " spread " << grey.Spread
            << " sharpness " << grey.Sharpness;
    }

    // No face, or two: said so.
    const QImage coffee = TestPhoto("coffee.png");
    EXPECT_EQ(PhotoCheck::Check(coffee, {}).value(0), W::NoFace);
    QImage two = OnCanvas(astronaut, QSize(1024, 512), QPoint(0, 0));
    QPainter(&two).drawImage(QPoint(512, 0), astronaut);
    // Takes 96 pixels off either side of the 1024. The faces, near x = 176 and 688, stay whole and
    // lie near 80 and 592 in the crop.
    const QRect both(96, 0, 832, 512);
    EXPECT_TRUE(PhotoCheck::Check(two.copy(both), FaceFraming::InPart(Found(two), both, both.size()))
                    .contains(W::SeveralFaces));
    // Without a detector only the light is checked: a dark picture is still told.
    EXPECT_EQ(PhotoCheck::Check(Mapped(coffee, [](int c) { return c / 5; }), {}, false),
              QList<TPhotoWarning>({W::TooDark}));
}

} // namespace
