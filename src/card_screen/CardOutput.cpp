#include "card_screen/CardOutput.h"

#include "base/Exception.h"
#include "base/Msg.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace {

const int PrintResolution = 600;
const int PdfResolution = 1200;

void TurnPage(QPagedPaintDevice &device, QPageLayout::Orientation orientation)
{
    // A new orientation takes effect with the next page.
    device.setPageOrientation(orientation);
    device.newPage();
}

QString OneSidedQuestion(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return "A PDF file does not hold both sides on one page: the back comes out as a second page.\n"
               "Print the front and the back on two pages?";
    return "The printer \"" + Exception::Excerpt(printer.printerName()) +
           "\" does not print both sides of a card: the back comes out as a second card.\n"
           "Print the front and the back on two cards?";
}

} // namespace

namespace CardOutput {

QPageSize CardPageSize()
{
    return QPageSize(QSizeF(53.98, 85.60), QPageSize::Millimeter, QStringLiteral("ID-1"),
                     QPageSize::ExactMatch);
}

QPrinter::DuplexMode DuplexFor(int sides, QPageLayout::Orientation front,
                               const QList<QPrinter::DuplexMode> &supported)
{
    if (sides < 2)
        return QPrinter::DuplexNone;
    const QPrinter::DuplexMode wanted =
        front == QPageLayout::Landscape ? QPrinter::DuplexLongSide : QPrinter::DuplexShortSide;
    return supported.contains(wanted) ? wanted : QPrinter::DuplexNone;
}

QPrinter::DuplexMode PrepareJob(QPrinter &printer, const QString &docName, int sides,
                                QPageLayout::Orientation front)
{
    const QPrinter::DuplexMode duplex = DuplexFor(sides, front, QPrinterInfo(printer).supportedDuplexModes());
    printer.setPageOrientation(front);
    printer.setDuplex(duplex);
    printer.setDocName(docName);
    printer.setResolution(PrintResolution);
    return duplex;
}

TPrinterCalibration CalibrationFor(const QPrinter &printer)
{
    // A file has no printer of its own to correct for.
    return printer.outputFormat() == QPrinter::NativeFormat ? TPrinterCalibration::Read(printer.printerName())
                                                            : TPrinterCalibration();
}

void PaintPages(TCardSides &card, QPainter &painter, QPagedPaintDevice &device,
                const TPrinterCalibration &calibration)
{
    for (int side = 0; side < card.SideCount(); ++side) {
        if (side > 0)
            TurnPage(device, card.SideOrientation(side));
        card.PaintSide(side, painter, QRectF(0, 0, device.width(), device.height()), calibration);
    }
}

bool Print(TCardSides &card, QPrinter &printer)
{
    const int sides = card.SideCount();
    const QPrinter::DuplexMode duplex = PrepareJob(printer, "Test", sides, card.SideOrientation(0));
    if (sides > 1 && duplex == QPrinter::DuplexNone &&
        TMsg::MsgBox(OneSidedQuestion(printer), TMsgDlgType::mtConfirmation,
                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return false;
    const TPrinterCalibration calibration = CalibrationFor(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception("The card could not be printed: the printer did not start the job. Check the printer "
                        "and print again.");
    PaintPages(card, painter, printer, calibration);
    if (!painter.end())
        throw Exception(
            "The card could not be printed: the printer did not take the job. Check the printer and "
            "print again.");
    return true;
}

void ExportPdf(TCardSides &card, const QString &path, const TPrinterCalibration &calibration)
{
    const auto failure = [&path](const QString &reason) {
        return Exception("The card could not be written to \"" + path + "\": " + reason +
                         " Choose another folder or free some space, and export again.");
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failure(file.errorString() + ".");
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Pictora"));
        writer.setResolution(PdfResolution);
        writer.setPageLayout(QPageLayout(CardPageSize(), card.SideOrientation(0), QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw failure(QStringLiteral("the PDF could not be started."));
        PaintPages(card, painter, writer, calibration);
        if (!painter.end())
            throw failure(QStringLiteral("the PDF could not be completed."));
    }
    if (!file.commit())
        throw failure(file.errorString() + ".");
}

QList<QImage> PreviewPages(TCardSides &card, const QPageLayout &page, qreal dpi,
                           const TPrinterCalibration &calibration)
{
    QList<QImage> pages;
    const qreal dotsPerMetre = dpi / 0.0254;
    for (int side = 0; side < card.SideCount(); ++side) {
        QPageLayout layout = page;
        layout.setOrientation(card.SideOrientation(side));
        const QSizeF points = layout.fullRectPoints().size();
        QImage image((points * dpi / 72).toSize(), QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dotsPerMetre));
        image.setDotsPerMeterY(qRound(dotsPerMetre));
        image.fill(Qt::white);
        QPainter painter(&image);
        card.PaintSide(side, painter, QRectF(image.rect()), calibration);
        painter.end();
        pages.append(image);
    }
    return pages;
}

} // namespace CardOutput
