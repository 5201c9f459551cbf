/*
 * Turns the sides of a card into printer pages, a PDF of card-sized pages or preview pictures,
 * each drawn through PaintSide of TCardSides. Printing and preview both place a side with
 * SideTarget, so the preview shows where the card lands on the paper; the export draws at CardRect
 * instead. A print runs in a fixed order: PrepareJob sets the printer up, TPrintJob begins the
 * painter, PaintPages draws, and End hands the job over. PDF output goes through TWholeFile, which
 * is committed only after the painter has ended.
 */
#include "card_screen/CardOutput.h"

#include "base/Exception.h"
#include "canvas/Msg.h"
#include "card_screen/WholeFile.h"
#include "designer/CardDocument.h"
#include "designer/CardGadgets.h"

#include <QBuffer>
#include <QDir>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>

#include <cmath>
#include <functional>

namespace {

const int PrintResolution = 600;
// Sets the export writer's resolution and also the dpi given to CardRect there; the two must agree
// or the card is drawn at the wrong size.
const int PdfResolution = 1200;
const qreal CardWidthMm = 85.60;
const qreal CardHeightMm = 53.98;
const qreal CardSizeToleranceMm = 1;
const qreal MillimetresPerInch = 25.4;
const qreal PointsPerInch = 72;

// Worded as fragments without a final stop, because Print puts them between "The card could not be
// printed: " and ", and print again."
const QString JobNotStarted = QStringLiteral("the printer did not start the job; check the printer");
const QString JobNotTaken = QStringLiteral("the printer did not take the job; check the printer");
const QString PageNotStarted = QStringLiteral("the printer did not start a new page; check the printer");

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

bool Near(qreal a, qreal b)
{
    return std::abs(a - b) <= CardSizeToleranceMm;
}

// PDF pages come in whole points, so a card page comes out 0.13 mm wide; the page boxes of the
// written file are set to the card's own size. The numbers keep their length, so every offset in the
// file stays right.
QByteArray ExactCardPages(QByteArray pdf)
{
    // The page boxes are found by their text, so the numbers need the same fixed six decimals as
    // in the PDF; one digit of difference would match nothing and leave the page as it was.
    const auto number = [](qreal points) { return QByteArray::number(points, 'f', 6); };
    const QSize whole =
        QPageLayout(CardOutput::CardPageSize(), QPageLayout::Landscape, QMarginsF()).fullRectPoints().size();
    const QByteArray wide = number(CardWidthMm / MillimetresPerInch * PointsPerInch);
    const QByteArray high = number(CardHeightMm / MillimetresPerInch * PointsPerInch);
    // The long edge goes from 243.000000 to 242.645669 and the short one from 153.000000 to
    // 153.014173, ten characters each. If a length differed, the replacement would shift the bytes
    // behind it, so the PDF is returned unchanged.
    if (wide.size() != number(whole.width()).size() || high.size() != number(whole.height()).size())
        return pdf;
    const auto box = [](const QByteArray &width, const QByteArray &height) {
        return "/MediaBox [0 0 " + width + " " + height + "]";
    };
    // Front and back may be turned differently, so the landscape box and then the portrait box is
    // replaced.
    pdf.replace(box(number(whole.width()), number(whole.height())), box(wide, high));
    pdf.replace(box(number(whole.height()), number(whole.width())), box(high, wide));
    return pdf;
}

// Draws each side into the target that place gives it on the device.
void PaintSides(TCardSides &card, QPainter &painter, QPagedPaintDevice &device,
                const TPrinterCalibration &calibration,
                const std::function<QRectF(QPageLayout::Orientation)> &place)
{
    for (int side = 0; side < card.SideCount(); ++side) {
        // Beginning the painter has already opened the first page, so only later sides turn one.
        if (side > 0)
            TurnPage(device, card.SideOrientation(side));
        // The place is asked for after the turn, because PageTarget reads the layout of the page
        // that is current at that moment.
        card.PaintSide(side, painter, place(card.SideOrientation(side)), calibration);
    }
}

} // namespace

// The document is kept by reference: it must outlive this card, and later edits to it show in what
// is drawn. The data is the card's own.
TDocumentCard::TDocumentCard(const TCardDocument &document, TCardData data)
    : FDocument(document), FData(std::move(data))
{}

int TDocumentCard::SideCount() const
{
    return FDocument.SideDesigned(TCardDocument::Back) ? 2 : 1;
}

QPageLayout::Orientation TDocumentCard::SideOrientation(int side) const
{
    return FDocument.Side(side).orientation == CardLayout::Landscape ? QPageLayout::Landscape
                                                                     : QPageLayout::Portrait;
}

QStringList TDocumentCard::CodeProblems() const
{
    // The back is passed only when SideCount counts it, so the codes checked are those on the
    // sides that get printed.
    return CardCodeProblems(FDocument.Side(TCardDocument::Front),
                            SideCount() == 2 ? &FDocument.Side(TCardDocument::Back) : nullptr, FData.valueOf);
}

bool TDocumentCard::ConfirmPrint()
{
    return TCardFields::ConfirmPrint(CodeProblems());
}

