#pragma once

#include <QImage>
#include <QString>
// Text as UTF-8, whatever character set the code declares.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

// What a scanner reads from the picture: the text of the one code of that format in it, or a null
// string when none can be read.
inline QString DecodeSymbol(const QImage &picture, ZXing::BarcodeFormat format)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}
