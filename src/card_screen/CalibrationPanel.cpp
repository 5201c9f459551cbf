/*
 * Lets an operator correct where and how large a printer places its cards, and try the correction
 * on a test card. Stored values are loaded into the fields by printer name; Entered turns the
 * fields back into whole tenths of a millimetre and of a percent, which Save stores and
 * PrintTestCard uses directly, saved or not. Both raise on failure, so the button handlers run
 * them through TMsg::Guarded.
 */
#include "card_screen/CalibrationPanel.h"

#include "base/Exception.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "card/CardRenderer.h"
#include "card_screen/CardOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <utility>

namespace {

// The card in millimetres; the test card is drawn in these units.
const QSizeF CardMillimetres(85.60, 53.98);
const qreal MarkLength = 4;
// The hint's text, 2.5 points at 96 dpi, in tenths of a millimetre.
const int HintTenths = 33;

// One decimal and steps of 0.1 match the whole tenths a calibration is kept in, so no finer value
// can be entered than Entered returns.
QDoubleSpinBox *NumberField(QWidget *parent, const QString &name, double least, double largest,
                            const QString &suffix)
{
    auto *field = new QDoubleSpinBox(parent);
    field->setObjectName(name);
    field->setDecimals(1);
    field->setSingleStep(0.1);
    // Wider than the sane bounds, so a value beyond them is told, not silently refused.
    field->setRange(least, largest);
    field->setSuffix(suffix);
    field->setFixedWidth(110);
    return field;
}

} // namespace

void PaintTestCard(QPainter &painter, const QRectF &target, const TPrinterCalibration &calibration)
{
    DrawCalibrated(painter, target, CardMillimetres, calibration, [](QPainter &p) {
        p.setPen(QPen(Qt::black, 0.2));
        p.setBrush(Qt::NoBrush);
        // The size loses 2 mm each way, 1 for each edge: the frame runs from 1 to 84.6 mm across
        // and from 1 to 52.98 mm down.
        p.drawRect(QRectF(QPointF(1, 1), CardMillimetres - QSizeF(2, 2)));
        const QPointF centre(CardMillimetres.width() / 2, CardMillimetres.height() / 2);
        p.drawLine(QLineF(centre - QPointF(MarkLength, 0), centre + QPointF(MarkLength, 0)));
        p.drawLine(QLineF(centre - QPointF(0, MarkLength), centre + QPointF(0, MarkLength)));
        // Four marks run inward from the middle of the frame's sides: the left one from x = 1 to
        // 5, the right one from 84.6 to 80.6.
        for (const QLineF &mark : {QLineF(centre.x(), 1, centre.x(), 1 + MarkLength),
                                   QLineF(centre.x(), CardMillimetres.height() - 1, centre.x(),
                                          CardMillimetres.height() - 1 - MarkLength),
                                   QLineF(1, centre.y(), 1 + MarkLength, centre.y()),
                                   QLineF(CardMillimetres.width() - 1, centre.y(),
                                          CardMillimetres.width() - 1 - MarkLength, centre.y())})
            p.drawLine(mark);
        // The hint is laid out in tenths of a millimetre, in pixels of that size, so it has one size
        // on every device.
        p.scale(0.1, 0.1);
        QFont font;
        font.setPixelSize(HintTenths);
        p.setFont(font);
        const QString hint = QStringLiteral("Each line lies 1 mm inside the card's edge.");
        const QFontMetricsF metrics(font);
        // drawText takes the baseline, so the ascent is added to put the top of the text 2 mm
        // below the cross: (26.99 + 4 + 2) * 10 = 329.9 tenths.
        p.drawText(QPointF(centre.x() * 10 - metrics.horizontalAdvance(hint) / 2,
                           (centre.y() + MarkLength + 2) * 10 + metrics.ascent()),
                   hint);
    });
}

TCalibrationPanel::TCalibrationPanel(const QStringList &printerNames, QWidget *parent)
    : TCalibrationPanel(std::function<QStringList()>(), parent)
{
    // The panel is already built and connected here, so adding to the empty box selects the first
    // name and shows that printer's values.
    FPrinters->addItems(printerNames);
}

void TCalibrationPanel::showEvent(QShowEvent *event)
{
    // The function is emptied before it is called, so the names are fetched at the first show
    // only, and building the panel does not wait for them.
    if (FPrinterNames)
        FPrinters->addItems(std::exchange(FPrinterNames, nullptr)());
    QWidget::showEvent(event);
}

