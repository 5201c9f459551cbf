/*
 * Converts between the coordinates of the live picture and the camera's pixels, and reduces
 * pictures to the size of the view. The functions keep no state, and empty sizes are answered
 * early, before anything is divided by them.
 */
#include "camera/CropGeometry.h"

#include <cmath>

namespace CropGeometry {

int RoundHalfEven(double value)
{
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction < 0.5)
        return int(down);
    if (fraction > 0.5)
        return int(down) + 1;
    // Exactly half: the even one of the two neighbours wins. For 3.5, down is 3, which is odd, so
    // 4; for -0.5, down is -1, so 0.
    return std::fmod(down, 2.0) == 0 ? int(down) : int(down) + 1;
}

QRect CropInCameraPixels(const QRectF &frame, const QSizeF &displayed, const QSize &bitmap)
{
    if (displayed.isEmpty() || bitmap.isEmpty())
        return QRect();
    const double sx = bitmap.width() / displayed.width();
    const double sy = bitmap.height() / displayed.height();
    // Position and size are rounded separately and nothing is clipped here, so the result can
    // reach a pixel beyond the bitmap; the caller has to intersect it.
    return QRect(RoundHalfEven(frame.x() * sx), RoundHalfEven(frame.y() * sy),
                 RoundHalfEven(frame.width() * sx), RoundHalfEven(frame.height() * sy));
}

double LiveHeight(double width, const QSize &bitmap)
{
    return bitmap.isEmpty() ? 0.0 : width * bitmap.height() / bitmap.width();
}

namespace {

// Each pixel the mean of a 2 x 2 block: the last step down to the view, far cheaper than Qt's smooth
// scaling, which costs more than the adjustment of the frame.
QImage Halved(const QImage &picture)
{
    // The loop below reads each pixel as one 32-bit QRgb, so the format must be one of these two.
    // Premultiplied alpha keeps transparent pixels from tinting the mean.
    const QImage source = picture.convertToFormat(
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage half(source.width() / 2, source.height() / 2, source.format());
    // Two channels at a time, each in 16 bits: four of them sum to at most 1020.
    constexpr quint32 Lanes = 0x00ff00ff, Half = 0x00020002;
    const auto mean = [](QRgb a, QRgb b, QRgb c, QRgb d) {
        // Half adds 2 to each lane so that the division by 4 rounds: 1, 2, 2, 2 sum to 7, and (7 +
        // 2) >> 2 gives 2. The mask then drops the bits that the shift moves down from the upper
        // lane.
        const quint32 even = (a & Lanes) + (b & Lanes) + (c & Lanes) + (d & Lanes) + Half;
        const quint32 odd =
            ((a >> 8) & Lanes) + ((b >> 8) & Lanes) + ((c >> 8) & Lanes) + ((d >> 8) & Lanes) + Half;
        return ((even >> 2) & Lanes) | (((odd >> 2) & Lanes) << 8);
    };
    for (int y = 0; y < half.height(); ++y) {
        const auto *top = reinterpret_cast<const QRgb *>(source.constScanLine(2 * y));
        const auto *bottom = reinterpret_cast<const QRgb *>(source.constScanLine(2 * y + 1));
        auto *line = reinterpret_cast<QRgb *>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            line[x] = mean(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
        }
    }
    return half;
}

} // namespace

QImage ScaledForView(const QImage &picture, const QSize &shown)
{
    if (shown.isEmpty() || (picture.width() <= shown.width() && picture.height() <= shown.height()))
        return picture;
    // For a 400 x 225 view, a 1280 x 720 picture is thinned to 800 x 450 and then averaged to 400
    // x 225.
    if (picture.width() >= 2 * shown.width() && picture.height() >= 2 * shown.height())
        return Halved(picture.scaled(shown * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace CropGeometry
