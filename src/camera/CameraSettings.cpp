/*
 * Keeps the camera dialog's choices in the registry store and guards against bad values when they
 * are read back. Values are written as given; the checks sit in the readers, so a missing,
 * mistyped or out-of-range entry ends in a usable value instead of an exception. ReadChoice and
 * ReadFloat do the shared part, and the public readers add their own ranges.
 */
#include "camera/CameraSettings.h"

#include "base/APIRegistry.h"
#include "base/SettingNames.h"
#include "card/PhotoAdjust.h"

#include <cmath>
#include <exception>

namespace {

// The device number is part of the name, so each camera keeps its own resolution.
QString ResolutionName(int device)
{
    return QString::fromLatin1(Setting::CameraResolutionPrefix.Name) + QString::number(device);
}

// The part is an index into the suffixes: 0 is x, 1 is y, 2 is width and 3 is height. CropFrame
// and StoreCropFrame must agree on this order.
QString CropName(int part)
{
    return QString::fromLatin1(Setting::CropFramePrefix.Name) +
           QString::fromLatin1(Setting::CropFrameSuffixes[part]);
}

} // namespace

int TCameraSettings::ReadChoice(const QString &name) const
{
    try {
        const qint32 value = FRegistry.ReadInteger(name);
        // Negative numbers count as nothing remembered, so callers have one value to test for.
        return value >= 0 ? value : NoChoice;
    } catch (const std::exception &) {
        return NoChoice; // missing or of another type: nothing remembered
    }
}

double TCameraSettings::ReadFloat(const QString &name, double fallback) const
{
    try {
        const double value = FRegistry.ReadFloat(name);
        // NaN must be stopped here, because std::clamp and range comparisons would not replace it
        // reliably.
        return std::isfinite(value) ? value : fallback;
    } catch (const std::exception &) {
        return fallback;
    }
}

int TCameraSettings::Device() const
{
    return ReadChoice(Setting::CameraDevice.Name);
}

int TCameraSettings::Resolution(int device) const
{
    return device < 0 ? NoChoice : ReadChoice(ResolutionName(device));
}

void TCameraSettings::StoreChoice(int device, int resolution)
{
    // The resolution goes under the same device number that is stored as the choice, so reading
    // Device and then Resolution of it restores the pair.
    FRegistry.WriteInteger(Setting::CameraDevice.Name, device);
    FRegistry.WriteInteger(ResolutionName(device), resolution);
}

double TCameraSettings::Brightness() const
{
    // A finite value outside the range moves to the nearer limit; the default serves only when
    // nothing usable was read.
    return std::clamp(ReadFloat(Setting::CameraBrightness.Name, PhotoAdjust::DefaultBrightness),
                      PhotoAdjust::MinBrightness, PhotoAdjust::MaxBrightness);
}

void TCameraSettings::StoreBrightness(double value)
{
    FRegistry.WriteFloat(Setting::CameraBrightness.Name, value);
}

double TCameraSettings::Contrast() const
{
    return std::clamp(ReadFloat(Setting::CameraContrast.Name, PhotoAdjust::DefaultContrast),
                      PhotoAdjust::MinContrast, PhotoAdjust::MaxContrast);
}

void TCameraSettings::StoreContrast(double value)
{
    FRegistry.WriteFloat(Setting::CameraContrast.Name, value);
}

QRectF TCameraSettings::CropFrame(const QRectF &defaults, const QSizeF &imageSize) const
{
    // A size must be positive and fit the image; a position must keep the frame on the image.
    const double width = ReadFloat(CropName(2), defaults.width());
    const double height = ReadFloat(CropName(3), defaults.height());
    // Width and height are judged separately, so one bad entry does not discard the other. This
    // must come before the position, which is tested against the size accepted here.
    QRectF frame(0, 0, width > 0 && width <= imageSize.width() ? width : defaults.width(),
                 height > 0 && height <= imageSize.height() ? height : defaults.height());
    const double x = ReadFloat(CropName(0), defaults.x());
    const double y = ReadFloat(CropName(1), defaults.y());
    // On an image 400 wide with defaults x = 50 and width 300, a stored width of 500 becomes 300;
    // a stored x of 150 would then end at 450, so x becomes 50. moveLeft and moveTop shift the
    // frame without resizing it.
    frame.moveLeft(x >= 0 && x + frame.width() <= imageSize.width() ? x : defaults.x());
    frame.moveTop(y >= 0 && y + frame.height() <= imageSize.height() ? y : defaults.y());
    return frame;
}

bool TCameraSettings::FaceFramingOn() const
{
    try {
        return FRegistry.ReadBool(Setting::FaceFramingOn.Name);
    } catch (const std::exception &) {
        return Setting::NumberDefault(Setting::FaceFramingOn) != 0;
    }
}

TFaceFraming TCameraSettings::FaceFraming() const
{
    // Unlike brightness and contrast, a share outside its limits is not clamped but replaced by
    // its default: a stored face height of 0.99 gives the default, not 0.95.
    const auto share = [this](const TSettingKey &key, double low, double high) {
        const double value = ReadFloat(key.Name, Setting::NumberDefault(key));
        return value >= low && value <= high ? value : Setting::NumberDefault(key);
    };
    // A face under a fifth of the photo is a crowd shot, over 0.95 leaves no forehead; eyes above
    // a fifth or below two thirds of the height cut the head or leave no shoulders.
    return {share(Setting::FaceHeightShare, 0.2, 0.95), share(Setting::EyeLineShare, 0.2, 0.67)};
}

void TCameraSettings::StoreCropFrame(const QRectF &frame)
{
    FRegistry.WriteFloat(CropName(0), frame.x());
    FRegistry.WriteFloat(CropName(1), frame.y());
    FRegistry.WriteFloat(CropName(2), frame.width());
    FRegistry.WriteFloat(CropName(3), frame.height());
}