TCalibrationPanel::TCalibrationPanel(std::function<QStringList()> printerNames, QWidget *parent)
    : QWidget(parent), FPrinterNames(std::move(printerNames))
{
    setObjectName("CalibrationPanel");
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    FPrinters = new QComboBox(this);
    FPrinters->setObjectName("cbCalibrationPrinter");
    // A printer that is not connected now can still be calibrated by its name.
    FPrinters->setEditable(true);
    FShiftX = NumberField(this, "sbShiftX", -9.9, 9.9, " mm");
    FShiftX->setToolTip("Positive: the print moves right");
    FShiftY = NumberField(this, "sbShiftY", -9.9, 9.9, " mm");
    FShiftY->setToolTip("Positive: the print moves down");
    FSize = NumberField(this, "sbSize", 90, 110, " %");
    FForPdf = new QCheckBox("Correct PDF exports for this printer", this);
    FForPdf->setObjectName("chkCalibrationForPdf");
    FStatus = PlainLabel(QString(), this);
    FStatus->setObjectName("lblCalibrationStatus");
    FStatus->setWordWrap(true);
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = PlainLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    FPrinters->setMinimumWidth(330);
    grid->addWidget(label("P&rinter:", FPrinters), 0, 0);
    grid->addWidget(FPrinters, 0, 1, 1, 3, Qt::AlignLeft);
    grid->setColumnStretch(4, 1);
    grid->addWidget(label("Shift &right:", FShiftX), 1, 0);
    grid->addWidget(FShiftX, 1, 1);
    grid->addWidget(label("Shift &down:", FShiftY), 1, 2);
    grid->addWidget(FShiftY, 1, 3);
    grid->addWidget(label("Si&ze:", FSize), 2, 0);
    grid->addWidget(FSize, 2, 1);
    grid->addWidget(FForPdf, 2, 2, 1, 2);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton("&Save calibration", this);
    save->setObjectName("btnSaveCalibration");
    auto *test = new QPushButton("Print &test card", this);
    test->setObjectName("btnPrintTestCard");
    buttons->addWidget(FStatus, 1);
    buttons->addWidget(test);
    buttons->addWidget(save);
    grid->addLayout(buttons, 3, 0, 1, 5);
    connect(save, &QPushButton::clicked, this, [this] { TMsg::Guarded([this] { Save(); }); });
    connect(test, &QPushButton::clicked, this, [this] { TMsg::Guarded([this] { PrintTestCard(); }); });
    // A printer's values show once it is chosen or its name is entered, not at every key.
    connect(FPrinters, &QComboBox::currentIndexChanged, this, [this] { ShowPrinter(PrinterName()); });
    connect(FPrinters->lineEdit(), &QLineEdit::editingFinished, this, [this] { ShowPrinter(PrinterName()); });
    // The signals fire only on a change, so the starting state, with no name yet, has to be shown
    // by a direct call.
    ShowPrinter(PrinterName());
}

QString TCalibrationPanel::PrinterName() const
{
    // Spaces around a typed name are dropped, so they do not make a second printer of the same
    // name.
    return FPrinters->currentText().trimmed();
}

TPrinterCalibration TCalibrationPanel::Entered() const
{
    // Rounded rather than cut off, because a decimal such as 1.2 has no exact double: 1.2 mm gives
    // 12 and 100.5 % gives 1005.
    return {int(std::lround(FShiftX->value() * 10)), int(std::lround(FShiftY->value() * 10)),
            int(std::lround(FSize->value() * 10))};
}

void TCalibrationPanel::ShowPrinter(const QString &printerName)
{
    TPrinterCalibration calibration;
    try {
        // If Read raises, the calibration keeps its defaults and the message goes to the status
        // line. The fields are filled either way, and values typed but not saved are replaced.
        calibration = TPrinterCalibration::Read(printerName);
        FStatus->setText(printerName.isEmpty() ? "Enter the name of the printer to calibrate." : QString());
    } catch (const Exception &e) {
        FStatus->setText(e.Message());
    }
    FShiftX->setValue(calibration.OffsetX / 10.0);
    FShiftY->setValue(calibration.OffsetY / 10.0);
    FSize->setValue(calibration.Scale / 10.0);
    // Save clears the PDF printer by storing an empty name, so an empty box must not count as a
    // match.
    FForPdf->setChecked(!printerName.isEmpty() && TPrinterCalibration::PdfPrinter() == printerName);
}

void TCalibrationPanel::Save()
{
    const QString name = PrinterName();
    if (name.isEmpty())
        throw Exception(
            "No printer is named, so nothing was saved. Choose or enter the printer to calibrate.");
    TPrinterCalibration::Write(name, Entered());
    // Unticking clears the PDF choice only if it was this printer: with A stored, saving B
    // unticked leaves A in place, and saving B ticked replaces it.
    if (FForPdf->isChecked())
        TPrinterCalibration::SetPdfPrinter(name);
    else if (TPrinterCalibration::PdfPrinter() == name)
        TPrinterCalibration::SetPdfPrinter(QString());
    FStatus->setText("Saved for \"" + Exception::Excerpt(name) + "\".");
}

bool TCalibrationPanel::PrintTestCard()
{
    const TPrinterCalibration calibration = Entered();
    // Checked before the print dialog opens, so values out of bounds raise before any question.
    // The values entered here are used even if another printer is then picked in the dialog.
    calibration.Check();
    QPrinter printer(QPrinter::HighResolution);
    if (!PrinterName().isEmpty())
        printer.setPrinterName(PrinterName());
    if (!TDialogs::Print(this, printer))
        return false;
    CardOutput::PrepareJob(printer, "Test card", 1, QPageLayout::Landscape);
    try {
        QPainter painter;
        TPrintJob job(printer, painter);
        // The orientation has to be the one given to PrepareJob, since the card's place on the
        // page is worked out from it.
        PaintTestCard(painter, CardOutput::PageTarget(job.Device(), QPageLayout::Landscape), calibration);
        job.End();
    } catch (const Exception &e) {
        throw Exception("The test card could not be printed: " + e.Message() + ", and print again.");
    }
    return true;
}