void TDocumentCard::PaintSide(int side, QPainter &painter, const QRectF &target,
                              const TPrinterCalibration &calibration)
{
    // Drawn from the design, so neither side is rebuilt on the screen for it.
    RenderSide(painter, FDocument.Side(side), FData, target, calibration);
}

namespace CardOutput {

QPageSize CardPageSize()
{
    // ExactMatch keeps Qt from taking a standard size that is merely close to the card's.
    return QPageSize(QSizeF(53.98, 85.60), QPageSize::Millimeter, QStringLiteral("ID-1"),
                     QPageSize::ExactMatch);
}

QPrinter::DuplexMode DuplexFor(int sides, QPageLayout::Orientation front,
                               const QList<QPrinter::DuplexMode> &supported)
{
    if (sides < 2)
        return QPrinter::DuplexNone;
    // For two landscape sides on a printer that offers only DuplexShortSide, the wanted
    // DuplexLongSide is not in the list, so the answer is DuplexNone. The other edge is not used
    // in its place, as it would turn the back upside down.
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
    // Qt refuses a new name or resolution while the printer is active, so this has to run before
    // TPrintJob begins the painter.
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

QRectF CardRect(QPageLayout::Orientation side, qreal dpiX, qreal dpiY)
{
    // At 600 dpi a landscape card comes to about 2022.0 x 1275.1 units; the fraction is kept.
    const QSizeF millimetres = side == QPageLayout::Landscape ? QSizeF(CardWidthMm, CardHeightMm)
                                                              : QSizeF(CardHeightMm, CardWidthMm);
    return QRectF(0, 0, millimetres.width() * dpiX / MillimetresPerInch,
                  millimetres.height() * dpiY / MillimetresPerInch);
}

QRectF SideTarget(const QSizeF &pageMillimetres, const QRectF &printable, QPageLayout::Orientation side,
                  qreal dpiX, qreal dpiY)
{
    const qreal w = pageMillimetres.width(), h = pageMillimetres.height();
    // A page of 86 x 54 mm differs by 0.4 and 0.02 mm, so it counts as a card and its whole
    // printable area is used. A4 matches neither way round and gets the card at true size in the
    // centre.
    if ((Near(w, CardWidthMm) && Near(h, CardHeightMm)) || (Near(w, CardHeightMm) && Near(h, CardWidthMm)))
        return printable;
    QRectF card = CardRect(side, dpiX, dpiY);
    card.moveCenter(printable.center());
    return card;
}

QRectF PageTarget(QPagedPaintDevice &device, QPageLayout::Orientation side)
{
    // The device measures its width and height over the printable area and paints from that area's
    // corner, so the rectangle starts at 0,0 without the margins.
    return SideTarget(device.pageLayout().fullRect(QPageLayout::Millimeter).size(),
                      QRectF(0, 0, device.width(), device.height()), side, device.logicalDpiX(),
                      device.logicalDpiY());
}

QString Destination(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? QDir::toNativeSeparators(printer.outputFileName())
                                                         : printer.printerName();
}

void PaintPages(TCardSides &card, QPainter &painter, QPagedPaintDevice &device,
                const TPrinterCalibration &calibration)
{
    PaintSides(card, painter, device, calibration,
               [&device](QPageLayout::Orientation side) { return PageTarget(device, side); });
}

bool Print(TCardSides &card, QPrinter &printer)
{
    const int sides = card.SideCount();
    const QPrinter::DuplexMode duplex = PrepareJob(printer, "Test", sides, card.SideOrientation(0));
    // Asked before the job begins, so a refusal leaves nothing half printed and Printed is not
    // called.
    if (sides > 1 && duplex == QPrinter::DuplexNone &&
        TMsg::MsgBox(OneSidedQuestion(printer), TMsgDlgType::mtConfirmation,
                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return false;
    // Read outside the try block: a broken calibration raises with its own message and is not
    // reported to the card as a failed job.
    const TPrinterCalibration calibration = CalibrationFor(printer);
    const QString destination = Destination(printer);
    try {
        // Declared before the job so that it is destroyed after it; the job's destructor still
        // uses the painter when an exception unwinds this block.
        QPainter painter;
        TPrintJob job(printer, painter);
        PaintPages(card, painter, job.Device(), calibration);
        job.End();
    } catch (const Exception &e) {
        // A failed job is reported with 0 sides, even when the front had already been drawn.
        card.Printed(destination, 0, e.Message());
        throw Exception("The card could not be printed: " + e.Message() + ", and print again.");
    }
    card.Printed(destination, sides, QString());
    return true;
}

void ExportPdf(TCardSides &card, const QString &path, const TPrinterCalibration &calibration)
{
    const auto failure = [&path](const QString &reason) {
        return Exception(
            "The card could not be written to \"" + path + "\": " + reason +
            ". Any file there before is kept as it was. Choose another folder or free some space, "
            "and export again.");
    };
    // The PDF is built in memory first, since ExactCardPages has to edit the finished bytes before
    // they reach the file.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The block ends the life of the painter and then the writer before the buffer is read.
        QPdfWriter writer(&pdf);
        writer.setCreator(QStringLiteral("Pictora"));
        writer.setResolution(PdfResolution);
        writer.setPageLayout(QPageLayout(CardPageSize(), card.SideOrientation(0), QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw failure(QStringLiteral("the PDF could not be started"));
        // CardRect is used rather than the page's own size: at 1200 dpi the whole-point page is
        // 4050 units long but the card only about 4044.1, and the page boxes are later cut to the
        // card.
        PaintSides(card, painter, writer, calibration, [](QPageLayout::Orientation side) {
            return CardRect(side, PdfResolution, PdfResolution);
        });
        if (!painter.end())
            throw failure(QStringLiteral("the PDF could not be completed"));
    }
    try {
        TWholeFile file(path);
        file.Open();
        file.write(ExactCardPages(pdf.data()));
        file.Commit();
    } catch (const Exception &e) {
        throw failure(e.Message());
    }
}

QList<QImage> PreviewPages(TCardSides &card, const QPageLayout &page, qreal dpi,
                           const TPrinterCalibration &calibration)
{
    QList<QImage> pages;
    // Gives the picture the preview's resolution, so a painter on it reports that dpi: 150 dpi is
    // about 5906 dots per metre.
    const qreal dotsPerMetre = dpi / 0.0254;
    for (int side = 0; side < card.SideCount(); ++side) {
        QPageLayout layout = page;
        layout.setOrientation(card.SideOrientation(side));
        const QSizeF points = layout.fullRectPoints().size();
        // A4 is 595 x 842 points, which at 150 dpi gives a picture of 1240 x 1754 pixels.
        QImage image((points * dpi / 72).toSize(), QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dotsPerMetre));
        image.setDotsPerMeterY(qRound(dotsPerMetre));
        image.fill(Qt::white);
        // The picture covers the full page, margins included, so here the printable area keeps its
        // offset from the corner, unlike in PageTarget.
        const QRectF millimetres = layout.paintRect(QPageLayout::Millimeter);
        const qreal perMm = dpi / MillimetresPerInch;
        const QRectF printable(millimetres.topLeft() * perMm, millimetres.size() * perMm);
        QPainter painter(&image);
        card.PaintSide(side, painter,
                       SideTarget(layout.fullRect(QPageLayout::Millimeter).size(), printable,
                                  card.SideOrientation(side), dpi, dpi),
                       calibration);
        painter.end();
        pages.append(image);
    }
    return pages;
}

} // namespace CardOutput

TPrintJob::TPrintJob(QPrinter &printer, QPainter &painter) : FPrinter(printer), FPainter(painter)
{
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        if (!painter.begin(&printer))
            throw Exception(JobNotStarted);
        return;
    }
    // Qt's own PDF output trusts every write; the file goes through one that checks them.
    FFile = std::make_unique<TWholeFile>(printer.outputFileName());
    try {
        // Opened before the writer is made, because beginning the painter already writes to the
        // file.
        FFile->Open();
    } catch (const Exception &e) {
        throw Exception(JobNotStarted + " (the file \"" + QDir::toNativeSeparators(printer.outputFileName()) +
                        "\" cannot be created: " + e.Message() + ")");
    }
    FWriter = std::make_unique<QPdfWriter>(FFile.get());
    // The writer stands in for the printer, so what PrepareJob and the print dialog set on the
    // printer is copied over before the painter begins.
    FWriter->setCreator(printer.creator().isEmpty() ? QStringLiteral("Pictora") : printer.creator());
    FWriter->setTitle(printer.docName());
    FWriter->setResolution(printer.resolution());
    FWriter->setPageLayout(printer.pageLayout());
    if (!painter.begin(FWriter.get()))
        throw Exception(JobNotStarted);
}

TPrintJob::~TPrintJob()
{
    // Reached with an active painter only when End did not finish the job. The file is not
    // committed here, and the result of ending is dropped because a destructor must not throw.
    if (FPainter.isActive())
        FPainter.end();
}

QPagedPaintDevice &TPrintJob::Device()
{
    // Callers turn pages and measure on what is really painted on: the writer for a PDF, else the
    // printer. The cast gives both branches one type.
    return FWriter ? static_cast<QPagedPaintDevice &>(*FWriter) : FPrinter;
}

void TPrintJob::NewPage(QPageLayout::Orientation orientation)
{
    Device().setPageOrientation(orientation);
    if (!Device().newPage())
        throw Exception(PageNotStarted);
}

void TPrintJob::End()
{
    // Ending the painter completes the PDF or passes the job to the printer, so it comes before
    // the commit and its failure is checked.
    if (!FPainter.end())
        throw Exception(JobNotTaken);
    if (!FFile)
        return;
    // The writer points at the file, so it is dropped before the file is committed.
    FWriter.reset();
    try {
        FFile->Commit();
    } catch (const Exception &e) {
        throw Exception("the file \"" + QDir::toNativeSeparators(FPrinter.outputFileName()) +
                        "\" could not be written whole (" + e.Message() +
                        "), so any file there before is kept; free some space or choose another folder");
    }
}
