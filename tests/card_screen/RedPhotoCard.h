#pragma once

#include "card/CardDesign.h"
#include "template_store/Base64.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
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
