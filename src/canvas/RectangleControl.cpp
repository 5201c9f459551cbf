/*
 * Shows a TFrameGeometry as a graphics item and connects it to the mouse of the image it lies on.
 * Changes come back from FGeometry through two callbacks: one places the item, its handle and its
 * companion, the other sets the opacity and hooks or unhooks the image's mouse handlers. An
 * operation starts in Activar and is fed by those handlers for as long as FGeometry is active.
 */
#include "canvas/RectangleControl.h"

#include "canvas/CanvasImage.h"

#include <QBrush>
#include <QCursor>
#include <QPen>

namespace {
const QColor Colour(0x1e, 0x6f, 0xd9);
}

TRectangle::TRectangle(QGraphicsItem *parent) : QGraphicsRectItem(parent)
{
    // Presses go through to the image below, which hands them to the frames.
    setAcceptedMouseButtons(Qt::NoButton);
    setBrush(Colour);
    SetSelected(false);
    setCacheMode(DeviceCoordinateCache);
    FGeometry.OnGeometryChanged = [this] { GeometryChanged(); };
    FGeometry.OnStateChanged = [this] { StateChanged(); };
}

TRectangle::~TRectangle()
{
    // A frame freed in the middle of an operation leaves the image with no handler pointing at it.
    if (FPImg && FGeometry.Active()) {
        FPImg->OnMouseMove = nullptr;
        FPImg->OnMouseUp = nullptr;
    }
}

void TRectangle::SetSelected(bool selected)
{
    // Kept because StateChanged reads it: a selected frame holds its full opacity when an
    // operation ends.
    FSelected = selected;
    // A cosmetic pen keeps its width whatever the zoom; a selected frame is as clear as a moving one.
    QPen pen(selected ? QColor(0xff, 0x8c, 0x00) : Colour.darker(), selected ? 2 : 0);
    pen.setCosmetic(true);
    setPen(pen);
    setOpacity(selected ? TFrameGeometry::OpacityActive : FGeometry.Opacity());
}

void TRectangle::SetControl(TFrameCompanion *control)
{
    FControl = control;
    // The companion takes the frame at once instead of waiting for the next change.
    GeometryChanged();
}

void TRectangle::SetSizeRec(TRectangle *handle)
{
    FSizeRec = handle;
    if (FSizeRec) {
        FSizeRec->setParentItem(this);
        FGeometry.SetHandleSize(FSizeRec->Geometry().size());
    } else {
        FGeometry.SetHandleSize(QSizeF());
    }
}

bool TRectangle::Activar(TCanvasImage *pareImage, float X, float Y, std::function<void()> procedure_modifyed,
                         bool t_informIfModifyed, int percentatge_W_vs_H)
{
    if (FGeometry.Active() || !pareImage)
        return false;
    // Set before the geometry is activated, because StateChanged hooks the handlers onto FPImg and
    // does nothing while it is null.
    FPImg = pareImage;
    return FGeometry.Activar(pareImage->Size(), X, Y, std::move(procedure_modifyed), t_informIfModifyed,
                             percentatge_W_vs_H);
}

void TRectangle::GeometryChanged()
{
    const QRectF frame = FGeometry.Rect();
    // The position carries the corner and the rectangle starts at zero, so the handle, a child
    // item, is placed relative to the frame. A frame at (30, 40) sized 100 x 50 gets position (30,
    // 40) and rectangle (0, 0, 100, 50).
    setPos(frame.topLeft());
    setRect(QRectF(QPointF(0, 0), frame.size()));
    if (FSizeRec)
        FSizeRec->SetGeometry(QRectF(FGeometry.HandlePos(), FSizeRec->Geometry().size()));
    if (FControl)
        FControl->FollowFrame(frame);
}

void TRectangle::StateChanged()
{
    setOpacity(FSelected ? TFrameGeometry::OpacityActive : FGeometry.Opacity());
    if (!FPImg)
        return;
    if (FGeometry.Active()) {
        FPImg->setCursor(Qt::PointingHandCursor);
        FPImg->OnMouseMove = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPointF pos) {
            MouseMove(float(pos.x()), float(pos.y()));
        };
        FPImg->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPointF) { MouseUp(); };
    } else {
        FPImg->unsetCursor();
        FPImg->OnMouseMove = nullptr;
        FPImg->OnMouseUp = nullptr;
    }
}
