#pragma once

#include "card/CardArrange.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsScene;
class TCanvasImage;
class TRectangle;

// A frame the operator can select on the card, with the width-to-height ratio its release keeps
// (TFrameGeometry::NoRatio for none).
struct TCardFrame
{
    TRectangle *frame;
    int ratio;
};

// The frames selected on the card and what the mouse and the keys do with them: a click selects,
// Shift or Ctrl adds and takes away, a press beside the frames draws a rubber band; a drag moves
// or resizes every selected frame at once, snapping to the card and the other frames with guide
// lines (not while Alt is held, nor when the setting is off); the arrows nudge by 1 card unit,
// with Shift by 10, and Tab walks the fields. The rules are CardArrange's; this shows them.
class TCardSelection
{
public:
    // The screen's frames that can be selected now, in the fields' order.
    using TFrames = std::function<QList<TCardFrame>()>;
    // Snapping tolerance in screen pixels; divided by the zoom, so it feels the same at any zoom.
    static constexpr qreal SnapPixels = 6;
    // Zoomed out, 6 pixels would reach too far across the card: no more than 4 card units (0.8 mm).
    static constexpr qreal SnapUnits = 4;
    static constexpr qreal MinimumSize = 17; // the size handle and 2 units to spare

    TCardSelection(QGraphicsScene *scene, TCanvasImage *image, TFrames frames);

    const QList<TRectangle *> &Selected();
    void Select(const QList<TRectangle *> &frames);
    QList<QRectF> SelectedRects();
    // Puts the rectangles an arrange rule answered on the selected frames, as one change named what.
    void Apply(const QList<QRectF> &rects, const QString &what);

    // A press on the card at pos; true when it landed on a frame.
    bool Press(const QPointF &pos, Qt::KeyboardModifiers modifiers);
    // Arrows, Shift+arrows, Tab and Shift+Tab; true when the key was used.
    bool Key(int key, Qt::KeyboardModifiers modifiers);
    // The guide lines shown now (while a drag snaps).
    QList<QLineF> Guides() const;

    // One call for each change of the frames' geometry (a drag, a nudge, an arrangement), named.
    std::function<void(const QString &what)> OnModified;

private:
    void Prune();
    void Move(const QPointF &pos, Qt::KeyboardModifiers modifiers);
    void Release();
    void Toggle(TRectangle *frame);
    void ShowGuides(const QList<QLineF> &guides);
    bool SnapOn(Qt::KeyboardModifiers modifiers) const;
    qreal Tolerance() const;
    QSizeF Card() const;
    QList<TCardFrame> Selectable() const;

    QGraphicsScene *FScene;
    TCanvasImage *FImage;
    TFrames FFrames;
    QList<TRectangle *> FSelected;
    // A drag of the selection, from its press to its release; its lead frame took the press.
    std::optional<CardArrange::TSelectionDrag> FDrag;
    TRectangle *FLead = nullptr;
    // The frames that stay, which the drag snaps to, and which selected frames keep a ratio.
    QList<QRectF> FStill;
    QList<bool> FKeepsRatio;
    bool FSnapSetting = true;
    // A rubber band, from where it was pressed; the selection it adds to.
    std::optional<QPointF> FBandFrom;
    QList<TRectangle *> FBandBase;
    QGraphicsRectItem *FBand;
    QGraphicsPathItem *FGuides;
};
