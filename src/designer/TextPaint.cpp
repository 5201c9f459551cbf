#include "designer/TextPaint.h"

#include <QPainter>
#include <QTextOption>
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

void PaintText(QPainter &painter, const QRectF &rect, const QString &text, const TTextSettings &settings,
               bool wordWrap, bool rightToLeft)
{
    painter.save();
    painter.setFont(TextFont(settings));
    painter.setPen(QColor::fromRgba(settings.FontColor));
    QTextOption option(Horizontal(settings.HorzAlign) | Vertical(settings.VertAlign));
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(rect, text, option);
    painter.restore();
}
