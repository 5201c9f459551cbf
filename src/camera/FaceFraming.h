#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>

// Where a head-and-shoulders photo lies around a face: the face centred across, its height a
// share of the photo's, the eyes at a share of the photo's height from its top (the ratios are
// settings).
struct TFaceFraming
{
    double FaceHeight = 0.6;
    double EyeLine = 0.4;

    // The frame of aspect (width / height) around face within a picture of size: as large as the
    // ratios ask, smaller when the picture is not that large, and moved onto the picture.
    QRectF Frame(const QRectF &face, const QSizeF &picture, double aspect) const;
};

namespace FaceFraming {

// The eyes of a frontal face lie this far down the box the cascade finds around it: the box runs
// from the brow to below the mouth (on the astronaut portrait, the eyes at 0.43 of it).
inline constexpr double EyesInFaceBox = 0.42;

// Faces found in a picture, in the coordinates of the part crop of it shown at shown size.
QList<QRectF> InPart(const QList<QRect> &faces, const QRect &crop, const QSizeF &shown);

} // namespace FaceFraming
