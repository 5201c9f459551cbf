#include "template_store/Base64.h"

#include "base/Exception.h"

#include <QBuffer>
#include <QByteArray>

QImage Base64ToImage(const QString &text)
{
    // Line breaks are common in base64 from other tools (MIME wraps at 76); they carry no data.
    QByteArray encoded = text.toLatin1();
    encoded.removeIf([](char c) { return c == '\r' || c == '\n'; });
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Exception(QStringLiteral("The picture cannot be decoded: its base64 text is not valid. "
                                       "Load or take the picture again."));
    QImage image;
    if (!image.loadFromData(decoded.decoded))
        throw Exception(QStringLiteral("The picture cannot be read: its data is not a picture in a known "
                                       "format. Load or take the picture again."));
    return image;
}

QString ImageToBase64(const QImage &image)
{
    if (image.isNull())
        throw Exception(QStringLiteral("There is no picture to store. Load or take a picture first."));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Exception(
            QStringLiteral("The picture cannot be encoded as PNG. Load or take the picture again."));
    return QString::fromLatin1(png.toBase64());
}
