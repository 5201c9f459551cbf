/*
 * Checks how the camera dialog's settings are read from and written to the registry store:
 * defaults when nothing is stored, values under fixed key names, and fallbacks for unusable ones.
 * The tests work from both sides, writing through the settings and reading raw keys, or writing
 * raw keys and reading through the settings. Both objects share one store, so a raw write shows in
 * the next read.
 */
#include "camera/CameraSettings.h"

#include "base/APIRegistry.h"

#include <gtest/gtest.h>

namespace {

struct CameraSettings : ::testing::Test
{
    // Must stay above settings, which is built from it: members are initialised in the order they
    // are declared.
    TAPIRegistry reg{"PictoraCameraTest", true};
    TCameraSettings settings{reg};
    const QRectF defaults{49, 39, 88, 116};
    // The bounds a stored crop frame is checked against; the default frame ends at (137, 155) and
    // so fits.
    const QSizeF image{350, 207};
};

TEST_F(CameraSettings, NothingStoredGivesTheDefaults)
{
    EXPECT_EQ(settings.Device(), TCameraSettings::NoChoice);
    EXPECT_EQ(settings.Resolution(0), TCameraSettings::NoChoice);
    EXPECT_DOUBLE_EQ(settings.Brightness(), 0);
    EXPECT_DOUBLE_EQ(settings.Contrast(), 1.5);
    EXPECT_EQ(settings.CropFrame(defaults, image), defaults);
}

TEST_F(CameraSettings, StoredValuesComeBackUnderTheirNames)
{
    settings.StoreChoice(1, 2);
    settings.StoreBrightness(-0.3);
    settings.StoreContrast(0.7);
    settings.StoreCropFrame(QRectF(10.5, 20, 76, 100));
    EXPECT_EQ(reg.ReadInteger("nDevice"), 1);
    EXPECT_EQ(reg.ReadInteger("nResolution_1"), 2);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Brightness"), -0.3);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Contrast"), 0.7);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("RCapture.Position.X"), 10.5);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("RCapture.Height"), 100);
    EXPECT_EQ(settings.Device(), 1);
    EXPECT_EQ(settings.Resolution(1), 2);
    EXPECT_EQ(settings.Resolution(0), TCameraSettings::NoChoice);
    EXPECT_EQ(settings.CropFrame(defaults, image), QRectF(10.5, 20, 76, 100));
}

TEST_F(CameraSettings, ValuesOfAnotherTypeOrOutOfRangeFallBackEachOnItsOwn)
{
    // Types are not converted: the text "2" is no camera index, and neither the float 1.0 nor the
    // integer 1 is taken for the other type.
    reg.WriteString("nDevice", "2");
    reg.WriteFloat("nResolution_0", 1.0);
    reg.WriteInteger("Brightness", 1);
    // Too large a contrast is limited to 2.0 and does not return to the default 1.5, unlike the
    // crop frame's values below.
    reg.WriteFloat("Contrast", 9.0);
    reg.WriteFloat("RCapture.Position.X", -4); // off the image
    reg.WriteFloat("RCapture.Position.Y", 12); // fine
    reg.WriteString("RCapture.Width", "wide"); // of another type
    reg.WriteFloat("RCapture.Height", 500);    // taller than the image
    EXPECT_EQ(settings.Device(), TCameraSettings::NoChoice);
    EXPECT_EQ(settings.Resolution(0), TCameraSettings::NoChoice);
    EXPECT_DOUBLE_EQ(settings.Brightness(), 0);
    EXPECT_DOUBLE_EQ(settings.Contrast(), 2.0) << "kept within the bar's range";
    // Only the stored Y of 12 is usable; the other three values come from the default frame.
    EXPECT_EQ(settings.CropFrame(defaults, image), QRectF(49, 12, 88, 116));

    reg.WriteInteger("nDevice", -7);
    EXPECT_EQ(settings.Device(), TCameraSettings::NoChoice);
}

} // namespace

namespace {

TEST_F(CameraSettings, FaceFramingRatiosOutsideAHeadAndShouldersPhotoFallBackEachOnItsOwn)
{
    EXPECT_TRUE(settings.FaceFramingOn());
    EXPECT_DOUBLE_EQ(settings.FaceFraming().FaceHeight, 0.6);
    EXPECT_DOUBLE_EQ(settings.FaceFraming().EyeLine, 0.4);
    const struct
    {
        double faceHeight, eyeLine, expectedFace, expectedEyes;
    } cases[] = {
        {0.7, 0.35, 0.7, 0.35}, // taken as stored
        {0.1, 0.35, 0.6, 0.35}, // a crowd shot
        {1.2, 0.8, 0.6, 0.4},   // more than the photo, eyes at the chin
        {0.5, 0.1, 0.5, 0.4},   // the head cut off
    };
    // Both keys are overwritten on each pass, so no case inherits a value from the one before. In
    // the second case 0.1 gives way to 0.6 while the eye line of 0.35 is kept.
    for (const auto &c : cases) {
        reg.WriteFloat("face-height-share", c.faceHeight);
        reg.WriteFloat("eye-line-share", c.eyeLine);
        EXPECT_DOUBLE_EQ(settings.FaceFraming().FaceHeight, c.expectedFace) << c.faceHeight;
        EXPECT_DOUBLE_EQ(settings.FaceFraming().EyeLine, c.expectedEyes) << c.eyeLine;
    }
    reg.WriteBool("face-framing", false);
    EXPECT_FALSE(settings.FaceFramingOn());
    reg.WriteString("face-framing", "yes"); // of another type: the default
    EXPECT_TRUE(settings.FaceFramingOn());
}

} // namespace
