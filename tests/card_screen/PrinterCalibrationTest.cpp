/*
 * Follows a printer's calibration from its bounds and its stored setting to the pixels of a
 * printed page, and also checks the duplex choice and the panel where the values are edited. A
 * calibration holds whole numbers, tenths of a millimetre for the two shifts and tenths of a
 * percent for the size, so {12, -3, 1004} means 1.2 mm, -0.3 mm and 100.4 %. The last test needs
 * pdftoppm on the machine to turn the printed PDF into an image.
 */
#include "card/PrinterCalibration.h"
#include "FreshProfile.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "card_screen/CalibrationPanel.h"
#include "card_screen/CardOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An empty answer stands for "nothing was thrown", so an Exception without a text would look like
// success. Other exception types are not caught here.
QString MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

class PrinterCalibrationTest : public FreshProfileTest
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp()); }

    // The raw setting text. One JSON value covers the printers by name, so comparing it before and
    // after shows whether any entry changed.
    static QString Stored()
    {
        return TAPIRegistry::GetString(SettingsFolder, Setting::PrinterCalibration.Name);
    }
};

// The bounds themselves are accepted: 50 passes and 51 is refused, 950 passes and 949 is refused.
TEST_F(PrinterCalibrationTest, ValuesBeyondTheirBoundsAreRefusedWithTheValueAndTheBounds)
{
    struct Case
    {
        TPrinterCalibration calibration;
        const char *told; // empty: accepted
    };
    const Case cases[] = {
        {{50, -50, 950}, ""},
        {{-50, 50, 1050}, ""},
        {{51, 0, 1000}, "horizontal shift of 5.1 mm"},
        {{0, -51, 1000}, "vertical shift of -5.1 mm"},
        {{0, 0, 949}, "size of 94.9 %"},
        {{0, 0, 1051}, "size of 105.1 %"},
    };
    for (const Case &c : cases) {
        const QString message = MessageOf([&] { c.calibration.Check(); });
        SCOPED_TRACE(message.toStdString());
        if (*c.told == '\0')
            EXPECT_TRUE(message.isEmpty());
        else
            EXPECT_TRUE(message.contains(c.told));
    }
}

TEST_F(PrinterCalibrationTest, EachPrinterKeepsItsOwnAndABrokenSettingIsTold)
{
    TPrinterCalibration::Write("Card Printer A", {12, -3, 1004});
    TPrinterCalibration::Write("Card Printer B", {-7, 0, 1000});
    EXPECT_EQ(TPrinterCalibration::Read("Card Printer A"), (TPrinterCalibration{12, -3, 1004}));
    EXPECT_EQ(TPrinterCalibration::Read("Card Printer B"), (TPrinterCalibration{-7, 0, 1000}));
    // A printer with nothing stored reads as the default calibration and raises no error.
    EXPECT_EQ(TPrinterCalibration::Read("Other"), TPrinterCalibration());

    const QString before = Stored();
    // 80 tenths are 8.0 mm, and the message must give the value in millimetres, not as stored.
    const QString refused = MessageOf([] { TPrinterCalibration::Write("Card Printer A", {80, 0, 1000}); });
    EXPECT_TRUE(refused.contains("8.0 mm is beyond 5.0 mm")) << refused.toStdString();
    EXPECT_EQ(Stored(), before) << "a refused value stored something";

    // Three kinds of damage: text that is no JSON, a number out of bounds (400 is 40 mm) and a
    // string in place of a number. Each must be reported rather than read as the default.
    for (const char *broken :
         {"{not json", R"({"Card Printer A":{"x":400}})", R"({"Card Printer A":{"x":"a"}})"}) {
        TAPIRegistry::SetString(SettingsFolder, Setting::PrinterCalibration.Name, broken);
        const QString message = MessageOf([] { TPrinterCalibration::Read("Card Printer A"); });
        SCOPED_TRACE(broken);
        EXPECT_TRUE(message.contains("configuration page")) << message.toStdString();
    }
}

TEST_F(PrinterCalibrationTest, TheShiftMovesEveryPixelByItsMillimetres)
{
    // 254 dpi: one millimetre is ten pixels.
    const auto testCard = [](const TPrinterCalibration &calibration) {
        // At ten pixels per millimetre this is a card of 85.6 by 54 mm.
        QImage image(856, 540, QImage::Format_RGB32);
        image.setDotsPerMeterX(10000);
        image.setDotsPerMeterY(10000);
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintTestCard(painter, QRectF(image.rect()), calibration);
        return image;
    };
    const QImage plain = testCard({});
    // 1.0 mm to the right and 2.0 mm up, so the pixel at (x, y) must reappear at (x + 10, y - 20).
    const QImage shifted = testCard({10, -20, 1000});
    int differing = 0, dark = 0;
    // Starting at row 20 and stopping ten columns early keeps the shifted position inside the
    // image.
    for (int y = 20; y < plain.height(); ++y)
        for (int x = 0; x < plain.width() - 10; ++x) {
            differing += plain.pixel(x, y) != shifted.pixel(x + 10, y - 20);
            dark += qGray(plain.pixel(x, y)) < 128;
        }
    // Two blank images would match as well, so enough dark pixels must be found for the comparison
    // to mean anything.
    EXPECT_GT(dark, 1000) << "the test card drew nothing";
    EXPECT_EQ(differing, 0);
    // The frame 1 mm inside the edge: its left line at pixel column 10.
    EXPECT_LT(qGray(plain.pixel(10, 270)), 128);
    EXPECT_LT(qGray(shifted.pixel(20, 250)), 128);

    // The size changes about the page's centre.
    const QTransform larger = TPrinterCalibration{0, 0, 1050}.Transform(QRectF(0, 0, 200, 100), 254, 254);
    // The centre stays put. The corner lies 100 and 50 away from it; at 105 % that becomes 105 and
    // 52.5, which puts it at (-5, -2.5).
    EXPECT_EQ(larger.map(QPointF(100, 50)), QPointF(100, 50));
    EXPECT_EQ(larger.map(QPointF(0, 0)), QPointF(-5, -2.5));
}

