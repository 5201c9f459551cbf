#include "card/FrameGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const QSizeF Image(435, 273);
constexpr int NoRatio = TFrameGeometry::NoRatio;

// A 100 x 60 frame at (50, 40) with a 15 x 15 handle (its zone starts at (135, 85)).
struct TFrame
{
    TFrame(QRectF rect = QRectF(50, 40, 100, 60))
    {
        geometry.SetHandleSize(QSizeF(15, 15));
        geometry.SetRect(rect);
    }
    bool Press(float x, float y, int ratio = NoRatio, bool inform = true)
    {
        return geometry.Activar(
            Image, x, y, [this] { ++notifications; }, inform, ratio);
    }
    TFrameGeometry geometry;
    int notifications = 0;
};

struct TPressCase
{
    const char *what;
    float x, y;
    bool taken, resize;
};

class FramePress : public testing::TestWithParam<TPressCase>
{
};

TEST_P(FramePress, BordersAreInsideAndTheHandleZoneStartsAResize)
{
    const TPressCase &c = GetParam();
    TFrame frame;
    EXPECT_EQ(frame.Press(c.x, c.y), c.taken);
    EXPECT_EQ(frame.geometry.sizeActive(), c.taken && c.resize);
    EXPECT_EQ(frame.geometry.despActive(), c.taken && !c.resize);
    EXPECT_FLOAT_EQ(frame.geometry.Opacity(), c.taken ? 0.5f : 0.2f);
    if (c.taken) {
        EXPECT_EQ(frame.geometry.antPos(), QPointF(c.x, c.y));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FramePress,
                         testing::Values(TPressCase{"top_left_corner", 50, 40, true, false},
                                         TPressCase{"bottom_right_corner", 150, 100, true, true},
                                         TPressCase{"left_border", 50, 70, true, false},
                                         TPressCase{"top_border", 90, 40, true, false},
                                         TPressCase{"handle_top_left_corner", 135, 85, true, true},
                                         TPressCase{"just_left_of_handle", 134.9f, 90, true, false},
                                         TPressCase{"just_above_handle", 140, 84.9f, true, false},
                                         TPressCase{"middle", 100, 70, true, false},
                                         TPressCase{"left_of_frame", 49.9f, 70, false, false},
                                         TPressCase{"right_of_frame", 150.1f, 70, false, false},
                                         TPressCase{"above_frame", 100, 39.9f, false, false},
                                         TPressCase{"below_frame", 100, 100.1f, false, false}),
                         [](const testing::TestParamInfo<TPressCase> &info) {
                             return std::string(info.param.what);
                         });

TEST(FrameGeometry, ADeclinedPressStillStoresTheCallersSettingsAndABusyFrameDeclines)
{
    TFrame frame;
    EXPECT_FALSE(frame.Press(10, 10, 76, false));
    EXPECT_EQ(frame.geometry.precentatgeWvsH(), 76);
    EXPECT_FALSE(frame.geometry.informIfModifyed());

    ASSERT_TRUE(frame.Press(60, 50));
    EXPECT_FALSE(frame.Press(60, 50, 76)) << "a frame that moves takes no second press";
    EXPECT_EQ(frame.geometry.precentatgeWvsH(), NoRatio)
        << "the declined press changed the running operation";
}

struct TMoveCase
{
    const char *what;
    QRectF start;
    QPointF press, to;
    QPointF expectedPos;
};

class FrameMove : public testing::TestWithParam<TMoveCase>
{
};

TEST_P(FrameMove, EachAxisIsClampedToTheImageByItself)
{
    const TMoveCase &c = GetParam();
    TFrame frame(c.start);
    ASSERT_TRUE(frame.Press(float(c.press.x()), float(c.press.y())));
    EXPECT_FALSE(frame.geometry.MouseMove(float(c.to.x()), float(c.to.y())));
    EXPECT_EQ(frame.geometry.Rect().topLeft(), c.expectedPos);
    EXPECT_EQ(frame.geometry.Rect().size(), c.start.size());
    EXPECT_TRUE(frame.geometry.despActive());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameMove,
    testing::Values(
        TMoveCase{"free", QRectF(50, 40, 100, 60), {100, 70}, {110, 90}, {60, 60}},
        // The pointer stays on the frame, which is already at the left edge: it still follows vertically.
        TMoveCase{"left_edge_still_follows_down", QRectF(0, 40, 100, 60), {5, 50}, {4, 60}, {0, 50}},
        TMoveCase{"exactly_to_the_left_edge", QRectF(5, 40, 100, 60), {10, 50}, {5, 50}, {0, 40}},
        TMoveCase{"past_the_right_edge_refused", QRectF(330, 40, 100, 60), {400, 50}, {410, 55}, {330, 45}},
        TMoveCase{"exactly_to_the_right_edge", QRectF(330, 40, 100, 60), {400, 50}, {405, 50}, {335, 40}},
        TMoveCase{"past_the_top_refused", QRectF(50, 2, 100, 60), {100, 10}, {90, 5}, {40, 2}},
        TMoveCase{"past_the_bottom_refused", QRectF(50, 210, 100, 60), {100, 220}, {100, 230}, {50, 210}}),
    [](const testing::TestParamInfo<TMoveCase> &info) { return std::string(info.param.what); });

struct TResizeCase
{
    const char *what;
    QRectF start;
    QPointF press, to;
    QSizeF expected;
};

class FrameResize : public testing::TestWithParam<TResizeCase>
{
};

TEST_P(FrameResize, TheWidthStaysWithinTheImageAndTheHeightAboveTheHandle)
{
    const TResizeCase &c = GetParam();
    TFrame frame(c.start);
    ASSERT_TRUE(frame.Press(float(c.press.x()), float(c.press.y())));
    ASSERT_TRUE(frame.geometry.sizeActive());
    EXPECT_FALSE(frame.geometry.MouseMove(float(c.to.x()), float(c.to.y())));
    EXPECT_EQ(frame.geometry.Rect().size(), c.expected);
    EXPECT_EQ(frame.geometry.Rect().topLeft(), c.start.topLeft());
}

// The pointer stays in the handle zone, which lies in the frame: a frame grows by steps no larger
// than the distance between the pointer and its bottom-right corner.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameResize,
    testing::Values(
        TResizeCase{"shrink", QRectF(50, 40, 100, 60), {150, 100}, {145, 95}, {95, 55}},
        TResizeCase{"grow", QRectF(50, 40, 100, 60), {145, 95}, {150, 100}, {105, 65}},
        // The frame's own width may not pass the image's width.
        TResizeCase{
            "widening_past_the_image_refused", QRectF(0, 40, 432, 60), {427, 95}, {431, 99}, {432, 64}},
        TResizeCase{"widening_to_the_image_width", QRectF(0, 40, 430, 60), {425, 95}, {430, 100}, {435, 65}},
        TResizeCase{"width_zero_allowed", QRectF(50, 40, 0.5, 60), {50.5, 100}, {50, 100}, {0, 60}},
        // The height keeps 2 units above the 15-high handle.
        TResizeCase{
            "height_down_to_the_handle_guard", QRectF(50, 40, 100, 20), {149, 59}, {149, 55}, {100, 17}},
        TResizeCase{
            "height_bottom_stays_on_the_image", QRectF(50, 200, 100, 72), {149, 262}, {149, 272}, {100, 73}}),
    [](const testing::TestParamInfo<TResizeCase> &info) { return std::string(info.param.what); });

