#pragma once

#include "card/CardRenderer.h"
#include "card/PrinterCalibration.h"

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <memory>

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
    // Told once a job of the card ended, printed or failed (failure says why): a user's card is
    // recorded in the card log, a test card is not.
    virtual void Printed(const QString &destination, int sides, const QString &failure)
    {
        Q_UNUSED(destination);
        Q_UNUSED(sides);
        Q_UNUSED(failure);
    }
};

class TCardDocument;

// One user's card as a card document holds it now, saved or not: what the card screen prints,
// previews and exports, drawn by the renderer with no widget. The back counts once it is designed.
class TDocumentCard : public TCardSides
{
public:
    TDocumentCard(const TCardDocument &document, TCardData data);

    int SideCount() const override;
    QPageLayout::Orientation SideOrientation(int side) const override;
    // "kind: reason" for each code on a printed side that cannot be encoded, the back's marked.
    QStringList CodeProblems() const;
    // Asks before a card with a code that cannot be encoded, on either side, is printed.
    bool ConfirmPrint() override;
    void PaintSide(int side, QPainter &painter, const QRectF &target,
                   const TPrinterCalibration &calibration) override;

private:
    const TCardDocument &FDocument;
    TCardData FData;
};

class TWholeFile;
class QPdfWriter;

// One job on the printer the operator chose. A job to a PDF file writes the file whole or not at
// all: a file there before stays until the new one is complete. Failures are raised as a reason
// that the caller puts in its own message.
class TPrintJob
{
public:
    // Begins the job on a printer set up for it (PrepareJob).
    TPrintJob(QPrinter &printer, QPainter &painter);
    ~TPrintJob();
    TPrintJob(const TPrintJob &) = delete;
    TPrintJob &operator=(const TPrintJob &) = delete;

    QPagedPaintDevice &Device();
    // A new page in the given orientation.
    void NewPage(QPageLayout::Orientation orientation);
    // Ends the job: the printer has it, or the file is in place.
    void End();

private:
    QPrinter &FPrinter;
    QPainter &FPainter;
    std::unique_ptr<TWholeFile> FFile;
    std::unique_ptr<QPdfWriter> FWriter;
};

namespace CardOutput {

// ISO/IEC 7810 ID-1, portrait; a landscape card turns it.
QPageSize CardPageSize();
// The card at its true size in device units of the given resolution, at the origin.
QRectF CardRect(QPageLayout::Orientation side, qreal dpiX, qreal dpiY);
// Where a side is drawn on a page of that size (millimetres) with that printable area (device
// units): a card-sized page, either way round and within 1 mm, is covered as far as it is printable,
// as a card printer expects; on any other paper the card keeps its true size, centred on the
// printable area.
QRectF SideTarget(const QSizeF &pageMillimetres, const QRectF &printable, QPageLayout::Orientation side,
                  qreal dpiX, qreal dpiY);
// Where a side goes on the current page of a job's device, as SideTarget says.
QRectF PageTarget(QPagedPaintDevice &device, QPageLayout::Orientation side);
// What the card log records as where a job went: the file of a PDF, else the printer's name.
QString Destination(const QPrinter &printer);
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
// Draws every side on a job already begun, each on a page of its own in the side's orientation,
// where SideTarget places it.
void PaintPages(TCardSides &card, QPainter &painter, QPagedPaintDevice &device,
                const TPrinterCalibration &calibration);
// Prints the card on a printer chosen; false when the operator chose not to print the sides on
// separate cards. Raises when the printer fails. The card is told how the job ended.
bool Print(TCardSides &card, QPrinter &printer);
// Writes the card into a PDF file whose pages are exactly the card's size; an existing file is
// replaced only by a complete one.
void ExportPdf(TCardSides &card, const QString &path, const TPrinterCalibration &calibration);
// The pages a printer with the given page receives, as pictures of that page's size at dpi, each
// side where SideTarget places it.
QList<QImage> PreviewPages(TCardSides &card, const QPageLayout &page, qreal dpi,
                           const TPrinterCalibration &calibration);

} // namespace CardOutput
