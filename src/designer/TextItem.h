#pragma once

#include "canvas/RectangleControl.h"
#include "card/Symbol.h"
#include "template_store/DDBB.h"

#include <QGraphicsItem>
#include <functional>

// A card field's text on the canvas: drawn by PaintText into its own rectangle, which follows the
// field's frame, or drawn as the barcode or QR code of the text. Its settings follow the field's style
// in the card document.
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

    TSymbolKind SymbolKind() const { return FSymbol.Kind(); }
    void SetSymbolKind(TSymbolKind kind);
    // Why the symbol cannot be drawn readably (the card then shows a mark); empty when it can, or
    // when the text is drawn as text.
    QString SymbolProblem() const { return FSymbolProblem; }
    // Called whenever SymbolProblem changes (a new text, symbology or frame size).
    std::function<void()> OnSymbolProblemChanged;
    // Called with the frame the text now follows: the design takes it.
    std::function<void(const QRectF &)> OnFrameFollowed;

    void FollowFrame(const QRectF &frame) override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void BoundsChanged();

    QString FText;
    TTextSettings FSettings;
    TCardSymbol FSymbol;
    QString FSymbolProblem;
    bool FWordWrap = true;
    QSizeF FSize;
    QRectF FBounds; // the rectangle and any text that runs out of it
};
