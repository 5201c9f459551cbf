#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <functional>

class QGraphicsRectItem;
class QGraphicsScene;
struct TFaceFraming;
class TCanvasImage;
class TRectangle;

// A picture with the photo's crop frame over it: the operator moves the frame and pulls its
// corner to resize it, the frame keeps the photo's aspect and stays on the picture. The camera
// window and the framing of a photo file both use it, so they crop alike.
class TCropPicture
{
public:
    static constexpr double HandleSize = 15;

    // The image at origin in scene, size units large until a picture is fitted.
    TCropPicture(QGraphicsScene *scene, const QPointF &origin, const QSizeF &size, int aspect,
                 std::function<void()> frameChanged);

    TCanvasImage *Image() const { return FImage; }
    TRectangle *Frame() const { return FFrame; }
    // The image takes the aspect of a picture of source pixels, as large as fits box; a frame
    // left hanging beyond the picture is brought back onto it.
    void FitTo(const QSize &source, const QSizeF &box);
    // The largest frame of the photo's aspect, in the middle of the picture.
    void CentreFrame();
    // The pixels of a picture of source pixels that lie under the frame.
    QRect Crop(const QSize &source) const;
    // Boxes around the faces found in a picture of source pixels (none: no box).
    void ShowFaces(const QList<QRect> &faces, const QSize &source);
    QList<QRectF> FaceBoxes() const;
    // The frame around face (in a picture of source pixels) as framing places it. A frame that
    // would move by less than the detector's wobble stays, so it does not shake in the live view.
    void PlaceOnFace(const QRect &face, const QSize &source, const TFaceFraming &framing);

private:
    void MouseDown(Qt::MouseButton button, QPointF at);

    int FAspect;
    std::function<void()> FFrameChanged;
    TCanvasImage *FImage;
    TRectangle *FFrame;
    QList<QGraphicsRectItem *> FFaceBoxes;
};
