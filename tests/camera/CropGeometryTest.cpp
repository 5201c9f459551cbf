#include "camera/CropGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(CropGeometry, HalvesRoundToTheEvenNeighbour)
{
    const std::pair<double, int> cases[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},  {3.5, 4}, {-0.5, 0},
                                            {-1.5, -2}, {2.49, 2}, {2.51, 3}, {7, 7},   {-2.7, -3}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(CropGeometry::RoundHalfEven(value), expected) << value;
}

TEST(CropGeometry, TheFrameIsMeasuredInCameraPixels)
{
    // 1280 x 720 shown 350 wide: 196.875 high, 3.657142... camera pixels per unit both ways.
    const QSizeF shown(350, CropGeometry::LiveHeight(350, QSize(1280, 720)));
    EXPECT_DOUBLE_EQ(shown.height(), 196.875);
    EXPECT_EQ(CropGeometry::CropInCameraPixels(QRectF(49, 39, 88, 116), shown, QSize(1280, 720)),
              QRect(179, 143, 322, 424));
    // Exact halves: 640 x 480 shown 320 x 240 doubles every value; 0.25 x 2 = 0.5 -> 0, 1.25 x 2 = 2.5 -> 2.
    EXPECT_EQ(
        CropGeometry::CropInCameraPixels(QRectF(0.25, 1.25, 10.75, 20.25), QSizeF(320, 240), QSize(640, 480)),
        QRect(0, 2, 22, 40));
    EXPECT_TRUE(CropGeometry::CropInCameraPixels(QRectF(0, 0, 10, 10), QSizeF(), QSize(640, 480)).isNull());
}

} // namespace

// The live view is the picture brought down to the view: fine detail averages out instead of
// flickering between its colours, and any camera size ends at the view's size.
TEST(CropGeometry, TheLiveViewAveragesThePicturesDetail)
{
    struct Case
    {
        QSize camera;
        QSize shown;
    };
    for (const Case &c : {Case{{700, 394}, {350, 197}}, Case{{1280, 720}, {350, 197}},
                          Case{{7680, 4320}, {350, 197}}, Case{{500, 300}, {350, 197}}}) {
        // One-pixel stripes, black and white.
        QImage stripes(c.camera, QImage::Format_RGB32);
        for (int x = 0; x < stripes.width(); ++x)
            for (int y = 0; y < stripes.height(); ++y)
                stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QImage view = CropGeometry::ScaledForView(stripes, c.shown);
        ASSERT_EQ(view.size(), c.shown) << c.camera.width();
        if (c.camera == QSize(700, 394)) {
            for (int x : {0, 1, 174, 349})
                EXPECT_EQ(view.pixel(x, 100), qRgb(128, 128, 128)) << "at " << x;
        }
    }
    const QImage small(QSize(300, 150), QImage::Format_ARGB32);
    EXPECT_EQ(CropGeometry::ScaledForView(small, QSize(350, 197)).size(), small.size())
        << "a picture smaller than the view is shown as it is";
}
