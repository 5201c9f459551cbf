#pragma once

#include <QString>
#include <QTransform>

class QRectF;

// How far a printer prints off: a shift in tenths of a millimetre and a size in per mille. The
// render function corrects printed pages (and PDF files when asked) by it.
struct TPrinterCalibration
{
    static constexpr int LargestOffset = 50; // 5 mm: further off needs service, not calibration
    static constexpr int LeastScale = 950;
    static constexpr int LargestScale = 1050;

    int OffsetX = 0;
    int OffsetY = 0;
    int Scale = 1000;

    bool operator==(const TPrinterCalibration &other) const;
    // Raises with the value and its bounds when one is beyond them.
    void Check() const;
    // The correction of a page drawn into target on a device of the given resolution: the size
    // changed about the target's centre, then the shift.
    QTransform Transform(const QRectF &target, qreal dpiX, qreal dpiY) const;

    // The stored calibration of a printer; none stored: no correction. Raises when the setting is
    // broken or out of bounds, so no card is printed wrongly corrected.
    static TPrinterCalibration Read(const QString &printerName);
    // Raises, storing nothing, when a value is out of bounds or the settings cannot be written.
    static void Write(const QString &printerName, const TPrinterCalibration &calibration);
    // The printer whose calibration PDF exports take; empty: none.
    static QString PdfPrinter();
    static void SetPdfPrinter(const QString &printerName);
};