TEST(FrameGeometry, AFrameAtTheHeightGuardGrowsAgain)
{
    TFrame frame(QRectF(50, 40, 100, 17));
    ASSERT_TRUE(frame.Press(150, 57));
    ASSERT_TRUE(frame.geometry.sizeActive());
    frame.geometry.MouseMove(150, 55); // pulled up: held at the guard
    EXPECT_FLOAT_EQ(float(frame.geometry.Rect().height()), 17);
    frame.geometry.MouseMove(150, 57);
    EXPECT_FLOAT_EQ(float(frame.geometry.Rect().height()), 19);
    EXPECT_TRUE(frame.geometry.sizeActive());
}

TEST(FrameGeometry, LeavingTheFrameOrTheHandleZoneInOneEventEndsTheOperationAndReportsIt)
{
    TFrame moving;
    ASSERT_TRUE(moving.Press(60, 50));
    EXPECT_TRUE(moving.geometry.MouseMove(300, 200));
    EXPECT_FALSE(moving.geometry.Active());
    EXPECT_EQ(moving.geometry.Rect(), QRectF(50, 40, 100, 60)) << "the event that left the frame moved it";
    EXPECT_EQ(moving.geometry.antPos(), QPointF(300, 200));
    EXPECT_EQ(moving.notifications, 1);

    TFrame resizing;
    ASSERT_TRUE(resizing.Press(140, 90));
    EXPECT_TRUE(resizing.geometry.MouseMove(100, 70)) << "the pointer left the handle zone";
    EXPECT_FALSE(resizing.geometry.Active());
    EXPECT_EQ(resizing.geometry.Rect(), QRectF(50, 40, 100, 60));
    EXPECT_EQ(resizing.notifications, 1);
    EXPECT_FLOAT_EQ(resizing.geometry.Opacity(), 0.2f);
}

TEST(FrameGeometry, OneNotificationPerOperationAtItsEndAndNoneWhenNotAsked)
{
    TFrame frame;
    ASSERT_TRUE(frame.Press(60, 50));
    for (int i = 1; i <= 5; ++i)
        frame.geometry.MouseMove(60 + i, 50 + i);
    EXPECT_EQ(frame.notifications, 0);
    frame.geometry.MouseUp();
    EXPECT_EQ(frame.notifications, 1);
    frame.geometry.MouseUp(); // a stray release after the end
    frame.geometry.MouseMove(70, 60);
    EXPECT_EQ(frame.notifications, 1);
    EXPECT_EQ(frame.geometry.Rect(), QRectF(55, 45, 100, 60));

    TFrame silent;
    ASSERT_TRUE(silent.Press(60, 50, NoRatio, false));
    silent.geometry.MouseMove(61, 51);
    silent.geometry.MouseUp();
    EXPECT_EQ(silent.notifications, 0);
    EXPECT_FALSE(silent.geometry.Active());
}

