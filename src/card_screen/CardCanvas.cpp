/*
 * Shows the card scene in a view that is either fitted to its space or held at a chosen zoom, with
 * millimetre rulers beside it and a tool bar above. Fitting, zooming, scrolling and resizing end
 * in ViewChanged, whose callback repaints both rulers and rewrites the zoom label. Keys are
 * offered to OnKey, which says whether it used them, before Qt's own handling. The arranging
 * buttons compute new frame rectangles from the selected ones and hand them to the selection; the
 * view itself never alters the design.
 */
#include "card_screen/CardCanvas.h"

#include "canvas/PlainText.h"
#include "card/CardArrange.h"
#include "card/CardDesign.h"
#include "designer/CardGadgets.h"
#include "designer/CardSelection.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace {

// The field buttons sit just outside a frame at the card's edge: the view shows that much more.
constexpr qreal Margin = TCardField::MenuButtonWidth;
// Card units in one millimetre: multiply millimetres by it to reach scene coordinates, divide
// scene lengths by it to get millimetres.
constexpr qreal UnitsPerMm = CardLayout::CardWidth / CardLayout::CardWidthMm;

QToolButton *TextButton(QWidget *parent, const QString &name, const QString &text, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(PlainToolTip(hint));
    button->setAutoRaise(true);
    return button;
}

} // namespace

TCardView::TCardView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    // The scroll bars start off because the view starts fitted; SetZoom turns them on when needed.
    // Strong focus lets a click or Tab bring the keyboard here, without which OnKey would get
    // nothing.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::NoRole);
    setStyleSheet("background: transparent;");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(CardLayout::CardHeight / 2, CardLayout::CardHeight / 2);
    setFocusPolicy(Qt::StrongFocus);
}

QRectF TCardView::Shown() const
{
    // Only the view's rectangle is widened. The scene's own rectangle stays exactly the card,
    // which the rulers and the arranging tools measure by.
    return scene()->sceneRect().adjusted(-Margin, -Margin, Margin, Margin);
}

void TCardView::Fit()
{
    // Set before the scroll bars change: hiding them can resize the viewport, and resizeEvent
    // reads this flag to choose between fitting again and keeping the zoom.
    FFitted = true;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSceneRect(Shown());
    // Comes after the scroll bars are off, so the scale is worked out from the whole viewport.
    fitInView(Shown(), Qt::KeepAspectRatio);
    centerOn(scene()->sceneRect().center());
    ViewChanged();
}

qreal TCardView::RealScale() const
{
    // Pixels per inch over 25.4 gives pixels per millimetre, and dividing by the units in a
    // millimetre gives pixels per unit. At 96 dpi and 10 units to the millimetre that is 3.78 /
    // 10, about 0.378.
    return logicalDpiX() / 25.4 / UnitsPerMm;
}

qreal TCardView::Zoom() const
{
    // The horizontal scale speaks for both directions, since Fit keeps the aspect ratio and
    // SetZoom scales both alike. A fitted card may read below SmallestZoom or above LargestZoom,
    // because only SetZoom clamps.
    return transform().m11() / RealScale();
}

void TCardView::SetZoom(qreal zoom)
{
    // Cleared first, so that a resize caused by the scroll bars appearing does not fit the card
    // again and lose the zoom asked for.
    FFitted = false;
    // A zoom step from 7 asks for 8.75 and gets 8. The result is an absolute scale that replaces
    // the view's transform, so earlier scaling does not add up.
    const qreal scale = std::clamp(zoom, SmallestZoom, LargestZoom) * RealScale();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSceneRect(Shown());
    setTransform(QTransform::fromScale(scale, scale));
    ViewChanged();
}

void TCardView::ViewChanged()
{
    // The callback may still be empty: the view can be resized or scrolled before its owner has
    // set it.
    if (OnViewChanged)
        OnViewChanged();
}

bool TCardView::event(QEvent *event)
{
    // Tab walks the fields on the card rather than the screen's controls.
    if (event->type() == QEvent::KeyPress) {
        // Qt moves the focus on Tab inside QWidget::event, before keyPressEvent is reached, so the
        // key has to be taken here. Shift+Tab arrives as Key_Backtab. When OnKey declines, the
        // event goes on and the focus moves as usual.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && OnKey &&
            OnKey(key->key(), key->modifiers()))
            return true;
    }
    return QGraphicsView::event(event);
}

