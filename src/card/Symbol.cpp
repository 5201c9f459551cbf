/*
 * Turns a text into a QR code or linear barcode and paints it into a frame. Set encodes through
 * Zint and keeps the result as rectangles counted in modules, with the quiet zone included, or
 * else a problem text. Problem adds the check that depends on the frame's size, and Paint draws
 * either the code or a visible mark with the reason. Encoding thus happens once per change of
 * content, while sizes are worked out at each painting, where modules are fitted to whole device
 * pixels if the painter's transform allows it.
 */
#include "card/Symbol.h"

#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>
#include <zint.h>

namespace {

// One row of the table of linear symbologies. The offered names, the captions, the encoder's code
// and the quiet zones all come from it; limits on the characters are kept apart, in
// CharacterSetProblem.
struct TSymbologyInfo
{
    const QString &name;
    const char *caption;
    int zint;
    int quietLeft;
    int quietRight;
};

// Quiet zones in modules, as each symbology's standard asks.
const TSymbologyInfo Linear[] = {
    {Symbology::Code128, "Code 128", BARCODE_CODE128, 10, 10},
    {Symbology::Code39, "Code 39", BARCODE_CODE39, 10, 10},
    {Symbology::Ean13, "EAN-13", BARCODE_EANX, 11, 7},
    {Symbology::Interleaved2of5, "Interleaved 2 of 5", BARCODE_C25INTER, 10, 10},
};
const int QrQuietZone = 4;
const int QrLevelM = 2;
const int EciUtf8 = 26;

// An empty name stands for Code 128; an unknown one gives nullptr, which callers must handle.
const TSymbologyInfo *Find(const QString &name)
{
    const QString wanted = name.isEmpty() ? Symbology::Code128 : name;
    for (const TSymbologyInfo &info : Linear)
        if (info.name == wanted)
            return &info;
    return nullptr;
}

// Keeps messages short: 40 characters pass unchanged, 41 become the first 40 and the mark.
QString Excerpt(const QString &text)
{
    constexpr int Limit = 40;
    return text.size() <= Limit ? text : text.left(Limit) + QStringLiteral("[...]");
}

// What the symbology itself cannot hold, found before the encoder would quietly change the text.
QString CharacterSetProblem(const TSymbologyInfo &info, const QString &text)
{
    if (info.name == Symbology::Code39 && !QRegularExpression("^[0-9A-Z .$/+%-]*$").match(text).hasMatch())
        return QStringLiteral("Code 39 holds only capital letters, digits, space and - . $ / + %.");
    if (info.name == Symbology::Ean13 && !QRegularExpression("^[0-9]{12,13}$").match(text).hasMatch())
        return QStringLiteral("EAN-13 holds 12 digits, or 13 with the check digit.");
    // The digits are encoded in pairs, so "1234" passes and "123" is refused.
    if (info.name == Symbology::Interleaved2of5 &&
        !QRegularExpression("^([0-9][0-9])+$").match(text).hasMatch())
        return QStringLiteral("Interleaved 2 of 5 holds an even number of digits.");
    return {};
}

// Lets unique_ptr release the symbol, and the vector output it owns, on each way out of Encode.
struct TZintDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

// Encodes with Zint and reads its vector output back as modules; a warning counts as a failure,
// so nothing is ever drawn that differs from the text.
QString Encode(int zintSymbology, bool qr, const QString &text, TSymbolModules &modules)
{
    const std::unique_ptr<zint_symbol, TZintDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return QStringLiteral("The code could not be made: out of memory.");
    symbol->symbology = zintSymbology;
    symbol->input_mode = UNICODE_MODE;
    // Without the readable text and without Zint's own quiet zones the output is the bare symbol,
    // so its width counts only the code's modules; AddQuietZone adds the margins later.
    symbol->show_hrt = 0;
    symbol->output_options = BARCODE_NO_QUIET_ZONES;
    symbol->warn_level = WARN_FAIL_ALL;
    if (qr) {
        symbol->option_1 = QrLevelM;
        // Readers take text without a character set mark as Latin-1 or guess; UTF-8 is marked.
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii)
            symbol->eci = EciUtf8;
    }
    const QByteArray data = text.toUtf8();
    const int failed = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()), 0);
    if (failed || !symbol->vector || symbol->width <= 0) {
        // Zint's leading "Error" or "Warning" with its number is cut off, because the rest goes
        // into a sentence made by Set.
        const QString reason =
            QString::fromUtf8(symbol->errtxt).remove(QRegularExpression("^(Error|Warning) [0-9]+: "));
        return reason.isEmpty() ? QStringLiteral("the encoder made no symbol of it.") : reason;
    }
    // The vector output draws one module as this many of its units.
    const float unit = symbol->vector->width / float(symbol->width);
    modules.Width = symbol->width;
    // A linear code is one row high here; the real bar height is taken from the frame when
    // painting.
    modules.Height = qr ? symbol->rows : 1;
    modules.Linear = !qr;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
        // -1 is the foreground colour in Zint's vector output.
        if (r->colour != -1)
            continue;
        // Rounded because the division is done in floats: with a unit of 2, a bar at 6 that is 4
        // wide becomes module 3, 2 modules wide.
        const int x = int(std::lround(r->x / unit));
        const int w = int(std::lround(r->width / unit));
        const int y = qr ? int(std::lround(r->y / unit)) : 0;
        const int h = qr ? int(std::lround(r->height / unit)) : 1;
        modules.Dark.emplace_back(x, y, w, h);
    }
    return {};
}

