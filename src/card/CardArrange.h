#pragma once

#include "card/CardDesign.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Arranging a selection of frames on the card, in card design units whatever the zoom: aligning,
// spacing, centring, nudging, and the snapping that a drag uses. Every rule works on rectangles
// and answers new ones, so a screen or a document applies them as one change.
namespace CardArrange {

enum class TAlign
{
    Left,
    Right,
    Top,
    Bottom,
    CentreX, // the centres on one vertical line
    CentreY  // the centres on one horizontal line
};

// The keyboard's steps, in card units.
inline constexpr qreal NudgeStep = 1;
inline constexpr qreal NudgeStepLarge = 10;

QRectF Bounds(const QList<QRectF> &rects);
QList<QRectF> Moved(const QList<QRectF> &rects, const QPointF &offset);
// The offset cut so that a group with these bounds stays on the card, each axis on its own.
QPointF BoundedOffset(const QRectF &bounds, const QPointF &offset, const QSizeF &card);
// The rectangles lined up on an edge or a centre line of their bounds; a single one lines up on
// the card's.
QList<QRectF> Aligned(const QList<QRectF> &rects, TAlign how, const QSizeF &card);
// The same space between neighbours along the direction, the outermost two staying; fewer than
// three are left as they are. The order of the answer is the order given.
QList<QRectF> Distributed(const QList<QRectF> &rects, Qt::Orientation direction);
// The group moved as one so that its bounds are centred on the card.
QList<QRectF> CentredOnCard(const QList<QRectF> &rects, const QSizeF &card);
// The group moved by a step and kept on the card.
QList<QRectF> Nudged(const QList<QRectF> &rects, const QPointF &step, const QSizeF &card);

// Where copied fields go on a side: offset from where they were, so the copy is seen, and kept on
// the card. A side holds one field of each kind: a kind it has already is refused (into refused).
inline constexpr qreal PasteOffset = 10;
QList<TCardFieldSettings> Pasted(const QList<TCardFieldSettings> &side,
                                 const QList<TCardFieldSettings> &copied, const QSizeF &card,
                                 QStringList &refused);

// What snapping changed: the correction to add and the guide lines to show, across the card.
struct TSnap
{
    QPointF correction;
    QList<QLineF> guides;
};

// The lines a moving frame snaps to: the card's edges and centre lines and the edges and centres
// of the frames that do not move, within a tolerance.
class TSnapper
{
public:
    TSnapper(const QList<QRectF> &others, const QSizeF &card, qreal tolerance);

    // A moving rectangle: its edges and its centre each snap, the nearest line on each axis wins.
    TSnap SnapRect(const QRectF &moving) const;
    // A corner being resized: only that point snaps.
    TSnap SnapPoint(const QPointF &corner) const;

private:
    TSnap Snap(const QList<qreal> &xs, const QList<qreal> &ys) const;

    QList<qreal> FXs, FYs;
    QSizeF FCard;
    qreal FTolerance;
};

// The rules of dragging a selection: every frame moves by the same offset, or grows by the same
// amount as the frame whose handle was pressed, snapped and kept on the card.
class TSelectionDrag
{
public:
    enum class TMode
    {
        Move,
        Resize
    };

    // start: the selected frames when pressed; lead: the one pressed; minimum: the smallest frame.
    TSelectionDrag(const QList<QRectF> &start, int lead, TMode mode, const QPointF &press, const QSizeF &card,
                   const QSizeF &minimum);

    TMode Mode() const { return FMode; }
    const QList<QRectF> &Start() const { return FStart; }
    // The frames with the pointer at pos, snapped by snapper unless it is null.
    QList<QRectF> At(const QPointF &pos, const TSnapper *snapper);
    // The guide lines of the last answer: only those the frames really lie on.
    const QList<QLineF> &Guides() const { return FGuides; }

private:
    QList<QRectF> FStart;
    QRectF FBounds;
    int FLead;
    TMode FMode;
    QPointF FPress;
    QSizeF FCard, FMinimum;
    QList<QLineF> FGuides;
};

} // namespace CardArrange
