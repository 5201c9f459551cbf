/*
 * Computes new rectangles for a group that is aligned, spaced, nudged, pasted or dragged, leaving
 * the given ones as they are. Nudges and drag moves clamp one offset for the bounds of the whole
 * group, so the frames keep their places relative to each other. In a drag, TSnapper proposes a
 * correction first, the limits of the card or the minimum size are applied after it, and the
 * guides the frames no longer lie on are then dropped.
 */
#include "card/CardArrange.h"

#include "card/FrameGeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace CardArrange {

namespace {

// Lines closer than this are one line: the rules work in single-precision card units.
constexpr qreal Same = 1e-3;

bool Near(qreal a, qreal b)
{
    return std::abs(a - b) < Same;
}

bool AnyNear(const QList<qreal> &values, qreal v)
{
    return std::any_of(values.begin(), values.end(), [v](qreal value) { return Near(value, v); });
}

// The guides that still pass through one of the points' coordinates, after clamping moved them off.
QList<QLineF> GuidesThrough(const QList<QLineF> &guides, const QList<qreal> &xs, const QList<qreal> &ys)
{
    QList<QLineF> kept;
    for (const QLineF &guide : guides) {
        // Snap draws its guides across the whole card, so equal x at both ends marks a vertical
        // one, which is compared by x; the others are compared by y.
        const bool vertical = Near(guide.x1(), guide.x2());
        if (vertical ? AnyNear(xs, guide.x1()) : AnyNear(ys, guide.y1()))
            kept << guide;
    }
    return kept;
}

QList<qreal> Xs(const QRectF &r)
{
    return {r.left(), r.center().x(), r.right()};
}

QList<qreal> Ys(const QRectF &r)
{
    return {r.top(), r.center().y(), r.bottom()};
}

} // namespace

QRectF Bounds(const QList<QRectF> &rects)
{
    // An empty list answers this null rectangle.
    QRectF bounds;
    for (const QRectF &r : rects)
        bounds = bounds.isNull() ? r : bounds.united(r);
    return bounds;
}

QList<QRectF> Moved(const QList<QRectF> &rects, const QPointF &offset)
{
    QList<QRectF> moved;
    for (const QRectF &r : rects)
        moved << r.translated(offset);
    return moved;
}

QPointF BoundedOffset(const QRectF &bounds, const QPointF &offset, const QSizeF &card)
{
    const auto axis = [](qreal d, qreal low, qreal high, qreal extent) {
        // A group larger than the card keeps its place on that axis.
        if (high - low > extent)
            return 0.0;
        // With a card 435 wide and a group from 400 to 430, a step of 10 is cut to 5. A group
        // partly off the card is pulled back even by a zero step. The size test above also keeps
        // the lower limit from passing the upper one, which std::clamp requires.
        return std::clamp(d, -low, extent - high);
    };
    return QPointF(axis(offset.x(), bounds.left(), bounds.right(), card.width()),
                   axis(offset.y(), bounds.top(), bounds.bottom(), card.height()));
}

QList<QRectF> Aligned(const QList<QRectF> &rects, TAlign how, const QSizeF &card)
{
    const QRectF line = rects.size() == 1 ? QRectF(QPointF(0, 0), card) : Bounds(rects);
    QList<QRectF> aligned;
    for (QRectF r : rects) {
        switch (how) {
        case TAlign::Left:
            r.moveLeft(line.left());
            break;
        case TAlign::Right:
            r.moveRight(line.right());
            break;
        case TAlign::Top:
            r.moveTop(line.top());
            break;
        case TAlign::Bottom:
            r.moveBottom(line.bottom());
            break;
        case TAlign::CentreX:
            r.moveCenter(QPointF(line.center().x(), r.center().y()));
            break;
        case TAlign::CentreY:
            r.moveCenter(QPointF(r.center().x(), line.center().y()));
            break;
        }
        aligned << r;
    }
    return aligned;
}

