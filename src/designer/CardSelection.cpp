/*
 * Keeps the selected frames of the card and turns presses, mouse moves and keys into selecting,
 * moving and resizing them. Press starts either a drag of the selection or a rubber band; the
 * image's mouse handlers then feed Move until Release clears that state. The selectable frames are
 * asked for again at each step, because the screen may have rebuilt them, and the selection is
 * pruned against them. Changed geometry is reported through OnModified once per finished drag or
 * nudge, not at every mouse move.
 */
#include "designer/CardSelection.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/CanvasImage.h"
#include "canvas/RectangleControl.h"

#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QPen>

using namespace CardArrange;

namespace {

// Above every field, frame and button.
constexpr qreal AidsZ = 1000;

// A cosmetic pen stays one pixel wide on the screen whatever the zoom of the view.
QPen CosmeticPen(const QColor &colour, Qt::PenStyle style)
{
    QPen pen(colour, 1, style);
    pen.setCosmetic(true);
    return pen;
}

// A setting that cannot be read counts as its default, so the exception does not reach the press
// that asked.
bool SnapSetting()
{
    try {
        return TAPIRegistry::GetBoolExcept(SettingsFolder, Setting::DesignSnap.Name);
    } catch (const Exception &) {
        return Setting::NumberDefault(Setting::DesignSnap) != 0;
    }
}

} // namespace

TCardSelection::TCardSelection(QGraphicsScene *scene, TCanvasImage *image, TFrames frames)
    : FScene(scene), FImage(image), FFrames(std::move(frames)), FBand(new QGraphicsRectItem),
      FGuides(new QGraphicsPathItem)
{
    FBand->setPen(CosmeticPen(QColor(0x30, 0x30, 0x30), Qt::DashLine));
    FBand->setBrush(QColor(0x1e, 0x6f, 0xd9, 0x30));
    FGuides->setPen(CosmeticPen(QColor(0xe0, 0x20, 0xa0), Qt::SolidLine));
    for (QGraphicsItem *aid : std::initializer_list<QGraphicsItem *>{FBand, FGuides}) {
        aid->setZValue(AidsZ);
        // The aids lie above everything, so they must let presses through to the items below them.
        aid->setAcceptedMouseButtons(Qt::NoButton);
        aid->hide();
        FScene->addItem(aid);
    }
}

QList<TCardFrame> TCardSelection::Selectable() const
{
    return FFrames ? FFrames() : QList<TCardFrame>();
}

QSizeF TCardSelection::Card() const
{
    return FImage->Size();
}

void TCardSelection::Prune()
{
    // The screen removes and rebuilds fields: a selected frame that is gone is forgotten, and a
    // new frame where a removed one was is not taken for it (it is not marked selected).
    const QList<TCardFrame> frames = Selectable();
    QList<TRectangle *> alive;
    // The address is looked up among the current frames before Selected() is called on it: a
    // removed frame may be deleted already, and its pointer must not be followed.
    for (TRectangle *frame : FSelected)
        if (std::any_of(frames.begin(), frames.end(),
                        [frame](const TCardFrame &f) { return f.frame == frame; }) &&
            frame->Selected())
            alive << frame;
    FSelected = alive;
}

const QList<TRectangle *> &TCardSelection::Selected()
{
    Prune();
    return FSelected;
}

// Makes exactly these frames the selection, dropping those that are not selectable. The result has
// the order of Selectable(), not the order of the clicks, and holds a frame once even if it was
// given twice. Pruning first ensures that only existing frames are unmarked.
void TCardSelection::Select(const QList<TRectangle *> &frames)
{
    Prune();
    QList<TRectangle *> kept;
    for (const TCardFrame &f : Selectable())
        if (frames.contains(f.frame))
            kept << f.frame;
    for (TRectangle *frame : FSelected)
        if (!kept.contains(frame))
            frame->SetSelected(false);
    for (TRectangle *frame : kept)
        frame->SetSelected(true);
    FSelected = kept;
}

// The rectangles are in the order of FSelected, so index i means the same frame in both; Apply,
// Move and the drag rely on this.
QList<QRectF> TCardSelection::SelectedRects()
{
    QList<QRectF> rects;
    for (TRectangle *frame : Selected())
        rects << frame->Geometry();
    return rects;
}

namespace {

// The text of a change as OnModified gets it: "Move a frame" for one, "Move 3 frames" for three.
QString Frames(const QString &what, int count)
{
    return count == 1 ? what + " a frame" : what + " " + QString::number(count) + " frames";
}

} // namespace

