/*
 * Computes where the photo's frame belongs around a face, and maps faces into a cropped part of
 * the picture. Both are pure calculations without shared state.
 */
#include "camera/FaceFraming.h"

#include <algorithm>

QRectF TFaceFraming::Frame(const QRectF &face, const QSizeF &picture, double aspect) const
{
    if (face.isEmpty() || picture.isEmpty() || aspect <= 0 || FaceHeight <= 0)
        return QRectF();
    // A face 120 high with FaceHeight 0.6 gives a frame 200 high, and 150 wide at an aspect of
    // 0.75.
    QSizeF size(face.height() / FaceHeight * aspect, face.height() / FaceHeight);
    if (size.width() > picture.width() || size.height() > picture.height())
        size = size.scaled(picture, Qt::KeepAspectRatio);
    const double eyes = face.top() + face.height() * FaceFraming::EyesInFaceBox;
    QRectF frame(QPointF(face.center().x() - size.width() / 2, eyes - size.height() * EyeLine), size);
    // The shrinking above keeps the upper bounds from falling below 0, which std::clamp requires.
    frame.moveLeft(std::clamp(frame.left(), 0.0, picture.width() - size.width()));
    frame.moveTop(std::clamp(frame.top(), 0.0, picture.height() - size.height()));
    return frame;
}

namespace FaceFraming {

QList<QRectF> InPart(const QList<QRect> &faces, const QRect &crop, const QSizeF &shown)
{
    QList<QRectF> part;
    if (crop.isEmpty())
        return part;
    const double sx = shown.width() / crop.width(), sy = shown.height() / crop.height();
    // Faces outside the crop are kept, with coordinates below 0 or beyond shown, so the result
    // matches faces index by index.
    for (const QRect &face : faces)
        part.append(QRectF((face.x() - crop.x()) * sx, (face.y() - crop.y()) * sy, face.width() * sx,
                           face.height() * sy));
    return part;
}

} // namespace FaceFraming
