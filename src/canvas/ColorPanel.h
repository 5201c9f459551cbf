#pragma once

#include <QColor>
#include <QWidget>

// A compact colour picker: saturation and value in a square, hue and opacity in two bars beside it.
class TColorPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BarWidth = 14;
    static constexpr int Gap = 3;

    explicit TColorPanel(QWidget *parent = nullptr);

    QColor currentColor() const { return FColor; }
    // Shows color without reporting a change.
    void setCurrentColor(const QColor &color);

    QRect SquareRect() const;
    QRect HueRect() const;
    QRect AlphaRect() const;

signals:
    // The operator picked a colour.
    void currentColorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    enum class TPart
    {
        None,
        Square,
        Hue,
        Alpha
    };
    void Pick(QPoint pos);

    QColor FColor = Qt::black;
    float FHue = 0; // kept for greys, whose own hue is undefined
    TPart FDragging = TPart::None;
};
