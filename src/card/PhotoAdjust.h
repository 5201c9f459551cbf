#pragma once

#include "base/SettingNames.h"

#include <QImage>

// The brightness and contrast adjustment of photos: the live picture, the preview, the card's
// photo and the photo that is stored all go through this one function, so what the operator sees
// is what the server gets. Per colour channel in 0..1: (c - 0.5) x contrast + 0.5 + brightness,
// clipped; alpha is kept.
namespace PhotoAdjust {

inline constexpr double DefaultBrightness = Setting::NumberDefault(Setting::CameraBrightness);
inline constexpr double DefaultContrast = Setting::NumberDefault(Setting::CameraContrast);
inline constexpr double MinBrightness = -1.0, MaxBrightness = 1.0;
inline constexpr double MinContrast = 0.0, MaxContrast = 2.0;

// The adjusted copy of image (ARGB32, or RGB32 when the image has no alpha); a null image stays null.
QImage AdjustBrightnessContrast(const QImage &image, double brightness, double contrast);

} // namespace PhotoAdjust
