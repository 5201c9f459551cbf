/*
 * Holds the fixed rules of a card design: which kinds are offered, which carry free text or a
 * code, how large the card is, and how frames and pictures are brought within their limits.
 */
#include "card/CardDesign.h"

#include "card/FrameGeometry.h"

QStringList CardKind::Offered(const QStringList &customFields)
{
    return QStringList{Free, Photo, "user_id", "name", "email", "phone", "user_group"} + customFields +
           QStringList{Barcode, Qr};
}

bool CardKind::HasFreeText(const QString &kind)
{
    return kind == Free || kind == Barcode || kind == Qr;
}

TSymbolKind CardKind::SymbolKindOf(const QString &kind)
{
    if (kind == Barcode)
        return TSymbolKind::Barcode;
    if (kind == Qr)
        return TSymbolKind::QrCode;
    return TSymbolKind::None;
}

QSizeF CardLayout::CardSize(const QString &orientation)
{
    return orientation == Portrait ? QSizeF(CardHeight, CardWidth) : QSizeF(CardWidth, CardHeight);
}

QStringList CardLayout::BringOntoCard(QList<TCardFieldSettings> &fields, const QSizeF &card)
{
    QStringList moved;
    for (TCardFieldSettings &field : fields) {
        const QRectF within = TFrameGeometry::WithinImage(field.rec, card);
        // Skipped fields stay out of the answer, so it names only those that were moved.
        if (within == field.rec)
            continue;
        field.rec = within;
        moved << "\"" + field.camp + "\"";
    }
    return moved;
}

QImage BoundedPicture(const QImage &image)
{
    if (image.width() <= CardPictureSide && image.height() <= CardPictureSide)
        return image;
    // A 4800 x 3000 picture becomes 2400 x 1500; one already within the limit is returned above
    // and never enlarged.
    return image.scaled(CardPictureSide, CardPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
