#pragma once

#include "card/PrinterCalibration.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

// The printer calibration on the configuration page: a printer's shift and size, kept per printer
// name, and a test card to print and measure.
class TCalibrationPanel : public QWidget
{
public:
    static constexpr int PreferredHeight = 150;

    TCalibrationPanel(const QStringList &printerNames, QWidget *parent);
    // Asks for the printers when the panel first shows: asking loads the print system, which the
    // configuration page must not wait for at start.
    TCalibrationPanel(std::function<QStringList()> printerNames, QWidget *parent);

    QString PrinterName() const;
    // The values in the fields; they are checked when saved or printed.
    TPrinterCalibration Entered() const;
    void ShowPrinter(const QString &printerName);
    // Raises, storing nothing, when a value is beyond its bounds.
    void Save();
    // Prints the test card with the values in the fields; false when the print dialog was cancelled.
    bool PrintTestCard();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<QStringList()> FPrinterNames; // until the panel first shows
    QComboBox *FPrinters;
    QDoubleSpinBox *FShiftX;
    QDoubleSpinBox *FShiftY;
    QDoubleSpinBox *FSize;
    QCheckBox *FForPdf;
    QLabel *FStatus;
};

// Draws the test card over target: a frame 1 mm inside the card's edge and marks at its centre and
// the middle of each edge, corrected by the calibration as cards are.
void PaintTestCard(QPainter &painter, const QRectF &target, const TPrinterCalibration &calibration);