QList<QRectF> Distributed(const QList<QRectF> &rects, Qt::Orientation direction)
{
    if (rects.size() < 3)
        return rects;
    const bool across = direction == Qt::Horizontal;
    const auto start = [across](const QRectF &r) { return across ? r.left() : r.top(); };
    const auto extent = [across](const QRectF &r) { return across ? r.width() : r.height(); };
    // Indices are sorted, not rectangles, so each result can be written back at its given place.
    // The stable sort keeps frames with equal starts in their given order.
    std::vector<int> order(size_t(rects.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return start(rects[a]) < start(rects[b]); });
    const QRectF &first = rects[order.front()];
    qreal end = start(first) + extent(first);
    // The furthest end need not belong to the frame that starts last: a wide earlier one may reach
    // beyond it.
    for (int i : order)
        end = std::max(end, start(rects[i]) + extent(rects[i]));
    qreal extents = 0;
    for (const QRectF &r : rects)
        extents += extent(r);
    // Frames at 0, 50 and 90 with widths 20, 30 and 10 span 100 and fill 60, so the gap is 20 and
    // they go to 0, 40 and 90. The gap is negative when the extents exceed the span, and the
    // frames then overlap evenly.
    const qreal gap = (end - start(first) - extents) / qreal(rects.size() - 1);
    QList<QRectF> spaced = rects;
    qreal at = start(first);
    for (int i : order) {
        QRectF &r = spaced[i];
        if (across)
            r.moveLeft(at);
        else
            r.moveTop(at);
        at += extent(r) + gap;
    }
    return spaced;
}

QList<QRectF> CentredOnCard(const QList<QRectF> &rects, const QSizeF &card)
{
    // Nothing is clamped here: a group 455 wide on a card 435 wide starts at -10 and overhangs
    // both sides equally.
    return Moved(rects, QRectF(QPointF(0, 0), card).center() - Bounds(rects).center());
}

QList<QRectF> Nudged(const QList<QRectF> &rects, const QPointF &step, const QSizeF &card)
{
    return Moved(rects, BoundedOffset(Bounds(rects), step, card));
}

QList<TCardFieldSettings> Pasted(const QList<TCardFieldSettings> &side,
                                 const QList<TCardFieldSettings> &copied, const QSizeF &card,
                                 QStringList &refused)
{
    QStringList kinds;
    for (const TCardFieldSettings &field : side)
        kinds << field.camp;
    QList<TCardFieldSettings> pasted;
    for (TCardFieldSettings field : copied) {
        if (kinds.contains(field.camp)) {
            refused << field.camp;
            continue;
        }
        // Noted as taken, so a second copied field of the same kind is refused as well.
        kinds << field.camp;
        field.rec = TFrameGeometry::WithinImage(field.rec.translated(PasteOffset, PasteOffset), card);
        pasted << field;
    }
    return pasted;
}

TSnapper::TSnapper(const QList<QRectF> &others, const QSizeF &card, qreal tolerance)
    : FCard(card), FTolerance(tolerance)
{
    // Each rectangle gives three lines per axis: a card 435 wide gives x lines at 0, 217.5 and
    // 435.
    const QRectF whole(QPointF(0, 0), card);
    FXs << Xs(whole);
    FYs << Ys(whole);
    for (const QRectF &r : others) {
        FXs << Xs(r);
        FYs << Ys(r);
    }
}

TSnap TSnapper::SnapRect(const QRectF &moving) const
{
    return Snap(Xs(moving), Ys(moving));
}

TSnap TSnapper::SnapPoint(const QPointF &corner) const
{
    return Snap({corner.x()}, {corner.y()});
}

