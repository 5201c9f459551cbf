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
    return std::fmod(down, 2.0) == 0 ? int(down) : int(down) + 1;
}

QRect CropInCameraPixels(const QRectF &frame, const QSizeF &displayed, const QSize &bitmap)
{
    if (displayed.isEmpty() || bitmap.isEmpty())
        return QRect();
    const double sx = bitmap.width() / displayed.width();
    const double sy = bitmap.height() / displayed.height();
    return QRect(RoundHalfEven(frame.x() * sx), RoundHalfEven(frame.y() * sy),
                 RoundHalfEven(frame.width() * sx), RoundHalfEven(frame.height() * sy));
}

double LiveHeight(double width, const QSize &bitmap)
{
    return bitmap.isEmpty() ? 0.0 : width * bitmap.height() / bitmap.width();
}

QImage ScaledForView(const QImage &picture, const QSize &shown)
{
    if (shown.isEmpty() || (picture.width() <= shown.width() && picture.height() <= shown.height()))
        return picture;
    const QImage thinned = picture.width() > 2 * shown.width() && picture.height() > 2 * shown.height()
                               ? picture.scaled(shown * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                               : picture;
    return thinned.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace CropGeometry
