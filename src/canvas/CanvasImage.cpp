#include "canvas/CanvasImage.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

// Moves reach the image while a button is held (the press makes it the grabber): all that frames need.
TCanvasImage::TCanvasImage(QGraphicsItem *parent) : QGraphicsItem(parent) {}

void TCanvasImage::SetSize(const QSizeF &size)
{
    prepareGeometryChange();
    FSize = size;
}

void TCanvasImage::SetPicture(const QPixmap &picture)
{
    FPicture = picture;
    update();
}

QRectF TCanvasImage::boundingRect() const
{
    return QRectF(QPointF(0, 0), FSize);
}

void TCanvasImage::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The picture is stretched over the image's extent, whatever its own resolution.
    if (!FPicture.isNull())
        painter->drawPixmap(boundingRect(), FPicture, QRectF(FPicture.rect()));
}

void TCanvasImage::Call(const TMouseHandler &slot, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                        QPointF pos)
{
    // A handler may clear or replace its own slot (a frame ending its operation): call a copy.
    if (const TMouseHandler handler = slot)
        handler(button, shift, pos);
}

void TCanvasImage::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Taking the press makes the image the grabber of the moves and the release that follow.
    event->accept();
    Call(OnMouseDown, event->button(), event->modifiers(), event->pos());
}

void TCanvasImage::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    Call(OnMouseMove, Qt::NoButton, event->modifiers(), event->pos());
}

void TCanvasImage::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    Call(OnMouseUp, event->button(), event->modifiers(), event->pos());
}
