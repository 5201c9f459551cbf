// Dragging one frame over a card with 30 fields: each mouse move goes from the scene to the
// parent image, to the frame's rules, and moves the frame, its handle and its text. The second
// benchmark also repaints the view after every move, as the screen does. The third drags 10
// selected frames through the card screen's selection and view, snapping to the card and the
// 20 other frames with its guide lines, and repaints after every move.
#include "WidgetBenchMain.h"
#include "canvas/CanvasImage.h"
#include "canvas/RectangleControl.h"
#include "card/TextPaint.h"
#include "card_screen/CardCanvas.h"
#include "designer/CardSelection.h"
#include "designer/TextItem.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

struct TCardWithFields
{
    TCardWithFields()
    {
        image->SetSize(QSizeF(435, 273));
        scene.addItem(image);
        TTextSettings style;
        style.FontFamily = "Liberation Sans";
        style.FontSize = 12;
        for (int i = 0; i < 30; ++i) {
            auto *text = new TText;
            text->SetText(QStringLiteral("Field %1 {name}").arg(i));
            text->SetSettings(style);
            auto *frame = new TRectangle;
            auto *handle = new TRectangle;
            handle->SetGeometry(QRectF(0, 0, 15, 15));
            scene.addItem(text);
            scene.addItem(frame);
            frame->SetSizeRec(handle);
            frame->SetControl(text);
            frame->SetGeometry(QRectF(10 + (i % 5) * 80, 10 + (i / 5) * 42, 75, 38));
            frames.push_back(frame);
        }
        image->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPointF pos) {
            for (TRectangle *frame : frames)
                if (frame->Activar(
                        image, float(pos.x()), float(pos.y()), [this] { ++modified; }, true, -1))
                    return;
        };
    }

    void Send(QEvent::Type type, QPointF pos)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(&scene, &event);
    }

    QGraphicsScene scene{0, 0, 435, 273};
    TCanvasImage *image = new TCanvasImage;
    std::vector<TRectangle *> frames;
    int modified = 0;
};

// 10,000 moves back and forth by one unit, the pointer staying on the frame.
void Drag(benchmark::State &state, bool repaint)
{
    TCardWithFields card;
    std::unique_ptr<QGraphicsView> view;
    if (repaint) {
        view = std::make_unique<QGraphicsView>(&card.scene);
        view->resize(460, 300);
        view->show();
        QCoreApplication::processEvents();
    }
    const int moves = repaint ? 400 : 10000;
    for (auto _ : state) {
        card.Send(QEvent::GraphicsSceneMousePress, QPointF(20, 20));
        // Out to 100 units and back in steps of one, ending where the press was.
        for (int i = 1; i <= moves; ++i) {
            const int phase = i % 200;
            const qreal offset = phase <= 100 ? phase : 200 - phase;
            card.Send(QEvent::GraphicsSceneMouseMove, QPointF(20 + offset, 20 + offset / 2));
            if (repaint)
                view->viewport()->repaint();
        }
        if (!card.frames.front()->despActive())
            state.SkipWithError("the drag ended before its last move");
        card.Send(QEvent::GraphicsSceneMouseRelease, QPointF(20, 20));
    }
    // Seconds per move event.
    state.counters["time_per_move"] =
        benchmark::Counter(double(moves) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["notifications_per_drag"] =
        benchmark::Counter(card.modified, benchmark::Counter::kAvgIterations);
}

void BM_DragEvents(benchmark::State &state)
{
    Drag(state, false);
}
void BM_DragEventsWithRepaint(benchmark::State &state)
{
    Drag(state, true);
}

// 360 moves of 10 selected frames, each followed by a repaint of the fitted card view.
void BM_DragTenSelectedWithSnapping(benchmark::State &state)
{
    TCardWithFields card;
    TCardSelection selection(&card.scene, card.image, [&card] {
        QList<TCardFrame> frames;
        for (TRectangle *frame : card.frames)
            frames << TCardFrame{frame, TFrameGeometry::NoRatio};
        return frames;
    });
    int modified = 0;
    selection.OnModified = [&modified](const QString &) { ++modified; };
    card.image->OnMouseDown = [&selection](Qt::MouseButton, Qt::KeyboardModifiers keys, QPointF pos) {
        selection.Press(pos, keys);
    };
    selection.Select(QList<TRectangle *>(card.frames.begin(), card.frames.begin() + 10));
    TCardView view(&card.scene, nullptr);
    view.resize(900, 580);
    view.show();
    view.Fit();
    QCoreApplication::processEvents();
    // Three times out and back, ending where the press was.
    const int moves = 360;
    int snapped = 0;
    for (auto _ : state) {
        card.Send(QEvent::GraphicsSceneMousePress, QPointF(20, 20));
        // Right by up to 30 units and down by up to 60 over the other frames, and back.
        for (int i = 1; i <= moves; ++i) {
            const int phase = i % 120;
            const qreal offset = phase <= 60 ? phase : 120 - phase;
            card.Send(QEvent::GraphicsSceneMouseMove, QPointF(20 + offset / 2, 20 + offset));
            snapped += !selection.Guides().isEmpty();
            view.viewport()->repaint();
        }
        card.Send(QEvent::GraphicsSceneMouseRelease, QPointF(20, 20));
    }
    if (selection.Selected().size() != 10)
        state.SkipWithError("the selection was lost");
    state.counters["time_per_move"] =
        benchmark::Counter(double(moves) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["moves_with_guides"] = benchmark::Counter(snapped, benchmark::Counter::kAvgIterations);
    state.counters["notifications_per_drag"] =
        benchmark::Counter(modified, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_DragEvents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DragEventsWithRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DragTenSelectedWithSnapping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
