#pragma once

#include <QImage>
#include <QString>

// Pictures travel as base64 text (standard alphabet, padded, one line): in the
// template database and in the server's user photos. Both raise Exception.

// Decodes the text as a JPEG, PNG or BMP picture (PictureReader), at most the size a card needs.
QImage Base64ToImage(const QString &text);

// Encodes the picture as PNG, every pixel kept (backgrounds).
QString ImageToBase64(const QImage &image);

// A user's photo as the server itself serves them: JPEG, its longest side at most LargestPhoto.
inline constexpr int LargestPhoto = 1000;
inline constexpr int PhotoQuality = 90;
QString PhotoToBase64(const QImage &photo);
// The photo scaled down to LargestPhoto on its longest side when it is larger.
QImage PhotoSized(const QImage &photo);
