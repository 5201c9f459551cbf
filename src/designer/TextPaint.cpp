/*
 * Turns a card text's settings into a Qt font, alignment flags and pen, then draws or measures the
 * text with them. PaintText and TextBounds take both font and flags from the same two helpers, so
 * measuring and drawing agree on size, alignment and wrapping.
 */
#include "designer/TextPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

Qt::Alignment Horizontal(TTextAlign align)
{
    switch (align) {
    case TTextAlign::Leading:
        return Qt::AlignLeft;
    case TTextAlign::Trailing:
        return Qt::AlignRight;
    case TTextAlign::Center:
        break;
    }
    return Qt::AlignHCenter;
}

Qt::Alignment Vertical(TTextAlign align)
{
    switch (align) {
    case TTextAlign::Leading:
        return Qt::AlignTop;
    case TTextAlign::Trailing:
        return Qt::AlignBottom;
    case TTextAlign::Center:
        break;
    }
    return Qt::AlignVCenter;
}

} // namespace

// The pixel size is kept at 1 or more, as Qt refuses zero: 10.5 gives 11, while 0.4 rounds to 0
// and is raised to 1.
QFont TextFont(const TTextSettings &settings)
{
    QFont font(settings.FontFamily);
    // Whole pixels: a stored fractional size is drawn at the nearest one.
    font.setPixelSize(std::max(1, int(std::lround(settings.FontSize))));
    font.setBold(settings.Bold);
    font.setItalic(settings.Italic);
    font.setUnderline(settings.Underline);
    return font;
}

namespace {

int TextFlags(const TTextSettings &settings, bool wordWrap)
{
    return int(Horizontal(settings.HorzAlign) | Vertical(settings.VertAlign)) |
           (wordWrap ? Qt::TextWordWrap : 0);
}

} // namespace

void PaintText(QPainter &painter, const QRectF &rect, const QString &text, const TTextSettings &settings,
               bool wordWrap, bool rightToLeft)
{
    // Font, pen and layout direction are all changed below; the save and restore pair gives the
    // caller its painter back unchanged.
    painter.save();
    painter.setFont(TextFont(settings));
    painter.setPen(QColor::fromRgba(settings.FontColor));
    // Leading and trailing follow the direction: left and right are mirrored for right-to-left.
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(rect, TextFlags(settings, wordWrap), text);
    painter.restore();
}

QRectF TextBounds(const QRectF &rect, const QString &text, const TTextSettings &settings, bool wordWrap)
{
    const QFontMetricsF metrics(TextFont(settings));
    // The union never comes out smaller than rect, even for a short or empty text.
    return rect | metrics.boundingRect(rect, TextFlags(settings, wordWrap), text);
}
