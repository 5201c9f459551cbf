/*
 * Paints a fixed set of portraits once, encodes each as Base64 text and hands them out by shared
 * pointer. The constructor does all the drawing, so a later request costs only a lookup. A picture
 * depends on its index alone, which makes the set the same on each run.
 */
#include "SamplePhotos.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace bs2sim {

namespace {

// Width is 76 % of the height, as the card's photo frame.
constexpr int PhotoWidth = 76;
constexpr int PhotoHeight = 100;

std::string drawPortrait(int index)
{
    static const QColor backgrounds[] = {QColor(0x9f, 0xc5, 0xe8), QColor(0xd9, 0xea, 0xd3),
                                         QColor(0xf4, 0xcc, 0xcc), QColor(0xea, 0xe0, 0xc8)};
    static const QColor skins[] = {QColor(0xf1, 0xc2, 0x7d), QColor(0xe0, 0xac, 0x69),
                                   QColor(0xc6, 0x86, 0x42), QColor(0x8d, 0x55, 0x24)};
    static const QColor clothes[] = {QColor(0x2e, 0x4a, 0x7a), QColor(0x5b, 0x5b, 0x5b),
                                     QColor(0x7a, 0x2e, 0x3b)};
    // The strides make the colours change at different rates: index 7 takes background 7 % 4 = 3,
    // clothes 7 / 4 = 1 and skin 7 / 3 = 2.
    const auto pick = [index](const auto &colours, int stride) {
        const int size = int(sizeof(colours) / sizeof(colours[0]));
        return colours[(index / stride) % size];
    };

    QImage image(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    image.fill(pick(backgrounds, 1));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Later shapes cover earlier ones, so the order is shoulders, face, hair. The shoulder
        // ellipse reaches down to 126 and is cut off by the picture's lower edge.
        painter.setBrush(pick(clothes, 4));
        painter.drawEllipse(QRectF(6, 66, 64, 60));
        painter.setBrush(pick(skins, 3));
        painter.drawEllipse(QRectF(22, 22, 32, 40));
        painter.setBrush(QColor(0x3b, 0x2a, 0x1e).lighter(100 + 25 * (index % 4)));
        // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse.
        painter.drawChord(QRectF(20, 16, 36, 30), 0, 180 * 16);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Servers send JPEG as cameras make them, and PNG for pictures uploaded as such: both kinds.
    image.save(&buffer, index % 2 ? "JPG" : "PNG", 90);
    return png.toBase64().toStdString();
}

} // namespace

SamplePhotos::SamplePhotos(int count)
{
    for (int index = 0; index < count; ++index)
        FPhotos.push_back(std::make_shared<const std::string>(drawPortrait(index)));
}

std::shared_ptr<const std::string> SamplePhotos::photo(int index) const
{
    return FPhotos.at(std::size_t(index) % FPhotos.size());
}

} // namespace bs2sim
