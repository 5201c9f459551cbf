/*
 * Draws a card side from its design and one user's values, and checks its codes with the same
 * values. RenderSide has DrawCalibrated map the painter to design units, then draws each layer,
 * with PaintField choosing between text and code. FieldText resolves the text for both drawing and
 * checking, so the problems reported concern the content that would be drawn.
 */
#include "card/CardRenderer.h"

#include "card/TextPaint.h"

#include <QPaintDevice>
#include <QPainter>

QString KindValue(const QString &kind, const TPlaceholderValue &valueOf)
{
    // A placeholder that names a free text or code kind becomes empty here, without valueOf being
    // asked.
    if (kind.isEmpty() || CardKind::HasFreeText(kind))
        return QString();
    return valueOf(kind);
}

QString FieldText(const TCardFieldSettings &field, const TPlaceholderValue &valueOf)
{
    if (!CardKind::HasFreeText(field.camp))
        return KindValue(field.camp, valueOf);
    return ReplacePlaceholders(field.text,
                               [&valueOf](const QString &name) { return KindValue(name, valueOf); });
}

QStringList SideCodeProblems(const TCardSideDesign &side, const TPlaceholderValue &valueOf)
{
    QStringList problems;
    TCardSymbol symbol;
    for (const TCardFieldSettings &field : side.fields) {
        const TSymbolKind kind = CardKind::SymbolKindOf(field.camp);
        if (kind == TSymbolKind::None)
            continue;
        // The symbol is shared by the fields of the side, so it must be set for this one before
        // its problem is asked for.
        symbol.Set(kind, field.txt.Symbology, FieldText(field, valueOf));
        if (const QString problem = symbol.Problem(field.rec.size()); !problem.isEmpty())
            problems << field.camp + ": " + problem;
    }
    return problems;
}

QStringList CardCodeProblems(const TCardSideDesign &front, const TCardSideDesign *back,
                             const TPlaceholderValue &valueOf)
{
    QStringList problems = SideCodeProblems(front, valueOf);
    if (back)
        for (const QString &problem : SideCodeProblems(*back, valueOf))
            problems << "Back, " + problem;
    return problems;
}

void PaintField(QPainter &painter, const QRectF &rect, const QString &text, const TTextSettings &settings,
                const TCardSymbol &symbol, bool wordWrap)
{
    if (symbol.Kind() == TSymbolKind::None)
        PaintText(painter, rect, text, settings, wordWrap);
    else
        symbol.Paint(painter, rect);
}

void DrawCalibrated(QPainter &painter, const QRectF &target, const QSizeF &content,
                    const TPrinterCalibration &calibration, const std::function<void(QPainter &)> &draw)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPaintDevice *device = painter.device();
    // Combined with the painter's current transform, so a mapping the caller has set still
    // applies.
    painter.setTransform(calibration.Transform(target, device->logicalDpiX(), device->logicalDpiY()), true);
    // Set while coordinates are still those of the target, before the translate and scale below;
    // intersecting keeps a clip the caller already had.
    painter.setClipRect(target, Qt::IntersectClip);
    // Translate must come before scale, or the offset would be scaled too. For a 435 x 273 content
    // on an 870 x 546 target at (100, 50), the point (10, 10) lands on (120, 70) before
    // calibration. The content's width and height must not be zero.
    painter.translate(target.topLeft());
    painter.scale(target.width() / content.width(), target.height() / content.height());
    draw(painter);
    painter.restore();
}

void RenderSide(QPainter &painter, const TCardSideDesign &side, const TCardData &data, const QRectF &target,
                const TPrinterCalibration &calibration)
{
    const QSizeF card = CardLayout::CardSize(side.orientation);
    DrawCalibrated(painter, target, card, calibration, [&](QPainter &p) {
        if (!side.background.isNull()) {
            // A PDF would take the background for a photo and re-encode it as JPEG: it goes in as
            // its pixels are. The photo stays Qt's JPEG at its own size.
            p.save();
            p.setRenderHint(QPainter::LosslessImageRendering);
            p.drawImage(QRectF(QPointF(0, 0), card), side.background, QRectF(side.background.rect()));
            p.restore();
        }
        // The photo lies under every text, where the last photo field is.
        const TCardFieldSettings *photo = nullptr;
        for (const TCardFieldSettings &field : side.fields)
            if (field.camp == CardKind::Photo)
                photo = &field;
        // The whole photo is stretched to the frame, whatever its proportions.
        if (photo && !data.photo.isNull())
            p.drawImage(photo->rec, data.photo, QRectF(data.photo.rect()));
        TCardSymbol symbol;
        for (const TCardFieldSettings &field : side.fields) {
            if (field.camp == CardKind::Photo)
                continue;
            const QString text = FieldText(field, data.valueOf);
            // Called for text fields too: the kind None sends PaintField to the text, where a
            // skipped call would leave the previous field's code in place.
            symbol.Set(CardKind::SymbolKindOf(field.camp), field.txt.Symbology, text);
            PaintField(p, field.rec, text, field.txt, symbol);
        }
    });
}