void TCardView::keyPressEvent(QKeyEvent *event)
{
    // The zoom keys are tested before OnKey, so a selection handler cannot take them. Key_Equal is
    // there for keyboards where plus is Shift with the equals key. Other Ctrl combinations fall
    // through to OnKey.
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomBy(ZoomStep);
            return;
        case Qt::Key_Minus:
            ZoomBy(1 / ZoomStep);
            return;
        case Qt::Key_0:
            Fit();
            return;
        default:
            break;
        }
    }
    if (OnKey && OnKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void TCardView::wheelEvent(QWheelEvent *event)
{
    // A purely sideways wheel turn has a y of 0, which the test below would take for zooming out;
    // it scrolls instead.
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // The point under the pointer stays there.
    const ViewportAnchor anchor = transformationAnchor();
    // setTransform consults the anchor, so it is changed for this one zoom and put back; zooming
    // by key or button keeps the usual anchor.
    setTransformationAnchor(AnchorUnderMouse);
    ZoomBy(event->angleDelta().y() > 0 ? ZoomStep : 1 / ZoomStep);
    setTransformationAnchor(anchor);
    event->accept();
}

void TCardView::resizeEvent(QResizeEvent *event)
{
    // A fitted card is scaled anew for the new size. At a fixed zoom the scale stays, but the card
    // may have moved in the viewport, so the rulers still need telling.
    QGraphicsView::resizeEvent(event);
    if (FFitted)
        Fit();
    else
        ViewChanged();
}

void TCardView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, then the listeners are told, so the rulers map with the new
    // position.
    QGraphicsView::scrollContentsBy(dx, dy);
    ViewChanged();
}

TCardRuler::TCardRuler(Qt::Orientation orientation, TCardView *view, QWidget *parent)
    : QWidget(parent), FOrientation(orientation), FView(view)
{
    setObjectName(orientation == Qt::Horizontal ? "rulerTop" : "rulerLeft");
    if (orientation == Qt::Horizontal)
        setFixedHeight(Thickness);
    else
        setFixedWidth(Thickness);
}

void TCardRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf4, 0xf4, 0xf0));
    painter.setPen(QColor(0x50, 0x50, 0x50));
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const bool across = FOrientation == Qt::Horizontal;
    // The card without the view's margin, so 0 mm lies on the card's edge and the margin gets no
    // ticks.
    const QRectF card = FView->scene()->sceneRect();
    const qreal length = (across ? card.width() : card.height()) / UnitsPerMm;
    // Where the view's card coordinate lands on this ruler, which runs beside the view.
    const QPoint origin = FView->viewport()->mapTo(parentWidget(), QPoint(0, 0)) - pos();
    // Turns millimetres into a pixel on this ruler: to card units, through the view's zoom and
    // scroll to the viewport, then shifted by origin. That shift needs the ruler's parent to be an
    // ancestor of the viewport, as the canvas is.
    const auto at = [&](qreal mm) {
        const QPoint p =
            FView->mapFromScene(across ? QPointF(mm * UnitsPerMm, 0) : QPointF(0, mm * UnitsPerMm));
        return across ? p.x() + origin.x() : p.y() + origin.y();
    };
    // Every millimetre while they are 3 pixels apart, else every 5.
    const int step = at(1) - at(0) >= 3 ? 1 : 5;
    for (int mm = 0; mm <= int(std::floor(length)); mm += step) {
        // With a Thickness of 18 the ticks are 18 pixels long at 10 mm, 9 at 5 mm and 4 in
        // between.
        const int tick = mm % 10 == 0 ? Thickness : mm % 5 == 0 ? Thickness / 2 : Thickness / 4;
        const int p = at(mm);
        if (across)
            painter.drawLine(p, Thickness - tick, p, Thickness);
        else
            painter.drawLine(Thickness - tick, p, Thickness, p);
        if (mm % 10 == 0 && mm > 0) {
            const QString label = QString::number(mm);
            if (across)
                painter.drawText(QPoint(p + 2, 9), label);
            else
                painter.drawText(QRect(0, p + 1, Thickness - 4, 10), Qt::AlignLeft | Qt::AlignTop, label);
        }
    }
}