TEST_F(PrinterCalibrationTest, DuplexIsAskedForTwoSidesOnAPrinterThatPrintsThem)
{
    using O = QPageLayout::Orientation;
    const QList<QPrinter::DuplexMode> both{QPrinter::DuplexNone, QPrinter::DuplexLongSide,
                                           QPrinter::DuplexShortSide};
    EXPECT_EQ(CardOutput::DuplexFor(1, O::Landscape, both), QPrinter::DuplexNone);
    EXPECT_EQ(CardOutput::DuplexFor(2, O::Landscape, both), QPrinter::DuplexLongSide);
    EXPECT_EQ(CardOutput::DuplexFor(2, O::Portrait, both), QPrinter::DuplexShortSide);
    // A printer without the needed mode gets single-sided printing. The next case shows that
    // long-side binding is not taken as a substitute for short-side.
    EXPECT_EQ(CardOutput::DuplexFor(2, O::Landscape, {QPrinter::DuplexNone}), QPrinter::DuplexNone);
    EXPECT_EQ(CardOutput::DuplexFor(2, O::Portrait, {QPrinter::DuplexLongSide}), QPrinter::DuplexNone);
}

// Asking for the printers loads the print system: the configuration page does it only once the
// panel shows.
TEST_F(PrinterCalibrationTest, ThePanelAsksForThePrintersOnceWhenItFirstShows)
{
    int asked = 0;
    TCalibrationPanel panel(
        [&] {
            ++asked;
            return QStringList{"Card Printer A", "Card Printer B"};
        },
        nullptr);
    EXPECT_EQ(asked, 0);
    // The second show must not ask again, so the count stays at 1.
    panel.show();
    panel.hide();
    panel.show();
    EXPECT_EQ(asked, 1);
    auto *printers = panel.findChild<QComboBox *>("cbCalibrationPrinter");
    EXPECT_EQ(printers->count(), 2);
    EXPECT_EQ(panel.PrinterName(), "Card Printer A");
}

TEST_F(PrinterCalibrationTest, ThePanelSavesPerPrinterRefusesWhatIsBeyondAndPrintsATestCard)
{
    TCalibrationPanel panel({"Card Printer A", "Card Printer B"}, nullptr);
    auto *printers = panel.findChild<QComboBox *>("cbCalibrationPrinter");
    auto *shiftX = panel.findChild<QDoubleSpinBox *>("sbShiftX");
    auto *size = panel.findChild<QDoubleSpinBox *>("sbSize");
    auto *save = panel.findChild<QPushButton *>("btnSaveCalibration");
    // Entered in millimetres and percent, stored in tenths: 1.2 becomes 12 and 100.4 becomes 1004.
    shiftX->setValue(1.2);
    size->setValue(100.4);
    panel.findChild<QCheckBox *>("chkCalibrationForPdf")->setChecked(true);
    save->click();
    EXPECT_EQ(TPrinterCalibration::Read("Card Printer A"), (TPrinterCalibration{12, 0, 1004}));
    EXPECT_EQ(TPrinterCalibration::PdfPrinter(), "Card Printer A");

    // Changing the printer loads its own values; B has none stored, so the shift falls back to 0.
    printers->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(shiftX->value(), 0);
    // The spin box lets 7 through, so the refusal comes from saving, and B must still read as the
    // default afterwards.
    shiftX->setValue(7);
    save->click();
    EXPECT_TRUE(TMsg::lastMessage().contains("7.0 mm is beyond 5.0 mm")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(TPrinterCalibration::Read("Card Printer B"), TPrinterCalibration());
    printers->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(shiftX->value(), 1.2);

    QTemporaryDir dir;
    // The target file has to be set before printing, as the print dialog is answered from it.
    TDialogs::setNextPrintFile(dir.filePath("test-card.pdf"));
    EXPECT_TRUE(panel.PrintTestCard());
    QFile pdf(dir.filePath("test-card.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));

    // On the sheet paper of the print dialog the frame 1 mm inside the card keeps its true size.
    QProcess pdftoppm;
    // With -singlefile the image is named page.png, without a page number.
    pdftoppm.start("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf.fileName(), dir.filePath("page")});
    ASSERT_TRUE(pdftoppm.waitForFinished(60000)) << "pdftoppm (poppler-utils) is needed to look at the page";
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    // Starts as a null rectangle, and uniting it with each dark pixel grows it into the box around
    // everything drawn.
    QRect frame;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixelColor(x, y).lightness() < 160)
                frame |= QRect(x, y, 1, 1);
    // About 3.94 pixels per millimetre at 100 dpi. The frame should measure 83.60 by 51.98 mm,
    // roughly 329 by 205 pixels, and the tolerance of 0.6 mm is a little over two pixels.
    const qreal perMm = 100 / 25.4;
    EXPECT_NEAR(frame.width() / perMm, 85.60 - 2, 0.6);
    EXPECT_NEAR(frame.height() / perMm, 53.98 - 2, 0.6);
}

} // namespace
