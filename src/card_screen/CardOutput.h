#pragma once

#include "card_screen/PrinterCalibration.h"

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPrinter>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class QWidget;

// The sides of one card as printing, the preview and PDF files draw them.
class TCardSides
{
public:
    virtual ~TCardSides() = default;
    virtual int SideCount() const = 0;
    virtual QPageLayout::Orientation SideOrientation(int side) const = 0;
    // Asks what must be asked before the card goes to a printer, before the printer is chosen;
    // false: it is not to be printed.
    virtual bool ConfirmPrint() = 0;
    // Draws a side over target with the design aids hidden.
    virtual void PaintSide(int side, QPainter &painter, const QRectF &target,
                           const TPrinterCalibration &calibration) = 0;
};

namespace CardOutput {

// ISO/IEC 7810 ID-1, portrait; a landscape card turns it.
QPageSize CardPageSize();
// The duplex mode a job of a card asks for: long edge for a landscape card, short edge for a
// portrait one, and none for one side or a printer that cannot print the asked mode.
QPrinter::DuplexMode DuplexFor(int sides, QPageLayout::Orientation front,
                               const QList<QPrinter::DuplexMode> &supported);
// Sets a printer up for a job of a card before it begins: the front's orientation, 600 dpi, the
// job's name, and duplex as DuplexFor says for that printer; answers the duplex mode asked.
QPrinter::DuplexMode PrepareJob(QPrinter &printer, const QString &docName, int sides,
                                QPageLayout::Orientation front);
// The calibration a job on that printer takes: the stored one of a real printer, none for a file.
// Raises when the stored one is broken.
TPrinterCalibration CalibrationFor(const QPrinter &printer);
// Draws every side on a job already begun, each on a page of its own in the side's orientation.
void PaintPages(TCardSides &card, QPainter &painter, QPagedPaintDevice &device,
                const TPrinterCalibration &calibration);
// Prints the card on a printer chosen; false when the operator chose not to print the sides on
// separate cards. Raises when the printer fails.
bool Print(TCardSides &card, QPrinter &printer);
// Writes the card into a PDF file of card size; an existing file is replaced only by a complete one.
void ExportPdf(TCardSides &card, const QString &path, const TPrinterCalibration &calibration);
// The pages a printer with the given page receives, as pictures of that page's size at dpi.
QList<QImage> PreviewPages(TCardSides &card, const QPageLayout &page, qreal dpi,
                           const TPrinterCalibration &calibration);

} // namespace CardOutput
