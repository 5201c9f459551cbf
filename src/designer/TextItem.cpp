#include "designer/TextItem.h"

#include "card/CardRenderer.h"
#include "card/TextPaint.h"

#include <QPainter>

TText::TText(QGraphicsItem *parent) : QGraphicsItem(parent)
{
    // Presses belong to the image below, which offers them to the frames.
    setAcceptedMouseButtons(Qt::NoButton);
    // Laid out and drawn once for the screen: a drag only moves the picture (outputs draw the design).
    setCacheMode(DeviceCoordinateCache);
}

void TText::SetText(const QString &text)
{
    // The same text again (a field shown anew as its frame moves) keeps its layout and its picture.
    if (text == FText)
        return;
    FText = text;
    BoundsChanged();
}

void TText::SetSettings(const TTextSettings &settings)
{
    FSettings = settings;
    BoundsChanged();
}

void TText::SetWordWrap(bool wordWrap)
{
    FWordWrap = wordWrap;
    BoundsChanged();
}

void TText::SetSize(const QSizeF &size)
{
    // A frame that only moves leaves the text's layout alone.
    if (size == FSize)
        return;
    FSize = size;
    BoundsChanged();
}

void TText::SetSymbolKind(TSymbolKind kind)
{
    if (kind == SymbolKind())
        return;
    FSymbol.Set(kind, FSettings.Symbology, FText);
    BoundsChanged();
}

void TText::BoundsChanged()
{
    prepareGeometryChange();
    const QRectF rect(QPointF(0, 0), FSize);
    FSymbol.Set(SymbolKind(), FSettings.Symbology, FText);
    FBounds = SymbolKind() == TSymbolKind::None ? TextBounds(rect, FText, FSettings, FWordWrap) : rect;
    update();
    const QString problem = FSymbol.Problem(FSize);
    if (problem == FSymbolProblem)
        return;
    FSymbolProblem = problem;
    if (OnSymbolProblemChanged)
        OnSymbolProblemChanged();
}

void TText::FollowFrame(const QRectF &frame)
{
    setPos(frame.topLeft());
    SetSize(frame.size());
    if (OnFrameFollowed)
        OnFrameFollowed(frame);
}

QRectF TText::boundingRect() const
{
    return FBounds;
}

void TText::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    PaintField(*painter, QRectF(QPointF(0, 0), FSize), FText, FSettings, FSymbol, FWordWrap);
}
