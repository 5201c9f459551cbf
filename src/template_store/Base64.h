#pragma once

#include <QImage>
#include <QString>

// Pictures travel as base64 text (standard alphabet, padded, one line): in the
// template database and in the server's user photos. Both raise Exception.

// Decodes the text and loads the picture in any format Qt can read.
QImage Base64ToImage(const QString &text);

// Encodes the picture as PNG.
QString ImageToBase64(const QImage &image);