// Moves the dark modules in by the left and top margin and enlarges the whole. An EAN-13 code of
// 95 modules becomes 113 wide, with its first bar at 11. Linear codes pass 0 for vertical and stay
// one row high.
void AddQuietZone(TSymbolModules &modules, int left, int right, int vertical)
{
    for (QRect &dark : modules.Dark)
        dark.translate(left, vertical);
    modules.Width += left + right;
    modules.Height += 2 * vertical;
}

// Module sizes along x and y, in item units, that are whole device pixels when the painter maps
// straight onto pixels: edges then fall on pixel edges and every module has the same width.
QSizeF WholeModules(const QTransform &device, qreal module, bool square)
{
    // Under rotation or shear, module edges do not follow the pixel grid, so the size is left
    // alone.
    if (device.type() > QTransform::TxScale)
        return {module, module};
    const qreal sx = std::abs(device.m11());
    const qreal sy = std::abs(device.m22());
    const qreal across = square ? std::min(sx, sy) : sx;
    // Rounded down so the symbol does not outgrow its frame; the small addition keeps 2.9999999
    // from dropping to 2. At a scale of 2.5 a module of 1.3 covers 3.25 pixels, is cut to 3 and
    // comes back as 1.2 units. For a square symbol the smaller scale decides for both axes.
    const qreal pixels = std::floor(module * across + 1e-6);
    // Less than one pixel would round to nothing, so the fractional size is kept.
    if (pixels < 1)
        return {module, module};
    return {pixels / sx, square ? pixels / sy : module};
}

// x (or y) moved so that it falls on a device pixel edge.
qreal SnappedX(const QTransform &device, qreal x)
{
    // A scale of 0 would be divided by below.
    if (device.type() > QTransform::TxScale || device.m11() == 0)
        return x;
    // With scale 2 and shift 1, x 3.2 lies at pixel 7.4, is rounded to 7 and comes back as 3.
    const qreal at = device.m11() * x + device.dx();
    return (std::round(at) - device.dx()) / device.m11();
}

// The same for y, with the vertical scale and shift.
qreal SnappedY(const QTransform &device, qreal y)
{
    if (device.type() > QTransform::TxScale || device.m22() == 0)
        return y;
    const qreal at = device.m22() * y + device.dy();
    return (std::round(at) - device.dy()) / device.m22();
}

void PaintMark(QPainter &painter, const QRectF &frame, const QString &problem)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(200, 0, 0);
    painter.setPen(QPen(red, 1));
    painter.setBrush(QColor(255, 228, 228));
    painter.drawRect(frame);
    painter.drawLine(frame.topLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomLeft());
    QFont font(QStringLiteral("DejaVu Sans"));
    // A fifth of the frame's height, kept between 4 and 11 pixels: a frame 30 high gets 6.
    font.setPixelSize(std::clamp(int(frame.height() / 5), 4, 11));
    font.setBold(true);
    painter.setFont(font);
    // Set after the border and the cross are drawn, so it limits only the text, which may be too
    // long for the frame.
    painter.setClipRect(frame);
    painter.drawText(frame.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("CANNOT ENCODE\n") + problem);
    painter.restore();
}

} // namespace

const QStringList &Symbology::Names()
{
    // Built on the first call and then shared, in the order of the table.
    static const QStringList names = [] {
        QStringList list;
        for (const TSymbologyInfo &info : Linear)
            list << info.name;
        return list;
    }();
    return names;
}

QString Symbology::Caption(const QString &name)
{
    // An unknown name is returned as its own caption, while an empty one gives "Code 128" through
    // Find.
    const TSymbologyInfo *info = Find(name);
    return info ? QString::fromLatin1(info->caption) : name;
}

// The largest module that fits the frame. A linear code depends on the width alone; a QR code
// takes the tighter side, so 29 x 29 modules in a frame of 58 x 87 give 2.
qreal FittedModule(const TSymbolModules &modules, const QSizeF &frame)
{
    if (modules.Width <= 0 || modules.Height <= 0)
        return 0;
    const qreal across = frame.width() / modules.Width;
    return modules.Linear ? across : std::min(across, frame.height() / modules.Height);
}