// Takes one rectangle per selected frame, in selection order. A list of another length, or one
// equal to the present geometry, changes nothing and reports nothing.
void TCardSelection::Apply(const QList<QRectF> &rects, const QString &what)
{
    Prune();
    if (rects.size() != FSelected.size() || rects == SelectedRects())
        return;
    for (int i = 0; i < rects.size(); ++i)
        FSelected[i]->SetGeometry(rects[i]);
    if (OnModified)
        OnModified(what);
}

void TCardSelection::Toggle(TRectangle *frame)
{
    QList<TRectangle *> frames = FSelected;
    if (!frames.removeOne(frame))
        frames << frame;
    Select(frames);
}

// Returns true when a frame took the press, false when a rubber band was started instead. What an
// earlier press left unfinished is dropped first.
bool TCardSelection::Press(const QPointF &pos, Qt::KeyboardModifiers modifiers)
{
    Prune();
    FDrag.reset();
    FBandFrom.reset();
    const bool adding = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    // The photo frame lies over the fields: it takes a press first.
    QList<TCardFrame> frames = Selectable();
    std::stable_partition(frames.begin(), frames.end(), [](const TCardFrame &f) { return f.ratio > 0; });
    for (const TCardFrame &candidate : frames) {
        TRectangle *frame = candidate.frame;
        // The frame's own rules tell whether the press is on it and on its handle; its release
        // keeps its ratio and reports once, if the selection really changed.
        if (!frame->isVisible() ||
            !frame->Activar(
                FImage, float(pos.x()), float(pos.y()), [this] { Release(); }, true, candidate.ratio))
            continue;
        // A press with Shift or Ctrl only changes the selection, so the operation begun by Activar
        // is ended at once. FDrag is empty here, so a Release reports no change.
        if (adding) {
            Toggle(frame);
            FLead = nullptr;
            frame->MouseUp();
            return true;
        }
        // Pressing a frame that is already selected keeps the whole selection, so that a group can
        // be dragged by any of its frames; another frame replaces the selection.
        if (!FSelected.contains(frame))
            Select({frame});
        FLead = frame;
        FStill.clear();
        // One flag per selected frame, at its index in FSelected. The visible frames outside the
        // selection become the snapping targets in FStill, collected once as they stand still
        // during the drag.
        FKeepsRatio = QList<bool>(FSelected.size(), false);
        for (const TCardFrame &other : Selectable()) {
            if (FSelected.contains(other.frame))
                FKeepsRatio[FSelected.indexOf(other.frame)] = other.ratio > 0;
            else if (other.frame->isVisible())
                FStill << other.frame->Geometry();
        }
        const auto mode = frame->sizeActive() ? TSelectionDrag::TMode::Resize : TSelectionDrag::TMode::Move;
        // The setting is read once a drag, Alt at every move.
        FSnapSetting = SnapSetting();
        FDrag.emplace(SelectedRects(), int(FSelected.indexOf(frame)), mode, pos, Card(),
                      QSizeF(MinimumSize, MinimumSize));
        // The frame's rules started the operation; the selection moves from here on.
        FImage->OnMouseMove = [this](Qt::MouseButton, Qt::KeyboardModifiers keys, QPointF at) {
            Move(at, keys);
        };
        return true;
    }
    // Beside every frame: a rubber band, adding to the selection with Shift or Ctrl.
    FBandBase = adding ? FSelected : QList<TRectangle *>();
    if (!adding)
        Select({});
    FBandFrom = pos;
    FBand->setRect(QRectF(pos, QSizeF()));
    FBand->show();
    FImage->OnMouseMove = [this](Qt::MouseButton, Qt::KeyboardModifiers keys, QPointF at) { Move(at, keys); };
    // No frame accepted this press, so none will call Release: the image has to do it.
    FImage->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPointF) { Release(); };
    return false;
}

bool TCardSelection::SnapOn(Qt::KeyboardModifiers modifiers) const
{
    return !(modifiers & Qt::AltModifier) && FSnapSetting;
}

// The snapping distance in scene units: SnapPixels on the screen, divided by the zoom of the first
// view, but at most SnapUnits. At zoom 2 the pixels give half as many units; without a view, or
// with a scale not above zero, the zoom counts as 1.
qreal TCardSelection::Tolerance() const
{
    const QList<QGraphicsView *> views = FScene->views();
    const qreal scale = views.isEmpty() ? 1 : views.first()->transform().m11();
    return std::min(SnapUnits, SnapPixels / (scale > 0 ? scale : 1));
}

