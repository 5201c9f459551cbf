#pragma once

#include "card/Symbol.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Alignment of a card text in one direction; the values are the stored ordinals.
enum class TTextAlign
{
    Center = 0,
    Leading = 1,
    Trailing = 2
};

// The style of a field's text as the template database keeps it.
struct TTextSettings
{
    QString FontFamily;
    qreal FontSize = 12;
    QRgb FontColor = 0xFF000000; // ARGB, alpha in the top byte
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TTextAlign HorzAlign = TTextAlign::Center;
    TTextAlign VertAlign = TTextAlign::Center;
    // Options kept beside the field's row, which an earlier version of the file does not read:
    // the font is lowered to fit the frame; the symbology of a barcode field (empty: Code 128).
    bool ShrinkToFit = false;
    QString Symbology;

    bool operator==(const TTextSettings &other) const
    {
        return FontFamily == other.FontFamily && FontSize == other.FontSize && FontColor == other.FontColor &&
               Bold == other.Bold && Italic == other.Italic && Underline == other.Underline &&
               HorzAlign == other.HorzAlign && VertAlign == other.VertAlign &&
               ShrinkToFit == other.ShrinkToFit && Symbology == other.Symbology;
    }
    bool operator!=(const TTextSettings &other) const { return !(*this == other); }
};

// One field of a card side: its kind, its free text, its frame in card design units and its text
// style.
struct TCardFieldSettings
{
    QString camp;
    QString text;
    QRectF rec;
    TTextSettings txt;
};

// Field kinds with a meaning of their own; any other kind is a data field.
namespace CardKind {
inline const QString Free = QStringLiteral("<free>");
inline const QString Photo = QStringLiteral("photo");
inline const QString ShowPhoto = QStringLiteral("<show photo>");
inline const QString Barcode = QStringLiteral("<barcode>");
inline const QString Qr = QStringLiteral("<qr>");
// The kinds offered in the grid's kind column: the fixed ones, the user's custom fields, then the codes.
QStringList Offered(const QStringList &customFields);
// Kinds whose text is the operator's own, with placeholders: the free text and the codes.
bool HasFreeText(const QString &kind);
TSymbolKind SymbolKindOf(const QString &kind);
} // namespace CardKind

// The card's sides and its two orientations, by their stored names, and its size in design units.
namespace CardLayout {
inline const QString Front = QStringLiteral("front");
inline const QString Back = QStringLiteral("back");
inline const QString Landscape = QStringLiteral("Landscape");
// Spelled as the template files have always stored it.
inline const QString Portrait = QStringLiteral("Portait");
inline constexpr int CardWidth = 435;
inline constexpr int CardHeight = 273;
// The card's width on paper (ID-1), for the rulers of the design.
inline constexpr qreal CardWidthMm = 85.60;
// The card in design units, landscape unless the orientation is Portrait.
QSizeF CardSize(const QString &orientation);
// Moves the fields lying off a card of that size onto it (a frame off the card could never be
// dragged back); answers their kinds, quoted.
QStringList BringOntoCard(QList<TCardFieldSettings> &fields, const QSizeF &card);
} // namespace CardLayout

// A card printed at 600 dpi needs about 2000 x 1300 pixels: pictures are kept at most this large.
inline constexpr int CardPictureSide = 2400;
// A picture as a card keeps it: at most CardPictureSide pixels either way.
QImage BoundedPicture(const QImage &image);

// One side of a card design: its background (the picture, and the text it is stored as, empty when
// the side has none of its own), its orientation and its fields in their designed order.
struct TCardSideDesign
{
    QImage background;
    QString storedBackground;
    QString orientation = CardLayout::Landscape;
    QList<TCardFieldSettings> fields;

    // Designed when it has fields or a background of its own; an undesigned back is not printed.
    bool Designed() const { return !fields.isEmpty() || !storedBackground.isEmpty(); }
};

// A card design: the template's name and its front and back.
struct TCardDesign
{
    QString name;
    TCardSideDesign front;
    TCardSideDesign back;
};
