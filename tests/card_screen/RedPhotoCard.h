#pragma once

#include "PictureBytes.h"
#include "card/CardDesign.h"
#include "template_store/Base64.h"

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPointF>
#include <QPrinter>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// The card of the card screen's and the outputs' tests: user 900, "WWWWWWWW", with a red photo,
// the name in black on a white card and the photo in its frame.
inline const char *const RedCardUserId = "900";
inline const char *const RedCardUserName = "WWWWWWWW";
inline const QRectF RedCardNameFrame(10, 150, 300, 80);
inline const QRectF RedCardPhotoFrame(328, 55, 91, 120);

inline QString RedPhoto()
{
    QImage image(76, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return ImageToBase64(image);
}

// The user as the simulator holds it.
inline std::string RedCardUserJson()
{
    return std::string(R"({"user_id":")") + RedCardUserId + R"(","name":")" + RedCardUserName +
           R"(","photo":")" + RedPhoto().toStdString() + R"("})";
}

// The name's style: large and bold, so it is plainly dark.
inline TTextSettings RedCardNameStyle()
{
    TTextSettings style;
    style.FontFamily = "Liberation Sans";
    style.FontSize = 40;
    style.Bold = true;
    return style;
}

// The card drawn over the whole picture: white to every edge, the red photo where its frame is,
// the dark name inside its frame, and nothing of the frames' translucent blue.
inline void ExpectTheCard(const QImage &image)
{
    const auto at = [&](double x, double y) {
        return image.pixelColor(qRound(x / 435 * (image.width() - 1)),
                                qRound(y / 273 * (image.height() - 1)));
    };
    for (const QPointF corner : {QPointF(1, 1), QPointF(434, 1), QPointF(1, 272), QPointF(434, 272)})
        EXPECT_GT(at(corner.x(), corner.y()).lightness(), 245) << corner.x() << "," << corner.y();
    const QColor photo = at(370, 110);
    EXPECT_TRUE(photo.red() > 220 && photo.green() < 40 && photo.blue() < 40) << photo.name().toStdString();
    int dark = 0, bluish = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            dark += c.value() < 60 && x < image.width() * 310 / 435 && y > image.height() * 150 / 273;
            bluish += c.blue() > c.red() + 20;
        }
    EXPECT_GT(dark, image.width() * image.height() / 400);
    EXPECT_EQ(bluish, 0);
}

// The page of a PDF printed through the print dialog, landscape as the fixture's card.
inline QPageLayout PdfPrinterPage()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Landscape);
    return printer.pageLayout();
}

// Where a landscape card of true size lies on a picture of the page at dpi: centred on the
// printable area.
inline QRect CardOnPage(const QPageLayout &page, qreal dpi)
{
    const qreal perMm = dpi / 25.4;
    QRectF card(0, 0, 85.60 * perMm, 53.98 * perMm);
    const QRectF printable = page.paintRect(QPageLayout::Millimeter);
    card.moveCenter(printable.center() * perMm);
    return card.toRect();
}

// The bounds of the red photo on a picture.
inline QRect RedBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A user's photo as the server holds it: a skin tone the camera stored, and one as the server's own
// JPEG holds it.
struct TStoredPhoto
{
    const char *id;
    const char *format;
    QRgb colour;

    std::string UserJson() const
    {
        const QByteArray bytes = PictureBytes(SkinFace(colour), format, 90);
        return std::string(R"({"user_id":")") + id + R"(","name":"Face","photo":")" +
               bytes.toBase64().toStdString() + R"("})";
    }
};
inline const TStoredPhoto StoredPhotos[] = {{"901", "PNG", qRgb(255, 221, 176)},
                                            {"902", "JPEG", qRgb(255, 224, 193)}};

// The card's photo, in the middle of its frame, keeps the stored colour.
inline void ExpectThePhotoIn(const QImage &card, QRgb colour)
{
    ASSERT_FALSE(card.isNull());
    // The middle of the photo frame (328, 55) 91 x 120.
    const QColor shown =
        card.pixelColor(qRound(373.5 / 435 * (card.width() - 1)), qRound(115.0 / 273 * (card.height() - 1)));
    const QColor stored = QColor::fromRgb(colour);
    EXPECT_LE(std::abs(shown.red() - stored.red()), 8) << shown.name().toStdString();
    EXPECT_LE(std::abs(shown.green() - stored.green()), 8) << shown.name().toStdString();
    EXPECT_LE(std::abs(shown.blue() - stored.blue()), 8) << shown.name().toStdString();
}
