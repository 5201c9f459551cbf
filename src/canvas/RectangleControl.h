#pragma once

#include "card/FrameGeometry.h"

#include <QGraphicsRectItem>
#include <functional>

class TCanvasImage;

// An item that a frame carries along: it takes the frame's rectangle whenever the frame changes.
class TFrameCompanion
{
public:
    virtual ~TFrameCompanion() = default;
    virtual void FollowFrame(const QRectF &frame) = 0;
};

// The translucent frame of a card field, of the photo or of the camera's crop. The operator
// presses on the parent image; the owner offers the press to its frames through Activar, and the
// frame that takes it follows the image's mouse events until the release. The rules live in
// TFrameGeometry; this item shows its state and keeps its handle and companion in place.
class TRectangle : public QGraphicsRectItem
{
public:
    explicit TRectangle(QGraphicsItem *parent = nullptr);
    ~TRectangle() override;

    // The frame's rectangle in its parent's (and the image's) coordinates.
    QRectF Geometry() const { return FGeometry.Rect(); }
    void SetGeometry(const QRectF &rect) { FGeometry.SetRect(rect); }

    TFrameCompanion *Control() const { return FControl; }
    void SetControl(TFrameCompanion *control);
    // The size handle becomes a child of this frame, kept in its bottom-right corner.
    TRectangle *SizeRec() const { return FSizeRec; }
    void SetSizeRec(TRectangle *handle);
    TCanvasImage *PImg() const { return FPImg; }
    // A selected frame is outlined, so the operator sees what the keys and the arrange tools move.
    bool Selected() const { return FSelected; }
    void SetSelected(bool selected);

    bool despActive() const { return FGeometry.despActive(); }
    bool sizeActive() const { return FGeometry.sizeActive(); }
    bool informIfModifyed() const { return FGeometry.informIfModifyed(); }
    int precentatgeWvsH() const { return FGeometry.precentatgeWvsH(); }
    QPointF antPos() const { return FGeometry.antPos(); }

    // Offered a press at (X, Y) on pareImage; true when this frame took the operation.
    bool Activar(TCanvasImage *pareImage, float X, float Y, std::function<void()> procedure_modifyed,
                 bool t_informIfModifyed, int percentatge_W_vs_H);
    void MouseMove(float X, float Y) { FGeometry.MouseMove(X, Y); }
    void MouseUp() { FGeometry.MouseUp(); }

private:
    void GeometryChanged();
    void StateChanged();

    TFrameGeometry FGeometry;
    TFrameCompanion *FControl = nullptr;
    TRectangle *FSizeRec = nullptr;
    TCanvasImage *FPImg = nullptr;
    bool FSelected = false;
};
