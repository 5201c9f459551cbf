/*
 * Checks barcodes and QR codes both as modules and as painted pixels. A symbol gets its kind,
 * symbology and text through Set; Problem then tells whether it can be shown in a frame of a given
 * size, and Paint draws it. The tests paint into a white picture at printer resolution and measure
 * the dark pixels, or read the module rectangles directly where the exact margins matter. Input
 * that cannot be encoded has to give a short message and a red mark on the card.
 */
#include "card/Symbol.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Card units to pixels of a card printed at dpi.
qreal PixelsPerUnit(int dpi)
{
    // An inch has 25.4 mm, so 300 dpi gives about 11.81 pixels per millimetre, which is then
    // divided by the card units in a millimetre.
    return dpi / 25.4 / CardUnitsPerMm;
}

// The symbol painted into its frame at (10, 10) of a white picture of the card printed at dpi.
QImage Painted(const TCardSymbol &symbol, const QSizeF &frame, int dpi)
{
    const qreal scale = PixelsPerUnit(dpi);
    // The 20 extra units leave 10 on each side of the frame, matching the offset at which the
    // symbol is painted below. The tests that look for the left edge have to allow for this
    // border.
    QImage image(((frame + QSizeF(20, 20)) * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    symbol.Paint(painter, QRectF(QPointF(10, 10), frame));
    return image;
}

bool IsDark(QRgb pixel)
{
    // Antialiasing leaves grey pixels at the edges of bars, so a pixel counts as dark from the
    // middle of the grey scale down.
    return qGray(pixel) < 128;
}

bool IsMarkRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// Lengths of the runs of dark and light pixels along row y, from the first dark pixel to the last.
std::vector<int> Runs(const QImage &image, int y)
{
    // The light border on both sides is skipped, so the list starts and ends with a dark run. On a
    // row without dark pixels first passes the last column, the loop below does not start and the
    // list stays empty.
    std::vector<int> runs;
    int first = 0;
    while (first < image.width() && !IsDark(image.pixel(first, y)))
        ++first;
    int last = image.width() - 1;
    while (last > first && !IsDark(image.pixel(last, y)))
        --last;
    for (int x = first; x <= last;) {
        const bool dark = IsDark(image.pixel(x, y));
        int end = x;
        while (end <= last && IsDark(image.pixel(end, y)) == dark)
            ++end;
        // Here end is one past the run, so end - x is its length. Pixels 5 to 7 dark and 8 light
        // give the runs 3 and 1.
        runs.push_back(end - x);
        x = end;
    }
    return runs;
}

struct TBadCase
{
    // This text appears only in failure messages, so unlike a test name it may hold spaces and
    // commas.
    const char *what;
    TSymbolKind kind;
    QString symbology;
    QString text;
    QSizeF frame;
    const char *told;
};

class SymbolBadInput : public testing::TestWithParam<TBadCase>
{
};

TEST_P(SymbolBadInput, IsToldInShortAndMarkedOnTheCardInRed)
{
    const TBadCase &c = GetParam();
    TCardSymbol symbol;
    symbol.Set(c.kind, c.symbology, c.text);
    const QString problem = symbol.Problem(c.frame);
    EXPECT_TRUE(problem.contains(c.told)) << c.what << ": " << problem.toStdString();
    // Some inputs have 10,000 characters. The limit catches a message that quotes such a text in
    // full.
    EXPECT_LT(problem.size(), 260) << c.what << ": the text is quoted in short";

    // The same frame that was given to Problem is painted, so the message and the mark are checked
    // for the same situation.
    const QImage image = Painted(symbol, c.frame, 300);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += IsMarkRed(image.pixel(x, y));
    EXPECT_GT(red, 0) << c.what << ": the card shows the mark";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SymbolBadInput,
    testing::Values(
        TBadCase{"empty text", TSymbolKind::Barcode, "", "", {150, 40}, "empty"},
        TBadCase{"empty QR", TSymbolKind::QrCode, "", "", {60, 60}, "empty"},
        TBadCase{
            "letters in EAN-13", TSymbolKind::Barcode, Symbology::Ean13, "12345678901A", {150, 40}, "EAN-13"},
        TBadCase{"short EAN-13", TSymbolKind::Barcode, Symbology::Ean13, "1234", {150, 40}, "EAN-13"},
        TBadCase{
            "small letters in Code 39", TSymbolKind::Barcode, Symbology::Code39, "abc", {150, 40}, "Code 39"},
        TBadCase{"odd digits in 2 of 5",
                 TSymbolKind::Barcode,
                 Symbology::Interleaved2of5,
                 "12345",
                 {150, 40},
                 "even number"},
        TBadCase{"another script in Code 128",
                 TSymbolKind::Barcode,
                 "",
                 QString::fromUtf8("Иван"),
                 {150, 40},
                 "cannot hold"},
        TBadCase{"10,000 characters in Code 128",
                 TSymbolKind::Barcode,
                 "",
                 QString(10000, 'x'),
                 {400, 40},
                 "cannot hold"},
        TBadCase{"10,000 characters in a QR code",
                 TSymbolKind::QrCode,
                 "",
                 QString(10000, 'x'),
                 {200, 200},
                 "cannot hold this text (10000 characters)"},
        TBadCase{"an unknown symbology",
                 TSymbolKind::Barcode,
                 "code-from-the-future",
                 "123",
                 {150, 40},
                 "unknown"},
        TBadCase{"a QR frame too small", TSymbolKind::QrCode, "", "12345 Ana Lee", {20, 20}, "too small"},
        TBadCase{"bars too low", TSymbolKind::Barcode, "", "12345", {200, 12}, "too small"},
        TBadCase{
            "bars too narrow", TSymbolKind::Barcode, "", "12345678901234567890", {60, 40}, "too small"}));

TEST(Symbol, TextInAnyScriptGoesIntoAQrCode)
{
    for (const char *text : {"Иван Петров", "王小明", "김민준", "Zoë Ñúñez"}) {
        TCardSymbol symbol;
        symbol.Set(TSymbolKind::QrCode, "", QString::fromUtf8(text));
        EXPECT_EQ(symbol.Problem({80, 80}), "") << text;
    }
}

// Every bar and space is a whole number of equal modules, the quiet zone is light and a QR code
// stays square: what a scanner needs from a printed code.
TEST(Symbol, ModulesAreWholePixelsWithTheQuietZoneKept)
{
    for (const int dpi : {300, 600}) {
        TCardSymbol barcode;
        barcode.Set(TSymbolKind::Barcode, "", "12345678");
        const QSizeF frame(160, 40);
        ASSERT_EQ(barcode.Problem(frame), "");
        const QImage bars = Painted(barcode, frame, dpi);
        const std::vector<int> runs = Runs(bars, bars.height() / 2);
        ASSERT_FALSE(runs.empty());
        // The narrowest run is taken as one module. The checks below rest on the encoded text
        // having at least one bar or space of that width.
        const int module = *std::min_element(runs.begin(), runs.end());
        for (const int run : runs)
            EXPECT_EQ(run % module, 0) << dpi << " dpi: a run of " << run << " pixels, module " << module;
        // The runs leave out the quiet zone, which is 10 modules on each side, so 20 are taken off
        // the width.
        EXPECT_EQ(std::accumulate(runs.begin(), runs.end(), 0), (barcode.Modules().Width - 20) * module);
        // Ten modules of light on each side, inside the frame.
        int left = 0;
        while (!IsDark(bars.pixel(left, bars.height() / 2)))
            ++left;
        // The count in left also covers the 10 card units of border around the frame. They are
        // taken off first, and one pixel is allowed for rounding.
        EXPECT_GE(left - int(10 * PixelsPerUnit(dpi)), 10 * module - 1) << dpi;

        TCardSymbol qr;
        qr.Set(TSymbolKind::QrCode, "", "12345 Ana Lee");
        // The frame is wider than it is high on purpose: a code stretched to fill it would not
        // come out square.
        const QImage square = Painted(qr, QSizeF(100, 60), dpi);
        QRect ink;
        for (int y = 0; y < square.height(); ++y)
            for (int x = 0; x < square.width(); ++x)
                if (IsDark(square.pixel(x, y)))
                    ink |= QRect(x, y, 1, 1);
        EXPECT_EQ(ink.width(), ink.height()) << dpi;
        // A QR code keeps 4 light modules on each side, so 8 are taken off the width to get the
        // modules that carry ink.
        const int qrModule = ink.width() / (qr.Modules().Width - 8);
        EXPECT_EQ(ink.width() % (qr.Modules().Width - 8), 0) << dpi;
        EXPECT_GE(qrModule, int(MinModule * PixelsPerUnit(dpi))) << dpi;
    }
}

// Each kind's light margin in modules, on each side, as its standard asks: a swap of EAN-13's
// 11 left and 7 right still scans, so it is checked here.
TEST(Symbol, EachCodeKindKeepsItsOwnQuietZones)
{
    const struct
    {
        TSymbolKind kind;
        QString symbology;
        const char *text;
        int left, right, top, bottom;
    } cases[] = {
        {TSymbolKind::Barcode, Symbology::Code128, "12345678", 10, 10, 0, 0},
        {TSymbolKind::Barcode, Symbology::Code39, "ID-12", 10, 10, 0, 0},
        {TSymbolKind::Barcode, Symbology::Ean13, "4006381333931", 11, 7, 0, 0},
        {TSymbolKind::Barcode, Symbology::Interleaved2of5, "123456", 10, 10, 0, 0},
        {TSymbolKind::QrCode, QString(), "12345 Ana Lee", 4, 4, 4, 4},
    };
    for (const auto &c : cases) {
        TCardSymbol symbol;
        symbol.Set(c.kind, c.symbology, c.text);
        const TSymbolModules &modules = symbol.Modules();
        ASSERT_FALSE(modules.Dark.empty()) << c.text;
        QRect ink;
        for (const QRect &dark : modules.Dark)
            ink |= dark;
        EXPECT_EQ(ink.left(), c.left) << c.text;
        // The right edge of a QRect is its last column, hence the 1. An EAN-13 has 95 modules of
        // bars, so with 11 on the left they end at column 105 of 113, and 113 - 1 - 105 leaves 7.
        EXPECT_EQ(modules.Width - 1 - ink.right(), c.right) << c.text;
        // Top and bottom margins are compared for two-dimensional codes only; the zeros in the
        // rows of the linear kinds are not read.
        if (!modules.Linear) {
            EXPECT_EQ(ink.top(), c.top) << c.text;
            EXPECT_EQ(modules.Height - 1 - ink.bottom(), c.bottom) << c.text;
        }
    }
}

} // namespace
