/*
 * Paints a colour square with a hue bar and an opacity bar, and turns presses and drags on them
 * into a new colour. The three rectangle methods serve both painting and hit testing, so what is
 * drawn and what is picked stay aligned. A press fixes the part being dragged, and Pick then reads
 * positions against that part alone. The hue is held apart from the colour, because a grey cannot
 * carry one.
 */
#include "canvas/ColorPanel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// The fraction of pos along [from, from + length], clamped to [0, 1].
float Fraction(int pos, int from, int length)
{
    // The last pixel lies at from + length - 1, hence the divisor: with from 0 and length 101, pos
    // 50 gives 0.5 and pos 100 gives 1. A length of 1 or less would divide by zero or less and
    // gives 0.
    return length <= 1 ? 0.0f : std::clamp(float(pos - from) / float(length - 1), 0.0f, 1.0f);
}

} // namespace

TColorPanel::TColorPanel(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(2 * (BarWidth + Gap) + 40, 40);
}

QRect TColorPanel::SquareRect() const
{
    return QRect(0, 0, width() - 2 * (BarWidth + Gap), height());
}

QRect TColorPanel::HueRect() const
{
    // At width 100 the square covers x 0 to 65, this bar 69 to 82 and the opacity bar 86 to 99,
    // with gaps of 3 between.
    return QRect(width() - 2 * BarWidth - Gap, 0, BarWidth, height());
}

QRect TColorPanel::AlphaRect() const
{
    return QRect(width() - BarWidth, 0, BarWidth, height());
}

void TColorPanel::setCurrentColor(const QColor &color)
{
    FColor = color;
    // A grey reports a hue of -1; the previous hue then stays, so the square keeps its tint.
    if (color.hsvHueF() >= 0)
        FHue = color.hsvHueF();
    update();
}

void TColorPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect square = SquareRect();
    QLinearGradient saturation(square.topLeft(), square.topRight());
    saturation.setColorAt(0, Qt::white);
    saturation.setColorAt(1, QColor::fromHsvF(FHue, 1, 1));
    painter.fillRect(square, saturation);
    QLinearGradient value(square.topLeft(), square.bottomLeft());
    value.setColorAt(0, QColor(0, 0, 0, 0));
    value.setColorAt(1, Qt::black);
    // Painted over the saturation gradient: the growing black supplies the value axis, clear at
    // the top and solid at the bottom.
    painter.fillRect(square, value);

    const QRect hue = HueRect();
    QLinearGradient hues(hue.topLeft(), hue.bottomLeft());
    // Hue is a circle, so the seventh stop is the red of the first.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(i == 6 ? 0 : i / 6.0f, 1, 1));
    painter.fillRect(hue, hues);

    const QRect alpha = AlphaRect();
    painter.fillRect(alpha, QBrush(Qt::lightGray, Qt::Dense4Pattern));
    QColor opaque = FColor;
    opaque.setAlpha(255);
    QColor clear = FColor;
    clear.setAlpha(0);
    QLinearGradient opacity(alpha.topLeft(), alpha.bottomLeft());
    opacity.setColorAt(0, opaque);
    opacity.setColorAt(1, clear);
    painter.fillRect(alpha, opacity);

    // Markers: a ring at the colour in the square, lines at its hue and opacity.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FColor.valueF() > 0.5f ? Qt::black : Qt::white, 1.5));
    const QPointF at(square.left() + FColor.hsvSaturationF() * (square.width() - 1),
                     square.top() + (1 - FColor.valueF()) * (square.height() - 1));
    painter.drawEllipse(at, 4, 4);
    painter.setPen(QPen(Qt::black, 2));
    const qreal hueY = hue.top() + FHue * (hue.height() - 1);
    painter.drawLine(QPointF(hue.left(), hueY), QPointF(hue.right(), hueY));
    const qreal alphaY = alpha.top() + (1 - FColor.alphaF()) * (alpha.height() - 1);
    painter.drawLine(QPointF(alpha.left(), alphaY), QPointF(alpha.right(), alphaY));
}

void TColorPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    FDragging = SquareRect().contains(pos)  ? TPart::Square
                : HueRect().contains(pos)   ? TPart::Hue
                : AlphaRect().contains(pos) ? TPart::Alpha
                                            : TPart::None;
    Pick(pos);
}

void TColorPanel::mouseMoveEvent(QMouseEvent *event)
{
    // The part chosen at the press stays in force when the pointer leaves it, and Fraction clamps
    // the position to its edge.
    if (event->buttons() & Qt::LeftButton)
        Pick(event->position().toPoint());
}

void TColorPanel::Pick(QPoint pos)
{
    const float alpha = FColor.alphaF();
    QColor picked;
    switch (FDragging) {
    case TPart::None:
        return;
    case TPart::Square: {
        const QRect square = SquareRect();
        // Uses the kept hue, so dragging to the white edge and back returns to the same tint.
        picked = QColor::fromHsvF(FHue, Fraction(pos.x(), square.left(), square.width()),
                                  1 - Fraction(pos.y(), square.top(), square.height()), alpha);
        break;
    }
    case TPart::Hue: {
        const QRect hue = HueRect();
        FHue = std::min(Fraction(pos.y(), hue.top(), hue.height()), 0.9999f);
        picked = QColor::fromHsvF(FHue, std::max(0.0f, FColor.hsvSaturationF()), FColor.valueF(), alpha);
        break;
    }
    case TPart::Alpha: {
        const QRect bar = AlphaRect();
        picked = FColor;
        picked.setAlphaF(1 - Fraction(pos.y(), bar.top(), bar.height()));
        break;
    }
    }
    if (picked.rgba() == FColor.rgba())
        return;
    FColor = picked.toRgb();
    update();
    emit currentColorChanged(FColor);
}
