#include "card/TextPaint.h"

#include <QFontDatabase>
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

QString DefaultFontFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont TextFont(const TTextSettings &settings)
{
    // An empty family would be matched to whatever font the system lists first, often a symbol font.
    QFont font(settings.FontFamily.isEmpty() ? DefaultFontFamily() : settings.FontFamily);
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

namespace {

bool Fits(const QRectF &rect, const QString &text, const TTextSettings &settings, bool wordWrap)
{
    const QFontMetricsF metrics(TextFont(settings));
    const QRectF drawn = metrics.boundingRect(rect, TextFlags(settings, wordWrap), text);
    return drawn.width() <= rect.width() && drawn.height() <= rect.height();
}

// The settings the text is drawn with: the design size lowered to fit when asked.
TTextSettings DrawnSettings(const QRectF &rect, const QString &text, const TTextSettings &settings,
                            bool wordWrap)
{
    TTextSettings drawn = settings;
    drawn.FontSize = FittedFontSize(rect, text, settings, wordWrap);
    return drawn;
}

} // namespace

qreal FittedFontSize(const QRectF &rect, const QString &text, const TTextSettings &settings, bool wordWrap)
{
    const int design = std::max(1, int(std::lround(settings.FontSize)));
    if (!settings.ShrinkToFit || design <= MinShrinkFontSize || Fits(rect, text, settings, wordWrap))
        return settings.FontSize;
    // Larger sizes take more room: the largest size that fits lies between the minimum and the design.
    TTextSettings trial = settings;
    int fits = MinShrinkFontSize;
    int tooLarge = design;
    while (tooLarge - fits > 1) {
        const int middle = (fits + tooLarge) / 2;
        trial.FontSize = middle;
        (Fits(rect, text, trial, wordWrap) ? fits : tooLarge) = middle;
    }
    return fits;
}

void PaintText(QPainter &painter, const QRectF &rect, const QString &text, const TTextSettings &design,
               bool wordWrap, bool rightToLeft)
{
    const TTextSettings settings = DrawnSettings(rect, text, design, wordWrap);
    painter.save();
    // A text still too long at the smallest size stays inside its frame all the same.
    if (settings.ShrinkToFit)
        painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(TextFont(settings));
    painter.setPen(QColor::fromRgba(settings.FontColor));
    // Leading and trailing follow the direction: left and right are mirrored for right-to-left.
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(rect, TextFlags(settings, wordWrap), text);
    painter.restore();
}

QRectF TextBounds(const QRectF &rect, const QString &text, const TTextSettings &settings, bool wordWrap)
{
    if (settings.ShrinkToFit)
        return rect;
    const QFontMetricsF metrics(TextFont(settings));
    return rect | metrics.boundingRect(rect, TextFlags(settings, wordWrap), text);
}