TEST(FrameGeometry, AnIdleFrameOnlyRemembersThePointer)
{
    TFrame frame;
    EXPECT_FALSE(frame.geometry.MouseMove(70, 80));
    EXPECT_EQ(frame.geometry.antPos(), QPointF(70, 80));
    EXPECT_EQ(frame.geometry.Rect(), QRectF(50, 40, 100, 60));
}

struct TRatioCase
{
    const char *what;
    QRectF released;
    QSizeF expected;
};

class FrameRatio : public testing::TestWithParam<TRatioCase>
{
};

TEST_P(FrameRatio, TheReleaseCorrectsTheRatioUnlessItWouldLeaveTheImage)
{
    const TRatioCase &c = GetParam();
    TFrame frame(c.released);
    ASSERT_TRUE(frame.Press(float(c.released.x() + 1), float(c.released.y() + 1), 76));
    frame.geometry.MouseUp();
    EXPECT_FLOAT_EQ(float(frame.geometry.Rect().width()), float(c.expected.width()));
    EXPECT_FLOAT_EQ(float(frame.geometry.Rect().height()), float(c.expected.height()));
    EXPECT_EQ(frame.notifications, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRatio,
    testing::Values(TRatioCase{"too_wide_gets_taller", QRectF(10, 10, 100, 100), {100, 131.57895}},
                    TRatioCase{"too_tall_gets_narrower", QRectF(10, 10, 50, 100), {76, 100}},
                    TRatioCase{"already_right", QRectF(10, 10, 76, 100), {76, 100}},
                    TRatioCase{"taller_past_the_bottom_skipped", QRectF(10, 150, 100, 100), {100, 100}},
                    TRatioCase{"wider_past_the_right_edge_skipped", QRectF(400, 10, 20, 100), {20, 100}}),
    [](const testing::TestParamInfo<TRatioCase> &info) { return std::string(info.param.what); });

TEST(FrameGeometry, TheHandleAndFollowersSeeEveryChange)
{
    TFrame frame;
    int changes = 0;
    frame.geometry.OnGeometryChanged = [&] { ++changes; };
    ASSERT_TRUE(frame.Press(100, 70));
    frame.geometry.MouseMove(101, 70);
    frame.geometry.MouseMove(101, 70); // no change, no call
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(frame.geometry.HandlePos(), QPointF(85, 45));
}

} // namespace

namespace {

TEST(FrameWithinImage, AStoredRectangleIsBroughtOntoTheImage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *what;
        QRectF stored, expected;
    } cases[] = {
        {"on the card", {10, 20, 100, 30}, {10, 20, 100, 30}},
        {"far right", {1e9, 20, 100, 30}, {335, 20, 100, 30}},
        {"far left and up", {-1e9, -5, 100, 30}, {0, 0, 100, 30}},
        {"too wide", {50, 20, 1e308, 30}, {0, 20, 435, 30}},
        {"too tall past the bottom", {10, 200, 100, 300}, {10, 0, 100, 273}},
        {"infinite", {inf, -inf, inf, 30}, {0, 0, 435, 30}},
        {"no numbers", {nan, nan, nan, nan}, {0, 0, 0, 0}},
        {"negative size", {10, 10, -50, -5}, {10, 10, 0, 0}},
    };
    for (const auto &c : cases) {
        const QRectF within = TFrameGeometry::WithinImage(c.stored, Image);
        EXPECT_EQ(within, c.expected) << c.what;
        // What the frame keeps in single precision.
        TFrame frame(within);
        EXPECT_EQ(frame.geometry.Rect(), c.expected) << c.what;
    }
}

TEST(FrameFreePlace, ANewFrameGoesWhereItCoversNothingElseWhereItCoversLeast)
{
    const QSizeF field(150, 30);
    EXPECT_EQ(TFrameGeometry::FreePlace(field, Image, {}), QPointF(0, 0));
    // Beside and below what is taken, touching it.
    EXPECT_EQ(TFrameGeometry::FreePlace(field, Image, {{0, 0, 150, 30}}), QPointF(150, 0));
    EXPECT_EQ(TFrameGeometry::FreePlace(field, Image, {{0, 0, 435, 100}}), QPointF(0, 100));
    // A full card: the place with the least under it.
    EXPECT_EQ(TFrameGeometry::FreePlace(field, Image, {{0, 0, 435, 273}, {0, 0, 435, 200}}), QPointF(0, 200));
    // A frame larger than the card starts at its corner.
    EXPECT_EQ(TFrameGeometry::FreePlace({500, 30}, Image, {}), QPointF(0, 0));
}

} // namespace