TCardCanvas::TCardCanvas(QGraphicsScene *scene, TCardSelection &selection, QWidget *parent) : QWidget(parent)
{
    setObjectName("cardCanvas");
    // The view is made first because both rulers keep a pointer to it.
    FView = new TCardView(scene, this);
    FView->setObjectName("scaledLayoutCard");
    FTop = new TCardRuler(Qt::Horizontal, FView, this);
    FLeft = new TCardRuler(Qt::Vertical, FView, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // CreateTools also makes FZoomLabel, which ShowZoom writes to, so it must run before
    // OnViewChanged is set below.
    column->addWidget(CreateTools(selection));
    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->addWidget(FTop, 0, 1);
    grid->addWidget(FLeft, 1, 0);
    grid->addWidget(FView, 1, 1);
    column->addLayout(grid, 1);
    FView->OnViewChanged = [this] {
        FTop->update();
        FLeft->update();
        ShowZoom();
    };
}

QWidget *TCardCanvas::CreateTools(TCardSelection &selection)
{
    using namespace CardArrange;
    // A tool bar folds what does not fit into its extension menu, so the tools never widen the window.
    auto *bar = new QToolBar(this);
    bar->setObjectName("designTools");
    bar->setMovable(false);
    // Read at each click rather than once, so a card whose size has changed is arranged by its
    // present size.
    const auto card = [this] { return FView->scene()->sceneRect().size(); };
    const struct
    {
        const char *name, *text, *hint, *step;
        std::function<QList<QRectF>(const QList<QRectF> &)> rule;
    } tools[] = {
        {"btnAlignLeft", "Left", "Align the selected frames' left edges (one frame: on the card's)",
         "Align left", [=](const QList<QRectF> &r) { return Aligned(r, TAlign::Left, card()); }},
        {"btnAlignCentreX", "Centres", "Align the selected frames' centres on one vertical line",
         "Align centres", [=](const QList<QRectF> &r) { return Aligned(r, TAlign::CentreX, card()); }},
        {"btnAlignRight", "Right", "Align the selected frames' right edges", "Align right",
         [=](const QList<QRectF> &r) { return Aligned(r, TAlign::Right, card()); }},
        {"btnAlignTop", "Top", "Align the selected frames' top edges", "Align top",
         [=](const QList<QRectF> &r) { return Aligned(r, TAlign::Top, card()); }},
        {"btnAlignCentreY", "Middles", "Align the selected frames' centres on one horizontal line",
         "Align middles", [=](const QList<QRectF> &r) { return Aligned(r, TAlign::CentreY, card()); }},
        {"btnAlignBottom", "Bottom", "Align the selected frames' bottom edges", "Align bottom",
         [=](const QList<QRectF> &r) { return Aligned(r, TAlign::Bottom, card()); }},
        {"btnDistributeH", "Space across", "Space three or more selected frames evenly across",
         "Space evenly across", [](const QList<QRectF> &r) { return Distributed(r, Qt::Horizontal); }},
        {"btnDistributeV", "Space down", "Space three or more selected frames evenly down",
         "Space evenly down", [](const QList<QRectF> &r) { return Distributed(r, Qt::Vertical); }},
        {"btnCentreOnCard", "Centre on card", "Centre the selected frames on the card", "Centre on the card",
         [=](const QList<QRectF> &r) { return CentredOnCard(r, card()); }},
    };
    for (const auto &tool : tools) {
        QToolButton *button = TextButton(bar, tool.name, tool.text, tool.hint);
        // The rule and step name are copied into the handler because the table ends with this
        // method. The selection is held by reference and must outlive the buttons. With nothing
        // selected, Apply is not called.
        connect(button, &QToolButton::clicked, this,
                [&selection, rule = tool.rule, what = QString(tool.step)] {
                    if (!selection.Selected().isEmpty())
                        selection.Apply(rule(selection.SelectedRects()), what);
                });
        bar->addWidget(button);
    }
    // The stretching gap pushes the zoom tools to the far end of the bar.
    auto *gap = new QWidget(bar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(gap);
    QToolButton *fit = TextButton(bar, "btnZoomFit", "Fit", "Fit the card to the window (Ctrl+0)");
    QToolButton *real = TextButton(bar, "btnZoom100", "100 %", "The card at its real size");
    QToolButton *out = TextButton(bar, "btnZoomOut", "-", "Zoom out (Ctrl+minus, Ctrl+wheel)");
    QToolButton *in = TextButton(bar, "btnZoomIn", "+", "Zoom in (Ctrl+plus, Ctrl+wheel)");
    FZoomLabel = PlainLabel(QString(), bar);
    FZoomLabel->setObjectName("L_zoom");
    FZoomLabel->setMinimumWidth(44);
    connect(fit, &QToolButton::clicked, this, [this] { FView->Fit(); });
    connect(real, &QToolButton::clicked, this, [this] { FView->SetZoom(1); });
    connect(out, &QToolButton::clicked, this, [this] { FView->ZoomBy(1 / TCardView::ZoomStep); });
    connect(in, &QToolButton::clicked, this, [this] { FView->ZoomBy(TCardView::ZoomStep); });
    for (QWidget *w : std::initializer_list<QWidget *>{fit, real, out, FZoomLabel, in})
        bar->addWidget(w);
    return bar;
}

void TCardCanvas::ShowZoom()
{
    FZoomLabel->setText(QString::number(qRound(FView->Zoom() * 100)) + " %");
}
