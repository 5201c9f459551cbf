/*
 * Shows a picture with a crop frame and turns that frame into pixels of the source. Frame and face
 * boxes live in the coordinates of the shown image, while callers speak in source pixels, so each
 * crossing scales by the ratio of the two sizes. FitTo sets the shown size that the other
 * calculations read, so it comes before them whenever the picture's aspect changes. The
 * frameChanged callback is run from the mouse handling; the methods that place the frame do not
 * call it themselves.
 */
#include "camera/CropPicture.h"

#include "camera/CropGeometry.h"
#include "camera/FaceFraming.h"
#include "canvas/CanvasImage.h"
#include "canvas/RectangleControl.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>
#include <cmath>

TCropPicture::TCropPicture(QGraphicsScene *scene, const QPointF &origin, const QSizeF &size, int aspect,
                           std::function<void()> frameChanged)
    : FAspect(aspect), FFrameChanged(std::move(frameChanged)), FImage(new TCanvasImage)
{
    // The scene takes ownership of the image with addItem, so this class holds plain pointers that
    // must not be used once the scene is gone.
    FImage->setPos(origin);
    FImage->SetSize(size);
    scene->addItem(FImage);
    FImage->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPointF at) {
        MouseDown(button, at);
    };
    FFrame = new TRectangle(FImage);
    auto *handle = new TRectangle;
    handle->SetGeometry(QRectF(0, 0, HandleSize, HandleSize));
    FFrame->SetSizeRec(handle);
}

void TCropPicture::MouseDown(Qt::MouseButton button, QPointF at)
{
    if (button != Qt::LeftButton)
        return;
    // FAspect is the frame's width per 100 of height. The callback is tested when it runs, so an
    // empty frameChanged is allowed.
    FFrame->Activar(
        FImage, float(at.x()), float(at.y()),
        [this] {
            if (FFrameChanged)
                FFrameChanged();
        },
        true, FAspect);
}

void TCropPicture::FitTo(const QSize &source, const QSizeF &box)
{
    if (source.isEmpty())
        return;
    FImage->SetSize(QSizeF(source).scaled(box, Qt::KeepAspectRatio));
    // A picture of another aspect can leave the frame hanging beyond it: it would crop nothing there.
    QRectF frame = FFrame->Geometry();
    const QSizeF size = FImage->Size();
    // A frame the operator is moving or resizing at this moment is left alone, as is one that
    // already lies on the picture.
    if (FFrame->despActive() || FFrame->sizeActive() || QRectF(QPointF(0, 0), size).contains(frame))
        return;
    // Shrinking comes first: once the frame is no larger than the picture, pulling in the right
    // and bottom edges and then the left and top ones cannot push it out on the opposite side.
    if (frame.width() > size.width() || frame.height() > size.height())
        frame.setSize(frame.size().scaled(size, Qt::KeepAspectRatio));
    frame.moveRight(std::min(frame.right(), size.width()));
    frame.moveBottom(std::min(frame.bottom(), size.height()));
    frame.moveLeft(std::max(frame.left(), 0.0));
    frame.moveTop(std::max(frame.top(), 0.0));
    FFrame->SetGeometry(frame);
}

void TCropPicture::CentreFrame()
{
    const QSizeF size = FImage->Size();
    // With an aspect of 75 on a 320 x 240 image, 75 x 100 grows to 180 x 240 and is placed 70 from
    // the left.
    const QSizeF frame = QSizeF(FAspect, 100).scaled(size, Qt::KeepAspectRatio);
    FFrame->SetGeometry(
        QRectF(QPointF((size.width() - frame.width()) / 2, (size.height() - frame.height()) / 2), frame));
}

QRect TCropPicture::Crop(const QSize &source) const
{
    // Rounding can carry the rectangle a pixel past the edge; the intersection keeps it within the
    // source.
    return CropGeometry::CropInCameraPixels(FFrame->Geometry(), FImage->Size(), source) &
           QRect(QPoint(0, 0), source);
}

namespace {

// The faces of a picture of source pixels in the coordinates of the image showing it at size.
QRectF Shown(const QRect &face, const QSize &source, const QSizeF &size)
{
    const double sx = size.width() / source.width(), sy = size.height() / source.height();
    return QRectF(face.x() * sx, face.y() * sy, face.width() * sx, face.height() * sy);
}

// Successive detections of a face that holds still differ by a few per cent of its size.
constexpr double Wobble = 0.04;

} // namespace

void TCropPicture::ShowFaces(const QList<QRect> &faces, const QSize &source)
{
    // Boxes are added when there are more faces than before and are never removed; the surplus
    // ones are hidden and reused later.
    while (FFaceBoxes.size() < faces.size()) {
        auto *box = new QGraphicsRectItem(FImage);
        box->setPen(QPen(QColor(60, 220, 90), 1.5));
        // Without this the box would take the mouse press, and the frame could not be dragged from
        // a point on a face.
        box->setAcceptedMouseButtons(Qt::NoButton);
        FFaceBoxes.append(box);
    }
    for (int i = 0; i < FFaceBoxes.size(); ++i) {
        FFaceBoxes[i]->setVisible(i < faces.size() && !source.isEmpty());
        if (i < faces.size() && !source.isEmpty())
            FFaceBoxes[i]->setRect(Shown(faces[i], source, FImage->Size()));
    }
}

QList<QRectF> TCropPicture::FaceBoxes() const
{
    QList<QRectF> boxes;
    for (const QGraphicsRectItem *box : FFaceBoxes)
        if (box->isVisible())
            boxes.append(box->rect());
    return boxes;
}

void TCropPicture::PlaceOnFace(const QRect &face, const QSize &source, const TFaceFraming &framing)
{
    // An empty source would make Shown divide by zero, and the operator's own drag takes
    // precedence over automatic placing.
    if (source.isEmpty() || FFrame->despActive() || FFrame->sizeActive())
        return;
    const QRectF placed = framing.Frame(Shown(face, source, FImage->Size()), FImage->Size(), FAspect / 100.0);
    const QRectF now = FFrame->Geometry();
    const double still = Wobble * now.height();
    // The frame stays only if both centre and height barely change: for a frame 200 high, each by
    // less than 8. An empty placement also leaves it where it is.
    if (placed.isEmpty() || (std::abs(placed.center().x() - now.center().x()) < still &&
                             std::abs(placed.center().y() - now.center().y()) < still &&
                             std::abs(placed.height() - now.height()) < still))
        return;
    FFrame->SetGeometry(placed);
}
