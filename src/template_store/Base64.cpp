/*
 * Turns pictures into base64 text and back. Encoding saves the image into a buffer in memory and
 * converts those bytes; photos are first shrunk and laid on white, while other pictures go to PNG
 * as they are. A null picture or a failed encoding raises an exception, so no empty text is
 * returned for storing.
 */
#include "template_store/Base64.h"

#include "base/Exception.h"
#include "template_store/PictureReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>

QImage Base64ToImage(const QString &text)
{
    // Line breaks are common in base64 from other tools (MIME wraps at 76); they carry no data.
    QByteArray encoded = text.toLatin1();
    encoded.removeIf([](char c) { return c == '\r' || c == '\n'; });
    // Without the abort flag Qt skips invalid characters and would pass damaged bytes on to the
    // picture reader.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Exception(QStringLiteral("The picture cannot be decoded: its base64 text is not valid. "
                                       "Load or take the picture again."));
    return PictureReader::Read(decoded.decoded, PictureReader::StoredFormats());
}

namespace {

QString Encoded(const QImage &image, const char *format, int quality)
{
    if (image.isNull())
        throw Exception(QStringLiteral("There is no picture to store. Load or take a picture first."));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        throw Exception(QStringLiteral("The picture cannot be encoded as %1. Load or take the picture again.")
                            .arg(QLatin1String(format)));
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

QString ImageToBase64(const QImage &image)
{
    return Encoded(image, "PNG", -1);
}

QImage PhotoSized(const QImage &photo)
{
    // Smaller photos are never enlarged; one of 2000 by 1500 becomes 1000 by 750.
    if (photo.width() <= LargestPhoto && photo.height() <= LargestPhoto)
        return photo;
    return photo.scaled(LargestPhoto, LargestPhoto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString PhotoToBase64(const QImage &photo)
{
    // A null photo goes straight to Encoded for its "no picture" message, before any scaling or
    // painting.
    if (photo.isNull())
        return Encoded(photo, "JPEG", PhotoQuality);
    const QImage scaled = PhotoSized(photo);
    // JPEG has no alpha: what is see-through shows the card's white, as on the card.
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting has ended
    // before the image is encoded.
    QPainter(&flat).drawImage(0, 0, scaled);
    return Encoded(flat, "JPEG", PhotoQuality);
}
