#pragma once

#include "designer/RectangleControl.h"
#include "template_store/DDBB.h"

#include <QGraphicsItem>

// A card field's text on the canvas: drawn by PaintText into its own rectangle, which follows the
// field's frame. The style gadget edits its settings.
class TText : public QGraphicsItem, public TFrameCompanion
{
public:
    explicit TText(QGraphicsItem *parent = nullptr);

    const QString &Text() const { return FText; }
    void SetText(const QString &text);
    const TTextSettings &Settings() const { return FSettings; }
    void SetSettings(const TTextSettings &settings);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool wordWrap);
    QSizeF Size() const { return FSize; }
    void SetSize(const QSizeF &size);

    void FollowFrame(const QRectF &frame) override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void BoundsChanged();

    QString FText;
    TTextSettings FSettings;
    bool FWordWrap = true;
    QSizeF FSize;
    QRectF FBounds; // the rectangle and any text that runs out of it
};
