#include "card/CardDesign.h"

#include <gtest/gtest.h>

TEST(CardLayoutTest, APortraitCardIsTheLandscapeOneTurned)
{
    EXPECT_EQ(CardLayout::CardSize(CardLayout::Landscape), QSizeF(435, 273));
    EXPECT_EQ(CardLayout::CardSize(CardLayout::Portrait), QSizeF(273, 435));
    // Anything else that a file holds is drawn landscape.
    EXPECT_EQ(CardLayout::CardSize(QStringLiteral("Portrait")), QSizeF(435, 273));
    EXPECT_EQ(CardLayout::CardSize(QString()), QSizeF(435, 273));
}

TEST(CardLayoutTest, FieldsOffTheTurnedCardAreMovedOntoItAndNamed)
{
    QList<TCardFieldSettings> fields{
        {"name", {}, QRectF(10, 10, 150, 30), {}},    // on both
        {"email", {}, QRectF(300, 200, 120, 30), {}}, // right of a portrait card, below its top half
        {"<free>", {}, QRectF(0, 250, 435, 40), {}},  // wider than a portrait card
        {"phone", {}, QRectF(-20, -5, 50, 20), {}},   // off the top-left corner
    };
    const QSizeF portrait = CardLayout::CardSize(CardLayout::Portrait);
    const QStringList moved = CardLayout::BringOntoCard(fields, portrait);

    EXPECT_EQ(moved, (QStringList{"\"email\"", "\"<free>\"", "\"phone\""}));
    EXPECT_EQ(fields[0].rec, QRectF(10, 10, 150, 30));
    const QRectF card(QPointF(), portrait);
    for (const TCardFieldSettings &field : fields)
        EXPECT_TRUE(card.contains(field.rec)) << field.camp.toStdString();
    EXPECT_EQ(fields[1].rec.size(), QSizeF(120, 30));
    EXPECT_EQ(fields[2].rec.width(), portrait.width());
    EXPECT_EQ(fields[3].rec.topLeft(), QPointF(0, 0));

    // Once on the card nothing moves again.
    EXPECT_TRUE(CardLayout::BringOntoCard(fields, portrait).isEmpty());
}