void TCardSymbol::Set(TSymbolKind kind, const QString &symbology, const QString &text)
{
    // The symbology counts only for barcodes, so a change of it under a QR code does not encode
    // again.
    const QString used = kind == TSymbolKind::Barcode ? symbology : QString();
    if (kind == FKind && used == FSymbology && text == FText)
        return;
    FKind = kind;
    FSymbology = used;
    FText = text;
    // Cleared before any of the returns below, so a failure cannot leave the modules of the
    // previous text behind.
    FModules = TSymbolModules();
    FEncodeProblem.clear();
    if (kind == TSymbolKind::None)
        return;
    if (text.isEmpty()) {
        FEncodeProblem = QStringLiteral("The text is empty: there is nothing to encode.");
        return;
    }
    if (kind == TSymbolKind::QrCode) {
        FEncodeProblem = Encode(BARCODE_QRCODE, true, text, FModules);
        if (FEncodeProblem.isEmpty())
            AddQuietZone(FModules, QrQuietZone, QrQuietZone, QrQuietZone);
        else
            FEncodeProblem = QStringLiteral("A QR code cannot hold this text (%1 characters): %2")
                                 .arg(text.size())
                                 .arg(FEncodeProblem);
        return;
    }
    const TSymbologyInfo *info = Find(symbology);
    if (!info) {
        FEncodeProblem = QStringLiteral("The barcode symbology \"%1\" is unknown; choose one in the field's "
                                        "style.")
                             .arg(Excerpt(symbology));
        return;
    }
    FEncodeProblem = CharacterSetProblem(*info, text);
    if (FEncodeProblem.isEmpty())
        FEncodeProblem = Encode(info->zint, false, text, FModules);
    // The three values go in with one arg call, so a "%3" inside the quoted text is not taken for
    // a place to fill.
    if (FEncodeProblem.isEmpty())
        AddQuietZone(FModules, info->quietLeft, info->quietRight, 0);
    else
        FEncodeProblem = QStringLiteral("The %1 barcode cannot hold \"%2\": %3")
                             .arg(QString::fromLatin1(info->caption), Excerpt(text), FEncodeProblem);
}

// An encoding problem comes first and does not depend on the frame; only a code that was made is
// measured against it.
QString TCardSymbol::Problem(const QSizeF &frame) const
{
    if (FKind == TSymbolKind::None || !FEncodeProblem.isEmpty())
        return FEncodeProblem;
    const QSizeF needed(FModules.Width * MinModule,
                        FModules.Linear ? MinBarHeight : FModules.Height * MinModule);
    // The tiny allowance absorbs rounding errors. In the message the frame is rounded down and the
    // need up: 57.6 against 58 reads as 57 and 58, not as two equal numbers.
    if (frame.width() + 1e-9 < needed.width() || frame.height() + 1e-9 < needed.height())
        return QStringLiteral("The frame (%1 x %2) is too small for a readable code of this text: make it at "
                              "least %3 x %4, or the text shorter.")
            .arg(std::floor(frame.width()))
            .arg(std::floor(frame.height()))
            .arg(std::ceil(needed.width()))
            .arg(std::ceil(needed.height()));
    return {};
}

void TCardSymbol::Paint(QPainter &painter, const QRectF &frame) const
{
    if (FKind == TSymbolKind::None)
        return;
    // Asked at each painting because the frame's size is not known to Set.
    if (const QString problem = Problem(frame.size()); !problem.isEmpty()) {
        PaintMark(painter, frame, problem);
        return;
    }
    const QTransform device = painter.deviceTransform();
    const QSizeF module = WholeModules(device, FittedModule(FModules, frame.size()), !FModules.Linear);
    // Computed from the fitted module, so the code may be narrower than the frame; centring it
    // leaves the rest on both sides.
    const qreal width = FModules.Width * module.width();
    const qreal height = FModules.Linear ? frame.height() : FModules.Height * module.height();
    const qreal left = SnappedX(device, frame.center().x() - width / 2);
    // Linear bars fill the frame from its top edge, so only a QR code is centred and snapped
    // vertically.
    const qreal top = FModules.Linear ? frame.top() : SnappedY(device, frame.center().y() - height / 2);

    std::vector<QRectF> bars;
    bars.reserve(FModules.Dark.size());
    // Positions are multiples of the module size from one snapped corner, so the bars stay on the
    // same grid; a linear bar ignores its row and takes the full height.
    for (const QRect &dark : FModules.Dark)
        bars.emplace_back(
            left + dark.x() * module.width(), FModules.Linear ? top : top + dark.y() * module.height(),
            dark.width() * module.width(), FModules.Linear ? height : dark.height() * module.height());
    painter.save();
    // Sharp edges on every device; the quiet zone is light whatever the card shows beneath.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The white area goes down before the bars and covers the quiet zone too, since the module
    // counts include it.
    painter.drawRect(QRectF(left, top, width, height));
    painter.setBrush(Qt::black);
    painter.drawRects(bars.data(), int(bars.size()));
    painter.restore();
}
