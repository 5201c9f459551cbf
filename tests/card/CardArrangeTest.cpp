#include "card/CardArrange.h"

#include <gtest/gtest.h>

using namespace CardArrange;

namespace {

const QSizeF Card(435, 273);

std::string Text(const QList<QRectF> &rects)
{
    std::string text;
    for (const QRectF &r : rects)
        text += "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                "x" + std::to_string(r.height()) + ")";
    return text;
}

} // namespace

TEST(CardArrange, AlignLinesUpOnTheSelectionsBoundsOrASingleFrameOnTheCard)
{
    const QList<QRectF> three{{10, 20, 50, 10}, {40, 60, 100, 30}, {200, 5, 20, 20}};
    const struct
    {
        TAlign how;
        QList<QRectF> rects;
        QList<QRectF> expected;
    } cases[] = {
        {TAlign::Left, three, {{10, 20, 50, 10}, {10, 60, 100, 30}, {10, 5, 20, 20}}},
        {TAlign::Right, three, {{170, 20, 50, 10}, {120, 60, 100, 30}, {200, 5, 20, 20}}},
        {TAlign::Top, three, {{10, 5, 50, 10}, {40, 5, 100, 30}, {200, 5, 20, 20}}},
        {TAlign::Bottom, three, {{10, 80, 50, 10}, {40, 60, 100, 30}, {200, 70, 20, 20}}},
        {TAlign::CentreX, three, {{90, 20, 50, 10}, {65, 60, 100, 30}, {105, 5, 20, 20}}},
        {TAlign::CentreY, three, {{10, 42.5, 50, 10}, {40, 32.5, 100, 30}, {200, 37.5, 20, 20}}},
        {TAlign::Right, {{10, 20, 50, 10}}, {{385, 20, 50, 10}}},
        {TAlign::Bottom, {{10, 20, 50, 10}}, {{10, 263, 50, 10}}},
        {TAlign::CentreX, {{10, 20, 55, 10}}, {{190, 20, 55, 10}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Aligned(c.rects, c.how, Card), c.expected)
            << int(c.how) << " " << Text(Aligned(c.rects, c.how, Card));
}

TEST(CardArrange, DistributeLeavesEqualGapsBetweenNeighboursInTheGivenOrder)
{
    // Given out of order, with unequal widths: the outer two stay, the gap is (200 - 100) / 3.
    const QList<QRectF> rects{{150, 0, 30, 10}, {0, 50, 40, 10}, {170, 9, 30, 10}, {60, 3, 0, 10}};
    const QList<QRectF> across = Distributed(rects, Qt::Horizontal);
    const qreal gap = (200.0 - 100) / 3;
    EXPECT_DOUBLE_EQ(across[1].left(), 0);
    EXPECT_DOUBLE_EQ(across[3].left(), 40 + gap);
    EXPECT_DOUBLE_EQ(across[0].left(), 40 + 2 * gap);
    EXPECT_DOUBLE_EQ(across[2].left(), 170);
    for (int i = 0; i < rects.size(); ++i)
        EXPECT_EQ(across[i].top(), rects[i].top()) << i;
    const QList<QRectF> down = Distributed({{0, 0, 5, 10}, {0, 100, 5, 20}, {0, 30, 5, 10}}, Qt::Vertical);
    EXPECT_DOUBLE_EQ(down[2].top(), 50);
    // Two frames have no space between them to share.
    const QList<QRectF> two{{0, 0, 5, 5}, {50, 0, 5, 5}};
    EXPECT_EQ(Distributed(two, Qt::Horizontal), two);
}

TEST(CardArrange, CentringAndNudgingMoveTheGroupAsOneAndKeepItOnTheCard)
{
    const QList<QRectF> group{{10, 10, 40, 20}, {60, 40, 40, 20}};
    EXPECT_EQ(CentredOnCard(group, Card), (QList<QRectF>{{172.5, 111.5, 40, 20}, {222.5, 141.5, 40, 20}}));
    const struct
    {
        QPointF step;
        QPointF expectedFirst;
    } nudges[] = {
        {{1, 0}, {11, 10}},    {{0, -10}, {10, 0}},   {{-10, 10}, {0, 20}},
        {{400, 0}, {345, 10}}, {{0, 300}, {10, 223}},
    };
    for (const auto &n : nudges) {
        const QList<QRectF> moved = Nudged(group, n.step, Card);
        EXPECT_EQ(moved[0].topLeft(), n.expectedFirst) << n.step.x() << "," << n.step.y();
        EXPECT_EQ(moved[1].topLeft() - moved[0].topLeft(), QPointF(50, 30));
    }
}

TEST(CardArrange, SnappingTakesTheNearestLineWithinTheToleranceAndShowsItsGuide)
{
    const TSnapper snapper({{100, 100, 50, 20}}, Card, 4);
    const struct
    {
        const char *what;
        QRectF moving;
        QPointF correction;
        QList<QLineF> guides;
    } cases[] = {
        {"near nothing", {20, 30, 30, 10}, {0, 0}, {}},
        {"left edge to the card's", {3, 30, 30, 10}, {-3, 0}, {{0, 0, 0, 273}}},
        {"centre to the card's centre lines",
         {200, 128, 35, 15},
         {0, 1},
         {{217.5, 0, 217.5, 273}, {0, 136.5, 435, 136.5}}},
        {"right edge to the other's left, top to its bottom",
         {68, 122, 30, 10},
         {2, -2},
         {{100, 0, 100, 273}, {0, 120, 435, 120}}},
        {"beyond the tolerance", {105, 60, 30, 10}, {0, 0}, {}},
        {"the nearer of two wins", {146, 50, 10, 10}, {-1, 0}, {{150, 0, 150, 273}}},
    };
    for (const auto &c : cases) {
        const TSnap snap = snapper.SnapRect(c.moving);
        EXPECT_EQ(snap.correction, c.correction) << c.what;
        EXPECT_EQ(snap.guides, c.guides) << c.what;
    }
    const TSnap corner = snapper.SnapPoint({432, 98});
    EXPECT_EQ(corner.correction, QPointF(3, 2));
    EXPECT_EQ(corner.guides, (QList<QLineF>{{435, 0, 435, 273}, {0, 100, 435, 100}}));
}

TEST(CardArrange, ASelectionMovesByOneOffsetSnappedAndKeptOnTheCard)
{
    const QList<QRectF> start{{10, 10, 40, 20}, {60, 40, 40, 20}};
    TSelectionDrag drag(start, 1, TSelectionDrag::TMode::Move, {70, 50}, Card, {17, 17});
    const TSnapper snapper({{300, 200, 50, 50}}, Card, 4);
    // Unsnapped, the pointer's offset; snapped, the bounds' right edge lands on the other's left.
    EXPECT_EQ(drag.At({80, 55}, nullptr), Moved(start, {10, 5}));
    EXPECT_TRUE(drag.Guides().isEmpty());
    const QList<QRectF> snapped = drag.At({268, 100}, &snapper);
    EXPECT_EQ(snapped, Moved(start, {200, 50}));
    EXPECT_EQ(drag.Guides(), (QList<QLineF>{{300, 0, 300, 273}}));
    // Pulled past the card's edge the group stops there; a pull far off shows no guide.
    EXPECT_EQ(drag.At({-100, 300}, &snapper), Moved(start, {-10, 213}));
    EXPECT_TRUE(drag.Guides().isEmpty());
    // Snapped to the other's right edge, the group would leave the card: it stops at the edge
    // and the guide it no longer lies on goes.
    EXPECT_EQ(drag.At({408, 50}, &snapper), Moved(start, {335, 0}));
    EXPECT_TRUE(drag.Guides().isEmpty());
}

TEST(CardArrange, ASelectionResizesByTheLeadsChangeWithinTheCardAndTheSmallestSize)
{
    const QList<QRectF> start{{10, 10, 40, 20}, {380, 40, 40, 30}};
    TSelectionDrag drag(start, 0, TSelectionDrag::TMode::Resize, {48, 28}, Card, {17, 17});
    const TSnapper snapper({{100, 100, 50, 20}}, Card, 4);
    const QList<QRectF> grown = drag.At({97, 30}, &snapper);
    // The lead's corner snaps to x 100; the other frame grows as much but stops at the card's edge.
    EXPECT_EQ(grown[0], QRectF(10, 10, 90, 22));
    EXPECT_EQ(grown[1], QRectF(380, 40, 55, 32));
    EXPECT_EQ(drag.Guides(), (QList<QLineF>{{100, 0, 100, 273}}));
    const QList<QRectF> shrunk = drag.At({0, 0}, nullptr);
    EXPECT_EQ(shrunk[0].size(), QSizeF(17, 17));
    EXPECT_EQ(shrunk[1].size(), QSizeF(17, 17));
}

TEST(CardArrange, PastedFieldsGoOffsetOnTheCardAndAKindTheSideHoldsIsRefused)
{
    const auto field = [](const QString &kind, const QRectF &rec) {
        TCardFieldSettings f;
        f.camp = kind;
        f.text = kind == CardKind::Free ? QStringLiteral("Hello {name}") : QString();
        f.rec = rec;
        f.txt.Italic = true;
        return f;
    };
    const QList<TCardFieldSettings> side{field("name", {0, 0, 50, 20})};
    const QList<TCardFieldSettings> copied{field("name", {10, 10, 50, 20}),
                                           field(CardKind::Free, {20, 30, 100, 20}),
                                           field("email", {400, 260, 30, 10}), field("email", {0, 0, 5, 5})};
    QStringList refused;
    const QList<TCardFieldSettings> pasted = Pasted(side, copied, Card, refused);
    EXPECT_EQ(refused, (QStringList{"name", "email"}));
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(pasted[0].camp, CardKind::Free);
    EXPECT_EQ(pasted[0].rec, QRectF(30, 40, 100, 20));
    EXPECT_EQ(pasted[0].text, "Hello {name}");
    EXPECT_TRUE(pasted[0].txt.Italic);
    // Offset past the card's corner, it stays on the card.
    EXPECT_EQ(pasted[1].rec, QRectF(405, 263, 30, 10));
}
