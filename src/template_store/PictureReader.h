#pragma once

#include "card/CardDesign.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Reads pictures that come from outside the program: the server's photos, the template file's
// backgrounds and the files the operator chooses. The data is read only as one of the formats
// asked for, whatever it claims to be, so a photo can never be a drawing that reads other files;
// the size is known before decoding, so a large picture is decoded straight to the size needed;
// and a picture whose data stops before its end is refused instead of being shown half grey.
// Failures throw Exception with the reason and what to do.
namespace PictureReader {

// Larger pictures are refused: 100 megapixels already take 400 MB once decoded.
inline constexpr qint64 LargestPixels = 100'000'000;

// What the server and the template file hold.
QList<QByteArray> StoredFormats();
// What the operator may choose by file: the usual picture formats that this installation reads.
QList<QByteArray> FileFormats();
// The file dialog's filter for FileFormats: all of them first, then each one.
QString FileFilter();

// The picture in data, scaled down to fit maxSide x maxSide when it is larger.
QImage Read(const QByteArray &data, const QList<QByteArray> &formats, int maxSide = CardPictureSide);
// The same for a file the operator chose, in any of FileFormats.
QImage ReadFile(const QString &fileName, int maxSide = CardPictureSide);

} // namespace PictureReader
