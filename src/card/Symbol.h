#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

// What a card field draws: its text, or a barcode or QR code of its text.
enum class TSymbolKind
{
    None,
    Barcode,
    QrCode
};

// The barcode symbologies a barcode field may use, by their stored names.
namespace Symbology {
inline const QString Code128 = QStringLiteral("code128");
inline const QString Code39 = QStringLiteral("code39");
inline const QString Ean13 = QStringLiteral("ean13");
inline const QString Interleaved2of5 = QStringLiteral("itf");
// The stored names in the order they are offered; an empty name is Code 128.
const QStringList &Names();
// The name an operator reads ("Code 128"), or the stored name when it is unknown.
QString Caption(const QString &name);
} // namespace Symbology

// An encoded symbol in modules, its quiet zone included: the dark modules as rectangles on a grid
// of Width x Height modules. A linear barcode has one row; its bars take the full height drawn.
struct TSymbolModules
{
    int Width = 0;
    int Height = 0;
    bool Linear = false;
    std::vector<QRect> Dark;
};

// Smallest module that stays scannable on a printed card, and the lowest bars, in card units
// (the card is 435 units across 85.6 mm).
constexpr qreal CardUnitsPerMm = 435.0 / 85.6;
constexpr qreal MinModule = 0.25 * CardUnitsPerMm;
constexpr qreal MinBarHeight = 5.0 * CardUnitsPerMm;

// The symbol of one field's text: encoded once per text and symbology, then fitted into the
// field's frame on every paint without distortion, whole modules only.
class TCardSymbol
{
public:
    // kind None draws nothing; symbology is used by barcodes only (empty: Code 128).
    void Set(TSymbolKind kind, const QString &symbology, const QString &text);

    TSymbolKind Kind() const { return FKind; }
    const TSymbolModules &Modules() const { return FModules; }
    // Why the symbol cannot be drawn readably in a frame of that size; empty when it can.
    QString Problem(const QSizeF &frame) const;
    // The symbol fitted into frame, or the mark of its problem.
    void Paint(QPainter &painter, const QRectF &frame) const;

private:
    TSymbolKind FKind = TSymbolKind::None;
    QString FSymbology;
    QString FText;
    TSymbolModules FModules;
    QString FEncodeProblem;
};

// The module size in card units of modules fitted into frame (0 when nothing fits).
qreal FittedModule(const TSymbolModules &modules, const QSizeF &frame);
