/*
 * Feeds pictures, whole, cut short, oversized or of unwanted kinds, to PictureReader and
 * Base64ToImage, and checks the resulting size or the wording of the refusal. Stripes paints the
 * source images, PictureBytes encodes them, and ReasonOf turns a thrown Exception into text that
 * can be searched. Bytes in memory are read with the StoredFormats list, while the last test goes
 * through files on disk with ReadFile, which accepts more formats. The tests share no changing
 * state, so they can run in any order.
 */
#include "template_store/PictureReader.h"
#include "PictureBytes.h"
#include "base/Exception.h"
#include "template_store/Base64.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A picture with something in every part, so a cut file loses real pixels.
QImage Stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Each row gets one colour, with red rising and blue falling: for height 30, row 15 has red 15
    // * 255 / 30 = 127 and blue 128. Writing QRgb values straight into the row relies on the
    // 32-bit pixels of Format_RGB32.
    for (int y = 0; y < height; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), width,
                    qRgb(y * 255 / height, 120, 255 - y * 255 / height));
    return image;
}

// Returns an empty string when the read succeeds, so a picture accepted by mistake fails the
// callers' contains() checks. Only Exception is caught; another type would escape and fail the
// test.
QString ReasonOf(const QByteArray &data, const QList<QByteArray> &formats = PictureReader::StoredFormats())
{
    try {
        PictureReader::Read(data, formats);
    } catch (const Exception &e) {
        return e.Message();
    }
    return {};
}

// A GIF of one white pixel (Qt reads GIF but does not write it).
const QByteArray OnePixelGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00"
                             "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                             43);

// An SVG whose picture is a file of the computer.
const QByteArray SvgReadingAFile = R"(<svg xmlns="http://www.w3.org/2000/svg" width="76" height="100">
<image href="file:///etc/hostname" width="76" height="100"/></svg>)";

} // namespace

