#include "canvas/RectangleControl.h"
#include "SceneMouse.h"
#include "canvas/CanvasImage.h"
#include "designer/TextItem.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A card: the image at the origin, one field frame with its 15 x 15 handle carrying a text, and an
// owner that offers every left press to the frame.
struct TCard
{
    TCard()
    {
        image->SetSize(QSizeF(435, 273));
        scene.addItem(image);
        scene.addItem(text);
        scene.addItem(frame);
        auto *handle = new TRectangle;
        handle->SetGeometry(QRectF(0, 0, 15, 15));
        frame->SetSizeRec(handle);
        frame->SetControl(text);
        frame->SetGeometry(QRectF(50, 40, 100, 60));
        image->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPointF pos) {
            if (button == Qt::LeftButton)
                frame->Activar(
                    image, float(pos.x()), float(pos.y()), [this] { ++modified; }, true, -1);
        };
    }
    QGraphicsScene scene{0, 0, 435, 273};
    TCanvasImage *image = new TCanvasImage;
    TText *text = new TText;
    TRectangle *frame = new TRectangle;
    int modified = 0;
};

TEST(RectangleControl, AFramePressedOverTheImageFollowsItsMovesAndCarriesItsTextAndHandle)
{
    TCard card;
    EXPECT_EQ(card.text->pos(), QPointF(50, 40));
    EXPECT_EQ(card.frame->SizeRec()->pos(), QPointF(85, 45))
        << "the handle is not in the bottom-right corner";

    SendSceneMouse(card.scene, QEvent::GraphicsSceneMousePress, QPointF(60, 50));
    ASSERT_TRUE(card.frame->despActive());
    EXPECT_FLOAT_EQ(card.frame->opacity(), 0.5);
    EXPECT_TRUE(card.image->hasCursor());
    EXPECT_EQ(card.image->cursor().shape(), Qt::PointingHandCursor);

    for (int step = 1; step <= 10; ++step)
        SendSceneMouse(card.scene, QEvent::GraphicsSceneMouseMove, QPointF(60 + step, 50 + step));
    EXPECT_EQ(card.frame->Geometry(), QRectF(60, 50, 100, 60));
    EXPECT_EQ(card.frame->pos(), QPointF(60, 50));
    EXPECT_EQ(card.text->pos(), QPointF(60, 50));
    EXPECT_EQ(card.text->boundingRect().size(), QSizeF(100, 60));
    EXPECT_EQ(card.modified, 0);

    SendSceneMouse(card.scene, QEvent::GraphicsSceneMouseRelease, QPointF(70, 60));
    EXPECT_FALSE(card.frame->despActive());
    EXPECT_FLOAT_EQ(card.frame->opacity(), 0.2);
    EXPECT_FALSE(card.image->hasCursor());
    EXPECT_EQ(card.modified, 1);
    EXPECT_FALSE(card.image->OnMouseMove) << "the frame left its handlers on the image";
    EXPECT_FALSE(card.image->OnMouseUp);
}

TEST(RectangleControl, AResizeByTheHandleMovesTheHandleAndTheText)
{
    TCard card;
    SendSceneMouse(card.scene, QEvent::GraphicsSceneMousePress, QPointF(145, 95));
    ASSERT_TRUE(card.frame->sizeActive());
    SendSceneMouse(card.scene, QEvent::GraphicsSceneMouseMove, QPointF(149, 99));
    SendSceneMouse(card.scene, QEvent::GraphicsSceneMouseRelease, QPointF(149, 99));
    EXPECT_EQ(card.frame->Geometry(), QRectF(50, 40, 104, 64));
    EXPECT_EQ(card.frame->SizeRec()->pos(), QPointF(89, 49));
    EXPECT_EQ(card.text->boundingRect().size(), QSizeF(104, 64));
    EXPECT_EQ(card.modified, 1);
}

TEST(RectangleControl, APressBesideTheFrameIsDeclinedAndAFrameFreedMidDragLeavesNoHandler)
{
    TCard card;
    SendSceneMouse(card.scene, QEvent::GraphicsSceneMousePress, QPointF(300, 200));
    EXPECT_FALSE(card.frame->despActive() || card.frame->sizeActive());
    EXPECT_FALSE(card.image->OnMouseMove);
    SendSceneMouse(card.scene, QEvent::GraphicsSceneMouseRelease, QPointF(300, 200));

    SendSceneMouse(card.scene, QEvent::GraphicsSceneMousePress, QPointF(60, 50));
    ASSERT_TRUE(card.image->OnMouseMove);
    delete card.frame;
    card.frame = nullptr;
    EXPECT_FALSE(card.image->OnMouseMove);
    SendSceneMouse(card.scene, QEvent::GraphicsSceneMouseMove, QPointF(61, 51));
    // The owner's press handler must not use the freed frame.
    card.image->OnMouseDown = nullptr;
    SendSceneMouse(card.scene, QEvent::GraphicsSceneMouseRelease, QPointF(61, 51));
}

} // namespace

namespace {

TEST(RectangleControl, ADragThroughARealViewMovesTheFrameOncePerMouseMove)
{
    TCard card;
    QGraphicsView view(&card.scene);
    view.setFixedSize(480, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto at = [&](qreal x, qreal y) { return view.mapFromScene(QPointF(x, y)); };
    QTest::mouseMove(view.viewport(), at(60, 50));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(60, 50));
    ASSERT_TRUE(card.frame->despActive());
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(view.viewport(), at(60 + step, 50 + step));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(70, 60));
    EXPECT_EQ(card.frame->Geometry(), QRectF(60, 50, 100, 60));
    EXPECT_EQ(card.modified, 1);
}

} // namespace
