/*
 * Checks the conversion between pictures and base64 text in both directions, with small pictures
 * drawn in memory and no files. Encoded writes the same picture through Qt alone, which gives
 * input in other formats and a reference to compare bytes with. MessageOf turns a thrown Exception
 * into its text, so the failure cases can look for the reason and the advice in it. The last test
 * covers the separate path for photos, which scales and flattens them before JPEG.
 */
#include "template_store/Base64.h"
#include "base/Exception.h"

#include <QBuffer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A picture whose every pixel differs, with a range of alpha values.
QImage Gradient(int width, int height)
{
    // ARGB32 stores colour apart from alpha, so the pixels of row 0 and column 0, where x * y
    // gives alpha 0, still have a colour that can be compared.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 7 % 256, y * 11 % 256, (x + y) % 256, (x * y) % 256));
    return image;
}

QString Encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return QString::fromLatin1(bytes.toBase64());
}

// Gives an empty string when nothing is thrown, which then fails the checks on the message's
// words.
QString MessageOf(const QString &text)
{
    try {
        Base64ToImage(text);
    } catch (const Exception &error) {
        return error.Message();
    }
    return {};
}

} // namespace

TEST(Base64, PngRoundTripKeepsEveryPixelAndAlpha)
{
    const QImage original = Gradient(37, 23);
    const QString text = ImageToBase64(original);

    // Standard alphabet, padded, on one line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$")).match(text).hasMatch());
    EXPECT_EQ(text.size() % 4, 0);
    EXPECT_TRUE(QByteArray::fromBase64(text.toLatin1()).startsWith("\x89PNG\r\n\x1a\n"));

    const QImage decoded = Base64ToImage(text);
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), original);

    // Text wrapped by another tool still reads.
    const QString wrapped = text.left(40) + QStringLiteral("\r\n") + text.mid(40);
    EXPECT_EQ(Base64ToImage(wrapped).convertToFormat(QImage::Format_ARGB32), original);
}

TEST(Base64, ReadsOtherPictureFormats)
{
    const QImage original = Gradient(16, 9).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Base64ToImage(Encoded(original, "BMP")).convertToFormat(QImage::Format_RGB32), original);
    // JPEG loses detail, so only the size can be compared.
    EXPECT_EQ(Base64ToImage(Encoded(original, "JPG")).size(), original.size());
}

TEST(Base64, BadTextOrDataFailsWithItsReason)
{
    // The picture must be large enough for its text to hold a + or /; otherwise the url-safe case
    // would change nothing and decode.
    const QString png = ImageToBase64(Gradient(40, 40));
    const struct
    {
        const char *what;
        QString text;
        // A word that tells a bad text from a bad picture. The truncated PNG is cut to a multiple
        // of four characters (1004 would become 500), so its base64 stays well formed and the
        // picture is what fails.
        const char *reason;
    } cases[] = {
        {"characters outside the alphabet", QStringLiteral("iVBO*w0K"), "base64"},
        {"url-safe alphabet",
         QString(png).replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_')),
         "base64"},
        {"non-Latin text", QStringLiteral("\u00e9t\u00e9AAA"), "base64"},
        {"empty text", QString(), "picture"},
        {"bytes that are no picture", QStringLiteral("QUJD"), "picture"},
        {"truncated PNG", png.left(png.size() / 8 * 4), "picture"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = MessageOf(c.text);
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("again"))) << "says what to do: " << message.toStdString();
    }
}

TEST(Base64, EmptyPictureCannotBeEncoded)
{
    EXPECT_THROW(ImageToBase64(QImage()), Exception);
}

TEST(Base64, APhotoGoesAsJpegOfQuality90NoLargerThanTheServerKeeps)
{
    const struct
    {
        QSize size;
        QSize sent;
    } cases[] = {{{4032, 3024}, {1000, 750}}, {{3024, 4032}, {750, 1000}}, {{76, 100}, {76, 100}}};
    for (const auto &c : cases) {
        QImage photo(c.size, QImage::Format_ARGB32);
        // See-through black: dropping the alpha without painting white underneath would leave
        // lightness 0.
        photo.fill(qRgba(0, 0, 0, 0));
        const QByteArray sent = QByteArray::fromBase64(PhotoToBase64(photo).toLatin1());
        EXPECT_TRUE(sent.startsWith("\xff\xd8\xff")) << "not JPEG";
        const QImage decoded = QImage::fromData(sent);
        EXPECT_EQ(decoded.size(), c.sent);
        // What is see-through is the card's white, not black.
        EXPECT_GT(QColor(decoded.pixel(5, 5)).lightness(), 250);
    }
    // Quality 90: a gradient's bytes are those Qt writes at 90.
    const QImage gradient = Gradient(64, 64).convertToFormat(QImage::Format_RGB32);
    // At 64 x 64 the picture is below the size limit and opaque, so only the encoding can make the
    // bytes differ.
    EXPECT_EQ(PhotoToBase64(gradient), Encoded(gradient, "JPEG", 90));
}
