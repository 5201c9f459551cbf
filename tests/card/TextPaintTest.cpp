/*
 * Checks how a text is laid out and painted inside a rectangle of a card. TTextSettings carries
 * the font, colour, alignment and shrink option; TextFont turns it into a font, PaintText draws
 * with it, and TextBounds and FittedFontSize measure without drawing. The tests paint black or
 * coloured text on a white picture and look at the box around the ink, so they see where the text
 * really lands. The shrink tests also compare that ink with the measured sizes, since measuring
 * and painting have to agree.
 */
#include "card/TextPaint.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The box around every pixel that is not white, or an empty rectangle.
QRect InkBox(const QImage &image)
{
    // Uniting an empty QRect with another gives the other one, so the first pixel found starts the
    // box. Even a faint antialiased pixel counts as ink here.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage Painted(const QString &text, const TTextSettings &settings, QSize size = QSize(300, 150))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintText(painter, QRectF(QPointF(0, 0), size), text, settings);
    return image;
}

TTextSettings Sans(int size = 20)
{
    TTextSettings settings;
    // The family is named so that sizes and positions do not depend on which default font the
    // system has.
    settings.FontFamily = "Liberation Sans";
    settings.FontSize = size;
    return settings;
}

// One alignment pair and the cell of a three by three grid in which its ink is expected.
struct TAlignCase
{
    const char *what;
    TTextAlign horizontal, vertical;
    int column, row; // third of the rectangle the ink must stay in: 0, 1, 2
};

class TextAlignment : public testing::TestWithParam<TAlignCase>
{
};

