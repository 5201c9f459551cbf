#pragma once

#include <QGraphicsView>
#include <QWidget>
#include <functional>

class QLabel;
class TCardSelection;

// The card canvas: it fits the space it has (the default) or shows the card at a zoom, where 100 %
// is the card's real size; the design stays in card units at any zoom. Ctrl+wheel and
// Ctrl+plus/minus zoom; the keys the selection uses go to it.
class TCardView : public QGraphicsView
{
public:
    static constexpr qreal ZoomStep = 1.25;
    static constexpr qreal SmallestZoom = 0.25;
    static constexpr qreal LargestZoom = 8;

    TCardView(QGraphicsScene *scene, QWidget *parent);

    // The card as fitted to the view, kept fitted as the view is resized.
    void Fit();
    bool Fitted() const { return FFitted; }
    // The zoom against the card's real size on this screen (1: 100 %).
    qreal Zoom() const;
    void SetZoom(qreal zoom);
    void ZoomBy(qreal factor) { SetZoom(Zoom() * factor); }

    // A key for the selection (arrows, Tab, Delete): true when it was used.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKey;
    // The zoom or the part of the card shown changed (the rulers follow).
    std::function<void()> OnViewChanged;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Screen pixels per card unit at 100 %.
    qreal RealScale() const;
    QRectF Shown() const;
    void ViewChanged();

    bool FFitted = true;
};

// A ruler in millimetres along the top or the left of the card view, following its zoom and scroll.
class TCardRuler : public QWidget
{
public:
    static constexpr int Thickness = 18;

    TCardRuler(Qt::Orientation orientation, TCardView *view, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation FOrientation;
    TCardView *FView;
};

// The card view with its rulers and the design tools over it: arranging the selection and zooming.
class TCardCanvas : public QWidget
{
public:
    TCardCanvas(QGraphicsScene *scene, TCardSelection &selection, QWidget *parent);

    TCardView *View() const { return FView; }

private:
    QWidget *CreateTools(TCardSelection &selection);
    void ShowZoom();

    TCardView *FView;
    TCardRuler *FTop;
    TCardRuler *FLeft;
    QLabel *FZoomLabel;
};
