#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace CropGeometry {

// Nearest integer, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
int RoundHalfEven(double value);

// The camera pixels under the crop frame: frame is in the coordinates of the live picture shown
// at displayed size; the camera's bitmap is bitmap. Every coordinate rounds halves to even.
QRect CropInCameraPixels(const QRectF &frame, const QSizeF &displayed, const QSize &bitmap);

// The live picture keeps the camera's aspect at the width the layout gives it.
double LiveHeight(double width, const QSize &bitmap);

// The picture at the view's size: a picture of twice the view or more is thinned out to twice the
// view, which is quick, then each 2 x 2 block averaged, so the view costs about the same whatever the
// camera's resolution; a smaller one is smoothed down.
QImage ScaledForView(const QImage &picture, const QSize &shown);

} // namespace CropGeometry