TEST_P(TextAlignment, TheInkLandsInTheThirdOfTheRectangleTheAlignmentsName)
{
    const TAlignCase &c = GetParam();
    TTextSettings settings = Sans();
    settings.HorzAlign = c.horizontal;
    settings.VertAlign = c.vertical;
    const QImage image = Painted("Ann", settings);
    const QRect ink = InkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    // The picture is 300 by 150 pixels, so a cell is 100 by 50. For bottom_right, column 2 and row
    // 2 give the cell that starts at (200, 100).
    const QRect third(c.column * 100, c.row * 50, 100, 50);
    EXPECT_TRUE(third.contains(ink)) << "ink at " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                     << ink.height();
    // Leading and trailing texts touch their edge (a few pixels of side bearing aside).
    const int expectedEdge[] = {150, 0, 299}; // centre, left, right
    const int edge = c.horizontal == TTextAlign::Center    ? ink.center().x()
                     : c.horizontal == TTextAlign::Leading ? ink.left()
                                                           : ink.right();
    // The table of edges is indexed by the number of the alignment, so its order has to follow the
    // order of the values in TTextAlign.
    EXPECT_NEAR(edge, expectedEdge[int(c.horizontal)], 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextAlignment,
    testing::Values(TAlignCase{"top_left", TTextAlign::Leading, TTextAlign::Leading, 0, 0},
                    TAlignCase{"top_center", TTextAlign::Center, TTextAlign::Leading, 1, 0},
                    TAlignCase{"top_right", TTextAlign::Trailing, TTextAlign::Leading, 2, 0},
                    TAlignCase{"middle_left", TTextAlign::Leading, TTextAlign::Center, 0, 1},
                    TAlignCase{"middle_center", TTextAlign::Center, TTextAlign::Center, 1, 1},
                    TAlignCase{"middle_right", TTextAlign::Trailing, TTextAlign::Center, 2, 1},
                    TAlignCase{"bottom_left", TTextAlign::Leading, TTextAlign::Trailing, 0, 2},
                    TAlignCase{"bottom_center", TTextAlign::Center, TTextAlign::Trailing, 1, 2},
                    TAlignCase{"bottom_right", TTextAlign::Trailing, TTextAlign::Trailing, 2, 2}),
    [](const testing::TestParamInfo<TAlignCase> &info) { return std::string(info.param.what); });

TEST(TextPaint, ATextWithoutAFamilyIsDrawnInTheSystemsTextFont)
{
    ASSERT_FALSE(DefaultFontFamily().isEmpty());
    // QFontInfo tells the family that is really used after matching, so both sides are compared as
    // resolved fonts and not as the names asked for.
    const QString expected = QFontInfo(QFont(DefaultFontFamily())).family();
    EXPECT_EQ(QFontInfo(TextFont(TTextSettings())).family(), expected);
    // Not left to the font matcher, which here picks a mathematical font for an empty name.
    EXPECT_NE(QFontInfo(TextFont(TTextSettings())).family(), QFontInfo(QFont(QString())).family());
}

TEST(TextPaint, ColourStyleAndWrapComeFromTheSettingsAndThePainterIsLeftAsItWas)
{
    TTextSettings settings = Sans();
    // The colour is written as alpha, red, green and blue, so this is opaque red.
    settings.FontColor = 0xFFFF0000;
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A pen colour that differs from the text's red shows whether PaintText puts the painter's own
    // state back.
    painter.setPen(Qt::green);
    PaintText(painter, QRectF(0, 0, 300, 150), "Ann", settings);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    painter.end();
    bool red = false;
    // Only pixels wholly covered by a letter have the pure colour, because the edges are blended
    // with white. One such pixel is enough, and both loops stop at it.
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(red) << "no pixel in the text's colour";

    // A long text wraps inside a narrow rectangle, and runs past it on one line when wrapping is off.
    const QString text = "Anna Maria Lopez Garcia";
    QImage narrow(120, 150, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    QPainter wrapped(&narrow);
    PaintText(wrapped, QRectF(0, 0, 120, 150), text, Sans());
    wrapped.end();
    // One line of a 20 pixel font has ink well below 40 pixels high, so a greater height needs a
    // second line.
    EXPECT_GT(InkBox(narrow).height(), 40) << "the text did not wrap onto several lines";

    const QFont font = TextFont(settings);
    EXPECT_EQ(font.pixelSize(), 20);
    settings.Bold = settings.Italic = settings.Underline = true;
    // QFont does not accept a pixel size of zero, so TextFont has to raise it; the check below
    // expects 1.
    settings.FontSize = 0;
    const QFont styled = TextFont(settings);
    EXPECT_TRUE(styled.bold() && styled.italic() && styled.underline());
    EXPECT_EQ(styled.pixelSize(), 1) << "a size of 0 must still give a usable font";
}

TEST(TextPaint, TheBoundsHoldTextThatRunsOutOfItsRectangleAndRightToLeftMirrorsLeading)
{
    const QRectF small(0, 0, 40, 10);
    // Even an empty text has bounds that cover the whole rectangle, and a text that runs out of it
    // widens them further.
    EXPECT_TRUE(TextBounds(small, "", Sans()).contains(small));
    // A word wider than the rectangle, and lines below it.
    const QRectF bounds = TextBounds(small, "Extraordinarily long text", Sans());
    EXPECT_TRUE(bounds.contains(small));
    EXPECT_GT(bounds.width(), 100);
    EXPECT_GT(bounds.height(), 10);

    TTextSettings leading = Sans();
    leading.HorzAlign = TTextAlign::Leading;
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The two flags turn on word wrap and right-to-left. The alignment stays Leading, so only the
    // direction moves the ink into the right third.
    PaintText(painter, QRectF(0, 0, 300, 150), "Ann", leading, true, true);
    painter.end();
    EXPECT_GE(InkBox(image).left(), 200) << "leading is the right edge for right-to-left text";
}

TEST(TextPaint, NamesInHangulCyrillicGreekAndChineseFindTheirGlyphs)
{
    for (const char *name : {"김민준", "Иван Петров", "Γιώργος", "王小明"}) {
        const QString text = QString::fromUtf8(name);
        QTextLayout layout(text, TextFont(Sans()));
        // A QTextLayout has glyphs only after its lines have been made between beginLayout and
        // endLayout.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            // Glyph 0 is the one a font shows for a character it lacks. The layout may take glyphs
            // from several fonts, with a run for each, so all runs are looked through.
            for (const quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << name << ": a missing glyph in "
                                     << run.rawFont().familyName().toStdString();
            glyphs += int(run.glyphIndexes().size());
        }
        // Spaces are left out of the expected count but may have glyphs of their own, so the
        // number found can be greater.
        EXPECT_GE(glyphs, int(QString(text).remove(' ').size())) << name;
        EXPECT_FALSE(InkBox(Painted(QString::fromUtf8(name), Sans())).isEmpty()) << name;
    }
}

struct TShrinkCase
{
    const char *name;
    QSizeF frame;
    int designSize;
    bool wordWrap;
};

class ShrinkToFit : public testing::TestWithParam<TShrinkCase>
{
};

// The frame sits inside a larger picture, so ink that runs out of it is seen.
TEST_P(ShrinkToFit, TheTextStaysInsideItsFrameAndNeverGoesBelowTheMinimum)
{
    const TShrinkCase &c = GetParam();
    TTextSettings settings = Sans(c.designSize);
    settings.ShrinkToFit = true;
    const QRectF frame(QPointF(20, 20), c.frame);
    const QString name = QString::fromUtf8(c.name);
    const qreal fitted = FittedFontSize(frame, name, settings, c.wordWrap);
    EXPECT_GE(fitted, MinShrinkFontSize);
    // A text that already fits keeps its design size: shrinking may lower the size but not raise
    // it.
    EXPECT_LE(fitted, c.designSize);
    EXPECT_EQ(settings.FontSize, c.designSize) << "the design size is kept";

    // The 40 extra pixels put 20 on each side of the frame, which starts at (20, 20).
    QImage image((c.frame + QSizeF(40, 40)).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintText(painter, frame, name, settings, c.wordWrap);
    painter.end();
    const QRect ink = InkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    // A frame with fractional edges is rounded outwards to whole pixels, so ink in a pixel the
    // frame only partly covers still counts as inside.
    EXPECT_TRUE(frame.toAlignedRect().contains(ink))
        << "ink at " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();

    // Without the option the same text runs out of the frame, unless it fits at its design size.
    settings.ShrinkToFit = false;
    // A text that kept its design size may fit without the option as well, so the overflow is
    // expected only where the size was lowered.
    if (fitted < c.designSize) {
        EXPECT_FALSE(frame.contains(TextBounds(frame, name, settings, c.wordWrap)));
    }
}

// The long name appears with and without word wrap, because wrapping lets it use several lines and
// so changes which size fits. The last text is meant to be too long even for the smallest size,
// and its ink must still stay inside the frame.
INSTANTIATE_TEST_SUITE_P(
    NamesAndFrames, ShrinkToFit,
    testing::Values(TShrinkCase{"Ana Lee", {290, 36}, 25, true},
                    TShrinkCase{"Maria Guadalupe Fernández de la Torre Villanueva", {290, 36}, 25, true},
                    TShrinkCase{"Maria Guadalupe Fernández de la Torre Villanueva", {290, 36}, 25, false},
                    TShrinkCase{"Bartholomew-Alexander Konstantinopoulos", {150, 30}, 40, false},
                    TShrinkCase{"Wolfeschlegelsteinhausenbergerdorff", {120, 60}, 30, true},
                    TShrinkCase{"Иван Александрович Преображенский", {200, 30}, 25, true},
                    TShrinkCase{"A name far too long to fit even at the smallest size there is, whatever "
                                "the frame may do about it",
                                {80, 20},
                                25,
                                true}));

TEST(TextPaint, AShrunkTextUsesTheLargestSizeThatFits)
{
    TTextSettings settings = Sans(40);
    settings.ShrinkToFit = true;
    const QRectF frame(0, 0, 200, 30);
    const QString name = "Konstantinopoulos Alexandros";
    const qreal fitted = FittedFontSize(frame, name, settings, false);
    // The size has to lie strictly between the two limits. At either limit the result would say
    // nothing about the search for the largest size that fits.
    ASSERT_GT(fitted, MinShrinkFontSize);
    ASSERT_LT(fitted, 40);
    TTextSettings larger = settings;
    // Shrinking is switched off in the copy, so TextBounds measures at exactly the size set here
    // and does not fit the text again.
    larger.ShrinkToFit = false;
    larger.FontSize = fitted + 1;
    EXPECT_FALSE(frame.contains(TextBounds(frame, name, larger, false))) << "one size larger would not fit";
    larger.FontSize = fitted;
    EXPECT_TRUE(frame.contains(TextBounds(frame, name, larger, false)));
}

} // namespace