TSnap TSnapper::Snap(const QList<qreal> &xs, const QList<qreal> &ys) const
{
    // The nearest line within the tolerance; a tie keeps the first found, the card's own lines.
    const auto nearest = [this](const QList<qreal> &moving, const QList<qreal> &lines) {
        // Starting at the tolerance lets in a line exactly that far away, but only as the first
        // find; later ones must be strictly nearer. With a tolerance of 5 and an edge at 12, a
        // line at 8 gives -4, then one at 15 replaces it with 3. With no line in reach the
        // correction stays 0.
        qreal best = 0, distance = FTolerance;
        bool found = false;
        for (qreal m : moving)
            for (qreal line : lines)
                if (std::abs(line - m) <= distance && (!found || std::abs(line - m) < distance)) {
                    best = line - m;
                    distance = std::abs(best);
                    found = true;
                }
        return best;
    };
    TSnap snap;
    snap.correction = QPointF(nearest(xs, FXs), nearest(ys, FYs));
    QList<qreal> shown;
    // Each coordinate that lies on a line after the correction gets a guide, not just the one that
    // won, so a frame level with another of equal width shows three. The shown list stops the same
    // guide from being added twice.
    for (qreal m : xs)
        if (AnyNear(FXs, m + snap.correction.x()) && !AnyNear(shown, m + snap.correction.x())) {
            shown << m + snap.correction.x();
            snap.guides << QLineF(shown.last(), 0, shown.last(), FCard.height());
        }
    // Cleared between the axes, or a vertical guide at 100 would suppress a horizontal one at 100.
    shown.clear();
    for (qreal m : ys)
        if (AnyNear(FYs, m + snap.correction.y()) && !AnyNear(shown, m + snap.correction.y())) {
            shown << m + snap.correction.y();
            snap.guides << QLineF(0, shown.last(), FCard.width(), shown.last());
        }
    return snap;
}

TSelectionDrag::TSelectionDrag(const QList<QRectF> &start, int lead, TMode mode, const QPointF &press,
                               const QSizeF &card, const QSizeF &minimum)
    : FStart(start), FBounds(Bounds(start)), FLead(lead), FMode(mode), FPress(press), FCard(card),
      FMinimum(minimum)
{}

QList<QRectF> TSelectionDrag::At(const QPointF &pos, const TSnapper *snapper)
{
    // Measured from the press and applied to the starting frames, never to the last answer, so
    // snapping and clamping do not build up during the drag.
    QPointF delta = pos - FPress;
    if (FMode == TMode::Move) {
        TSnap snap;
        if (snapper) {
            snap = snapper->SnapRect(FBounds.translated(delta));
            delta += snap.correction;
        }
        const QRectF placed = FBounds.translated(BoundedOffset(FBounds, delta, FCard));
        FGuides = GuidesThrough(snap.guides, Xs(placed), Ys(placed));
        return Moved(FStart, placed.topLeft() - FBounds.topLeft());
    }
    TSnap snap;
    if (snapper) {
        // Only the pressed frame's corner is snapped; the corrected delta then resizes the whole
        // selection. FLead must be a valid index into FStart.
        snap = snapper->SnapPoint(FStart[FLead].bottomRight() + delta);
        delta += snap.correction;
    }
    QList<QRectF> sized;
    for (const QRectF &r : FStart) {
        // The minimum wins over the card's edge: at x 400 on a card 435 wide, with a minimum of
        // 40, the limit is 40 and not 35. The inner max also keeps the clamp's limits in order.
        const qreal w = std::clamp(r.width() + delta.x(), FMinimum.width(),
                                   std::max(FMinimum.width(), FCard.width() - r.x()));
        const qreal h = std::clamp(r.height() + delta.y(), FMinimum.height(),
                                   std::max(FMinimum.height(), FCard.height() - r.y()));
        sized << QRectF(r.topLeft(), QSizeF(w, h));
    }
    const QPointF corner = sized[FLead].bottomRight();
    FGuides = GuidesThrough(snap.guides, {corner.x()}, {corner.y()});
    return sized;
}

} // namespace CardArrange