TEST(PictureReader, ServerPicturesAreReadOnlyAsJpegPngOrBmp)
{
    const QImage picture = Stripes(40, 30);
    for (const char *format : {"JPEG", "PNG", "BMP"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(PictureReader::Read(PictureBytes(picture, format), PictureReader::StoredFormats()).size(),
                  QSize(40, 30));
    }
    // Without an SVG decoder in Qt, the SVG would be refused for that reason alone, whatever the
    // format list says.
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg")) << "the refusal below proves nothing";
    const struct
    {
        const char *what;
        QByteArray data;
    } refused[] = {{"SVG drawing a local file", SvgReadingAFile},
                   {"SVG behind a PNG's name", "<?xml version=\"1.0\"?>\n" + SvgReadingAFile},
                   {"GIF", OnePixelGif},
                   {"no picture", "just text"},
                   {"nothing", QByteArray()}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        const QString reason = ReasonOf(c.data);
        EXPECT_TRUE(reason.contains("not a JPEG, PNG or BMP picture")) << reason.toStdString();
        // The Base64 route takes no format list from the caller, so it has to refuse the same data
        // by itself.
        EXPECT_THROW(Base64ToImage(QString::fromLatin1(c.data.toBase64())), Exception);
    }
}

TEST(PictureReader, APictureCutOffIsDamagedNotHalfGrey)
{
    const QImage picture = Stripes(200, 150);
    const QByteArray jpeg = PictureBytes(picture, "JPEG", 90);
    const QByteArray png = PictureBytes(picture, "PNG");
    const QByteArray bmp = PictureBytes(picture, "BMP");
    // A JPEG's last two bytes are its end marker, and a PNG's last 12 are the empty IEND chunk (4
    // length, 4 type, 4 checksum). Those two cuts leave the pixel data whole and must still be
    // reported.
    const struct
    {
        const char *what;
        QByteArray data;
    } cut[] = {{"JPEG cut in half", jpeg.left(jpeg.size() / 2)},
               {"JPEG without its last two bytes", jpeg.chopped(2)},
               {"PNG without its end", png.chopped(12)},
               {"PNG cut in half", png.left(png.size() / 2)},
               {"BMP cut in half", bmp.left(bmp.size() / 2)}};
    for (const auto &c : cut) {
        SCOPED_TRACE(c.what);
        const QString reason = ReasonOf(c.data);
        EXPECT_TRUE(reason.contains("damaged")) << reason.toStdString();
        EXPECT_TRUE(reason.contains("again")) << "says what to do: " << reason.toStdString();
    }
    // Whole pictures, and a JPEG with bytes after its end as some cameras write, are read.
    for (const QByteArray &whole : {jpeg, png, bmp, jpeg + QByteArray(100, 'x')})
        EXPECT_EQ(PictureReader::Read(whole, PictureReader::StoredFormats()).size(), QSize(200, 150));
}

TEST(PictureReader, ALargePictureIsReadAtTheSizeTheCardNeedsAndOnlyAHugeOneIsRefused)
{
    // 36 megapixels: above what Qt decodes by default, below the program's limit.
    const QByteArray large = PictureBytes(Stripes(7000, 5200), "JPEG", 80);
    const QImage read = PictureReader::Read(large, PictureReader::StoredFormats());
    // The width comes down from 7000 to 2400, and 5200 * 2400 / 7000 = 1782.86 is expected as
    // 1782: the fraction is dropped, not rounded.
    EXPECT_EQ(read.size(), QSize(2400, 1782));
    EXPECT_EQ(Base64ToImage(QString::fromLatin1(large.toBase64())).size(), QSize(2400, 1782));

    // The same picture claiming 20000 x 6000 in its header is refused before it is decoded.
    QByteArray huge = PictureBytes(Stripes(64, 48), "JPEG");
    // FF C0 starts the baseline frame header. After the marker come two length bytes and one
    // precision byte, so the height is at offset 5 and the width at 7.
    const qsizetype frame = huge.indexOf("\xff\xc0");
    ASSERT_GT(frame, 0);
    // Both sizes are stored high byte first: 6000 becomes 23 and 112, 20000 becomes 78 and 32. The
    // claim is 120 megapixels, although the data holds only 64 x 48.
    huge[frame + 5] = char(6000 >> 8), huge[frame + 6] = char(6000 & 0xff);
    huge[frame + 7] = char(20000 >> 8), huge[frame + 8] = char(20000 & 0xff);
    const QString reason = ReasonOf(huge);
    EXPECT_TRUE(reason.contains("too large: 20000 x 6000 pixels, more than 100 megapixels"))
        << reason.toStdString();
}

TEST(PictureReader, FilesAreOfferedAndReadInTheFormatsThisInstallationReads)
{
    const QString filter = PictureReader::FileFilter();
    for (const char *pattern : {"*.jpg", "*.png", "*.bmp", "*.tif", "*.gif"})
        EXPECT_TRUE(filter.contains(pattern)) << pattern << " in " << filter.toStdString();
    EXPECT_FALSE(filter.contains("(*)")) << "offers files the program cannot read";

    QTemporaryDir dir;
    const QImage picture = Stripes(30, 20);
    for (const char *format : {"TIFF", "JPEG"}) {
        SCOPED_TRACE(format);
        const QString file = dir.filePath(QString("picture.") + format);
        ASSERT_TRUE(picture.save(file, format));
        EXPECT_EQ(PictureReader::ReadFile(file).size(), QSize(30, 20));
    }
    {
        // The inner block closes the file, which flushes its bytes to disk before ReadFile opens
        // it.
        QFile file(dir.filePath("picture.gif"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(OnePixelGif);
    }
    EXPECT_EQ(PictureReader::ReadFile(dir.filePath("picture.gif")).size(), QSize(1, 1));
    // SVG text under a .jpg name: the ending must not be enough to get it read.
    const QString svg = dir.filePath("picture.jpg");
    {
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SvgReadingAFile);
    }
    EXPECT_THROW(PictureReader::ReadFile(svg), Exception);
    // A file that cannot be opened must throw too, not come back as an empty image.
    EXPECT_THROW(PictureReader::ReadFile(dir.filePath("missing.jpg")), Exception);
}
