#include "designer/TextItem.h"

#include "designer/TextPaint.h"

#include <QPainter>

TText::TText(QGraphicsItem *parent) : QGraphicsItem(parent)
{
    // Presses belong to the image below, which offers them to the frames.
    setAcceptedMouseButtons(Qt::NoButton);
}

void TText::SetText(const QString &text)
{
    FText = text;
    update();
}

void TText::SetSettings(const TTextSettings &settings)
{
    FSettings = settings;
    update();
}

void TText::SetWordWrap(bool wordWrap)
{
    FWordWrap = wordWrap;
    update();
}

void TText::SetSize(const QSizeF &size)
{
    prepareGeometryChange();
    FSize = size;
}

void TText::FollowFrame(const QRectF &frame)
{
    setPos(frame.topLeft());
    SetSize(frame.size());
}

QRectF TText::boundingRect() const
{
    return QRectF(QPointF(0, 0), FSize);
}

void TText::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    PaintText(*painter, boundingRect(), FText, FSettings, FWordWrap);
}
