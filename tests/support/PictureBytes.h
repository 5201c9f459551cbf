#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// A picture's bytes as a file or the server holds them.
inline QByteArray PictureBytes(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A face of one skin tone, 76 x 100 as the card's photo frame.
inline QImage SkinFace(QRgb colour = qRgb(255, 221, 176))
{
    QImage face(76, 100, QImage::Format_RGB32);
    face.fill(colour);
    return face;
}
