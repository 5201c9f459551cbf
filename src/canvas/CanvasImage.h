#pragma once

#include <QGraphicsItem>
#include <QPixmap>
#include <QPointF>
#include <functional>

// The picture a card's frames are moved over. Its mouse handlers are plain slots that a frame
// replaces while it moves or resizes and clears afterwards; a slot without a handler is skipped.
class TCanvasImage : public QGraphicsItem
{
public:
    using TMouseHandler =
        std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF pos)>;

    explicit TCanvasImage(QGraphicsItem *parent = nullptr);

    // The image's extent in its parent's units (the card's size, whatever the picture's resolution).
    QSizeF Size() const { return FSize; }
    void SetSize(const QSizeF &size);
    const QPixmap &Picture() const { return FPicture; }
    void SetPicture(const QPixmap &picture);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    TMouseHandler OnMouseDown;
    TMouseHandler OnMouseMove;
    TMouseHandler OnMouseUp;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    static void Call(const TMouseHandler &slot, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                     QPointF pos);

    QSizeF FSize;
    QPixmap FPicture;
};