void TCardSelection::Move(const QPointF &pos, Qt::KeyboardModifiers modifiers)
{
    if (FBandFrom) {
        // Dragging up or left gives a negative size: from (50, 40) to (10, 20) normalizes to a
        // band at (10, 20), 40 wide and 20 high.
        const QRectF band = QRectF(*FBandFrom, pos).normalized();
        FBand->setRect(band);
        // Each move starts again from the selection at the press, so a frame that the band no
        // longer touches is dropped, while those selected before stay.
        QList<TRectangle *> frames = FBandBase;
        for (const TCardFrame &f : Selectable())
            if (f.frame->isVisible() && band.intersects(f.frame->Geometry()) && !frames.contains(f.frame))
                frames << f.frame;
        Select(frames);
        return;
    }
    if (!FDrag)
        return;
    std::optional<TSnapper> snapper;
    if (SnapOn(modifiers)) {
        snapper.emplace(FStill, Card(), Tolerance());
    }
    const QList<QRectF> rects = FDrag->At(pos, snapper ? &*snapper : nullptr);
    // A frame that keeps a ratio (the photo) is resized only as the frame pressed, whose release
    // corrects the ratio; beside another, it keeps its size.
    const bool resizing = FDrag->Mode() == TSelectionDrag::TMode::Resize;
    for (int i = 0; i < FSelected.size(); ++i)
        FSelected[i]->SetGeometry(resizing && FKeepsRatio[i] && FSelected[i] != FLead ? FDrag->Start()[i]
                                                                                      : rects[i]);
    ShowGuides(FDrag->Guides());
}

void TCardSelection::Release()
{
    ShowGuides({});
    FBand->hide();
    // This and the text below need the drag, so they are worked out before it is reset. After a
    // rubber band there is no drag, and nothing is reported.
    const bool changed =
        FDrag && FSelected.size() == FDrag->Start().size() && SelectedRects() != FDrag->Start();
    const QString what = FDrag ? Frames(FDrag->Mode() == TSelectionDrag::TMode::Move ? "Move" : "Resize",
                                        int(FSelected.size()))
                               : QString();
    FBandFrom.reset();
    FDrag.reset();
    FLead = nullptr;
    FImage->OnMouseMove = nullptr;
    FImage->OnMouseUp = nullptr;
    // The handler is called last, when the drag is already cleared and the image's handlers are
    // removed.
    if (changed && OnModified)
        OnModified(what);
}

void TCardSelection::ShowGuides(const QList<QLineF> &guides)
{
    QPainterPath path;
    for (const QLineF &line : guides) {
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    FGuides->setPath(path);
    FGuides->setVisible(!guides.isEmpty());
}

QList<QLineF> TCardSelection::Guides() const
{
    QList<QLineF> lines;
    if (!FGuides->isVisible())
        return lines;
    const QPainterPath path = FGuides->path();
    // ShowGuides writes two path elements per guide, a move and a line, so they are read back in
    // pairs: six elements give three lines.
    for (int i = 0; i + 1 < path.elementCount(); i += 2)
        lines << QLineF(path.elementAt(i), path.elementAt(i + 1));
    return lines;
}

// Returns true when the key was used here. Tab steps through the visible frames and the arrows
// nudge the selection; other keys, and arrows with nothing selected, are left to the caller.
bool TCardSelection::Key(int key, Qt::KeyboardModifiers modifiers)
{
    Prune();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QList<TRectangle *> frames;
        for (const TCardFrame &f : Selectable())
            if (f.frame->isVisible())
                frames << f.frame;
        if (frames.isEmpty())
            return false;
        const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        // The start values make the first Tab reach an end of the list. With three frames and none
        // selected, forward goes from -1 to 0, and back goes from 0 to -1, which wraps to 2.
        // Adding n is needed because % keeps the negative sign.
        const int at = FSelected.isEmpty() ? (back ? 0 : -1) : int(frames.indexOf(FSelected.last()));
        const int n = int(frames.size());
        Select({frames[((back ? at - 1 : at + 1) % n + n) % n]});
        return true;
    }
    const qreal step = modifiers & Qt::ShiftModifier ? NudgeStepLarge : NudgeStep;
    QPointF by;
    switch (key) {
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, -step};
        break;
    case Qt::Key_Down:
        by = {0, step};
        break;
    default:
        return false;
    }
    if (FSelected.isEmpty())
        return false;
    // The key counts as used even when the frames cannot move; Apply then reports nothing.
    Apply(Nudged(SelectedRects(), by, Card()), Frames("Nudge", int(FSelected.size())));
    return true;
}
