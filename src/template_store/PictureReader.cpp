/*
 * Names a picture's format from its first bytes, checks that its end is present, and only then
 * lets Qt decode it as that one format, shrinking it during decoding when a side is too long. Read
 * is that whole path, and ReadFile feeds it a file's bytes. The Kinds table ties Qt's format names
 * to the operator's names and patterns, so messages, dialog filter and format list agree. Nothing
 * is kept between calls.
 */
#include "template_store/PictureReader.h"

#include "base/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

namespace PictureReader {

namespace {

struct TPictureKind
{
    const char *format; // Qt's name of the format
    const char *name;   // the operator's
    const char *patterns;
};

// The order here is the order of FileFormats and of the dialog's entries. A row's format must
// equal what FormatOf returns for that kind, since the two are compared as text.
const TPictureKind Kinds[] = {{"jpeg", "JPEG", "*.jpg *.jpeg"},
                              {"png", "PNG", "*.png"},
                              {"bmp", "BMP", "*.bmp"},
                              {"tiff", "TIF", "*.tif *.tiff"},
                              {"gif", "GIF", "*.gif"}};

const TPictureKind *KindOf(const QByteArray &format)
{
    for (const TPictureKind &kind : Kinds)
        if (format == kind.format)
            return &kind;
    return nullptr;
}

// The format by the data's first bytes, never by what a name or a server says it is.
QByteArray FormatOf(const QByteArray &data)
{
    if (data.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (data.startsWith("BM"))
        return "bmp";
    // The length is given because the signature holds a zero byte: as plain text "MM\0*" would end
    // after "MM" and match far too much.
    if (data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4)))
        return "tiff";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "gif";
    return {};
}

quint16 BigEndian16(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.constData() + at);
}

// The segments up to the first scan, then the end-of-picture marker somewhere after it. The
// decoder itself makes up the missing end of a cut file and paints it grey without a failure.
bool JpegComplete(const QByteArray &data)
{
    // Starts behind the two-byte start marker. Segments are skipped by length, so the end marker
    // of a thumbnail embedded in one is not taken for the picture's own.
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (uchar(data[at]) != 0xff)
            return false;
        const uchar marker = uchar(data[at + 1]);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next marker at 20.
        const qsizetype next = at + 2 + BigEndian16(data, at + 2);
        // Within scan data a 0xff byte is followed by zero or a restart marker, so this pair
        // cannot be picture data.
        if (marker == 0xda)
            return data.indexOf("\xff\xd9", next) >= 0;
        at = next;
    }
    return false;
}

bool PngComplete(const QByteArray &data)
{
    qsizetype at = 8;
    // A chunk is length, type, data and checksum, 12 bytes besides the data. The first chunk, at 8
    // with 13 bytes of data, leads to 33. Requiring 12 bytes also means IEND counts only with its
    // checksum present.
    while (at + 12 <= data.size()) {
        // Held in 64 bits so that a huge length moves past the end instead of turning negative and
        // stepping back.
        const qint64 length = qFromBigEndian<quint32>(data.constData() + at);
        if (data.mid(at + 4, 4) == "IEND")
            return true;
        at += 12 + length;
    }
    return false;
}

bool BmpComplete(const QByteArray &data)
{
    if (data.size() < 6)
        return false;
    const quint32 fileSize = qFromLittleEndian<quint32>(data.constData() + 2);
    // Bytes after the stated size are accepted; only data shorter than its header says is refused.
    return fileSize <= quint32(data.size());
}

bool Complete(const QByteArray &format, const QByteArray &data)
{
    if (format == "jpeg")
        return JpegComplete(data);
    if (format == "png")
        return PngComplete(data);
    if (format == "bmp")
        return BmpComplete(data);
    return true; // the decoders of the others fail on a cut file themselves
}

QString Names(const QList<QByteArray> &formats)
{
    QStringList names;
    for (const QByteArray &format : formats)
        if (const TPictureKind *kind = KindOf(format))
            names << QString::fromLatin1(kind->name);
    if (names.size() < 2)
        return names.join(QString());
    // StoredFormats gives "JPEG, PNG or BMP". Shorter lists have returned above, so last() has an
    // element to give.
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + names.last();
}

} // namespace

QList<QByteArray> StoredFormats()
{
    return {"jpeg", "png", "bmp"};
}

QList<QByteArray> FileFormats()
{
    // Some formats come from Qt plugins, so what can be read depends on the installation.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QList<QByteArray> formats;
    for (const TPictureKind &kind : Kinds)
        if (readable.contains(kind.format))
            formats << kind.format;
    return formats;
}

QString FileFilter()
{
    QStringList all, each;
    for (const QByteArray &format : FileFormats()) {
        // Not null: FileFormats takes its entries from the same table that KindOf searches.
        const TPictureKind *kind = KindOf(format);
        all << QString::fromLatin1(kind->patterns);
        each << QStringLiteral("%1 (%2)").arg(QLatin1String(kind->name), QLatin1String(kind->patterns));
    }
    return QStringLiteral("Pictures (%1);;").arg(all.join(QLatin1Char(' '))) +
           each.join(QStringLiteral(";;"));
}

QImage Read(const QByteArray &data, const QList<QByteArray> &formats, int maxSide)
{
    const QByteArray format = FormatOf(data);
    if (format.isEmpty() || !formats.contains(format))
        throw Exception(QStringLiteral("The picture cannot be read: its data is not a %1 picture. Load or "
                                       "take the picture again.")
                            .arg(Names(formats)));
    if (!Complete(format, data))
        throw Exception(QStringLiteral("The picture is damaged: its data ends before the picture does (a "
                                       "file or transfer cut off). Load or take the picture again."));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Otherwise Qt could try its other decoders on the data after the named one declined.
    reader.setAutoDetectImageFormat(false);
    // Taken from the header without decoding. When the decoder cannot tell it, both the pixel
    // limit and the scaling are skipped.
    const QSize size = reader.size();
    if (size.isValid()) {
        // Multiplied in 64 bits: 50,000 x 50,000 is 2.5 thousand million, more than an int holds.
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > LargestPixels)
            throw Exception(
                QStringLiteral("The picture is too large: %1 x %2 pixels, more than %3 megapixels. "
                               "Load a smaller picture, or take the picture again.")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(LargestPixels / 1'000'000));
        // With maxSide 1000, a picture of 4000 x 3000 is decoded to 1000 x 750. Smaller pictures
        // keep their size.
        if (size.width() > maxSide || size.height() > maxSide)
            reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("The picture cannot be read (%1). Load or take the picture again.")
                            .arg(reader.errorString()));
    return image;
}

QImage ReadFile(const QString &fileName, int maxSide)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("The file cannot be opened (%1). Choose another file.").arg(file.errorString()));
    return Read(file.readAll(), FileFormats(), maxSide);
}

} // namespace PictureReader
