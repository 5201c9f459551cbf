#include "card/PhotoAdjust.h"

#include <QtGlobal>
#include <array>
#include <cmath>

namespace PhotoAdjust {

namespace {

// The curve is the same for every channel and every pixel: a table of 256 entries.
std::array<quint8, 256> ChannelTable(double brightness, double contrast)
{
    std::array<quint8, 256> table{};
    const double gain = std::max(contrast, 0.0);
    for (int c = 0; c < 256; ++c) {
        const double value = ((c / 255.0 - 0.5) * gain + 0.5 + brightness) * 255.0;
        table[size_t(c)] = quint8(std::lround(std::clamp(value, 0.0, 255.0)));
    }
    return table;
}

} // namespace

QImage AdjustBrightnessContrast(const QImage &image, double brightness, double contrast)
{
    if (image.isNull())
        return image;
    // Straight (not premultiplied) colours, so a translucent pixel is adjusted as it looks.
    QImage result =
        image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const auto table = ChannelTable(brightness, contrast);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            line[x] = qRgba(table[size_t(qRed(pixel))], table[size_t(qGreen(pixel))],
                            table[size_t(qBlue(pixel))], qAlpha(pixel));
        }
    }
    return result;
}

} // namespace PhotoAdjust
