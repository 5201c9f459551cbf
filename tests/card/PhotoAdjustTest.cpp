#include "card/PhotoAdjust.h"

#include <gtest/gtest.h>

namespace {

struct TAdjustCase
{
    double brightness, contrast;
    QRgb in, out;
};

// (c / 255 - 0.5) x contrast + 0.5 + brightness, clipped, back to 0..255 by rounding.
TEST(PhotoAdjust, EachChannelFollowsTheCurveAndClips)
{
    const TAdjustCase cases[] = {
        {0, 1, qRgb(10, 128, 250), qRgb(10, 128, 250)},    // no change
        {0, 1.5, qRgb(0, 128, 255), qRgb(0, 128, 255)},    // -63.75 and 318.75 clipped; 128.25
        {0, 1.5, qRgb(64, 100, 200), qRgb(32, 86, 236)},   // 64 -> 32.25, 100 -> 86.25, 200 -> 236.25
        {0.2, 1, qRgb(0, 100, 240), qRgb(51, 151, 255)},   // + 51
        {-0.5, 2, qRgb(128, 200, 255), qRgb(1, 145, 255)}, // 128 -> 1, 200 -> 145
        {0, 0, qRgb(0, 77, 255), qRgb(128, 128, 128)},     // no contrast: all mid grey
    };
    for (const auto &c : cases) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, c.in);
        const QImage out = PhotoAdjust::AdjustBrightnessContrast(image, c.brightness, c.contrast);
        const QRgb pixel = out.pixel(0, 0);
        EXPECT_EQ(qRed(pixel), qRed(c.out)) << c.brightness << " " << c.contrast;
        EXPECT_EQ(qGreen(pixel), qGreen(c.out)) << c.brightness << " " << c.contrast;
        EXPECT_EQ(qBlue(pixel), qBlue(c.out)) << c.brightness << " " << c.contrast;
    }
}

TEST(PhotoAdjust, KeepsSizeAndAlphaAndLeavesTheInputAlone)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(100, 100, 100, 60));
    const QImage out = PhotoAdjust::AdjustBrightnessContrast(image, 0.1, 1.5);
    EXPECT_EQ(out.size(), QSize(3, 2));
    EXPECT_EQ(qAlpha(out.pixel(2, 1)), 60);
    EXPECT_EQ(qRed(out.pixel(2, 1)), 112); // ((100/255 - 0.5) x 1.5 + 0.6) x 255 = 111.75
    EXPECT_EQ(image.pixel(2, 1), qRgba(100, 100, 100, 60));
    EXPECT_TRUE(PhotoAdjust::AdjustBrightnessContrast(QImage(), 0, 1.5).isNull());
}

} // namespace
