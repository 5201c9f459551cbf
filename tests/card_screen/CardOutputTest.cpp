#include "card_screen/CardOutput.h"
#include "Bs2Simulator.h"
#include "FileSizeCap.h"
#include "FreshProfile.h"
#include "PdfPages.h"
#include "RedPhotoCard.h"
#include "SymbolDecode.h"
#include "base/Exception.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "card/Placeholders.h"
#include "card_screen/CardPreview.h"
#include "designer/CardDocument.h"
#include "designer/CardUser.h"
#include "server_api/BS2_API.h"
#include "template_store/DDBB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

bs2sim::Options OneGeneratedUser()
{
    bs2sim::Options options;
    options.users = 1;
    return options;
}

// A card document on a template file of its own and a user of the simulator: the card as the card
// screen hands it to printing, the preview and PDF files, with no screen built.
class DocumentCardTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(sim.start()), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);
        ddbb.connectar(dir.filePath("cards.db"));
        document.New(TCardDocument::DefaultCardName);
    }

    // The user the card is for, read as the card screen reads it.
    void ShowUser(const QString &id, bool photo)
    {
        user = ReadCardUser(api, id);
        userPhoto = ReadCardPhoto(*user, photo);
    }

    TDocumentCard Card() const
    {
        const TUser &shown = *user;
        return TDocumentCard(
            document,
            {[&shown](const QString &name) { return UserPlaceholderValue(shown, name); }, userPhoto});
    }

    // A field of the shown side, as the screen's edits leave it.
    int Add(const QString &kind, const QRectF &frame, const QString &text = QString(),
            const std::optional<TTextSettings> &style = std::nullopt)
    {
        const int row = document.AddField(kind, frame);
        if (!text.isEmpty())
            document.SetFieldText(row, text);
        if (style)
            document.SetFieldStyle(row, *style);
        return row;
    }

    // A PDF printer as the print dialog leaves it when a file is chosen.
    static void ToFile(QPrinter &printer, const QString &pdf)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }

    // A page of a PDF as a picture at dpi; null when there is none.
    QImage PagePicture(const QString &pdf, int page, int dpi)
    {
        const QString prefix = dir.filePath(QStringLiteral("picture-%1").arg(page));
        Poppler("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                             QString::number(page), "-png", "-singlefile", pdf, prefix});
        return QImage(prefix + ".png");
    }

    bs2sim::Simulator sim{OneGeneratedUser()};
    TDM_BS2API api{nullptr};
    QTemporaryDir dir;
    TdmDDBB ddbb;
    TCardDocument document{ddbb};
    std::unique_ptr<TUser> user;
    QImage userPhoto;
};

// The card screen's tests' card: a black name on a white card and a red photo.
class RedCardTest : public DocumentCardTest
{
protected:
    void SetUp() override
    {
        sim.addUserJson(RedCardUserJson());
        ASSERT_NO_FATAL_FAILURE(DocumentCardTest::SetUp());
        Add("name", RedCardNameFrame, QString(), RedCardNameStyle());
        Add(CardKind::Photo, RedCardPhotoFrame);
        ShowUser(RedCardUserId, true);
    }

    // A back with a free text in its upper half, portrait.
    void DesignTheBack()
    {
        document.SetShownSide(TCardDocument::Back);
        document.SetOrientation(CardLayout::Portrait);
        TTextSettings style;
        style.FontFamily = "Liberation Sans";
        style.FontSize = 20;
        Add(CardKind::Free, QRectF(10, 20, 250, 60), "Return {name}", style);
        document.SetShownSide(TCardDocument::Front);
    }

    // The message an export raises; empty when it wrote the file.
    QString ExportFailure(const QString &path)
    {
        try {
            TDocumentCard card = Card();
            CardOutput::ExportPdf(card, path, {});
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
};

} // namespace

TEST_F(RedCardTest, ThePdfExportHasACardSizedPageForEachSideWithTheTextsWhereTheyWere)
{
    // A background far larger than the screen shows goes in at its own size.
    QImage background(1600, 1004, QImage::Format_RGB32);
    background.fill(Qt::white);
    document.SetBackground(background);
    const QString front = dir.filePath("front.pdf");
    EXPECT_TRUE(ExportFailure(front).isEmpty());
    EXPECT_EQ(PageSizes(front).size(), 1) << "a back without fields or picture is not printed";

    DesignTheBack();
    const QString both = dir.filePath("both.pdf");
    EXPECT_TRUE(ExportFailure(both).isEmpty());
    const QList<QSizeF> pages = PageSizes(both);
    ASSERT_EQ(pages.size(), 2);
    // ID-1 is exactly 85.60 x 53.98 mm (242.646 x 153.014 points), not the nearest whole points; the
    // back is portrait.
    EXPECT_NEAR(pages[0].width(), 242.646, 0.002);
    EXPECT_NEAR(pages[0].height(), 153.014, 0.002);
    EXPECT_NEAR(pages[1].width(), 153.014, 0.002);
    EXPECT_NEAR(pages[1].height(), 242.646, 0.002);

    // Vector text, placed as on the card (design units scaled to points).
    const QRectF name = WordBox(both, 1, RedCardUserName);
    ASSERT_FALSE(name.isNull()) << "the front's name is not text in the PDF";
    // A box in points in design units, with room for the glyphs' side bearings.
    const auto inFrame = [](const QRectF &box, qreal pageWidth, qreal cardWidth, const QRectF &frame) {
        const qreal scale = cardWidth / pageWidth;
        return frame.adjusted(-3, -3, 3, 3).contains(QRectF(box.topLeft() * scale, box.size() * scale));
    };
    EXPECT_TRUE(inFrame(name, pages[0].width(), 435, RedCardNameFrame));
    EXPECT_TRUE(WordBox(both, 1, "Return").isNull());
    const QRectF back = WordBox(both, 2, RedCardUserName);
    ASSERT_FALSE(back.isNull()) << "the back's text is missing";
    EXPECT_TRUE(inFrame(back, pages[1].width(), 273, QRectF(10, 20, 250, 60)));

    // The pictures keep their own resolution: the background and the 76 x 100 photo.
    const QString images = Poppler("pdfimages", {"-list", both});
    EXPECT_TRUE(images.contains(QRegularExpression(R"(\s1600\s+1004\s)"))) << images.toStdString();
    EXPECT_TRUE(images.contains(QRegularExpression(R"(\s76\s+100\s)"))) << images.toStdString();

    // The photo on the front page, and no frame on either.
    const QImage page1 = PagePicture(both, 1, 100);
    ASSERT_FALSE(page1.isNull());
    ExpectTheCard(page1);
    const QImage page2 = PagePicture(both, 2, 100);
    ASSERT_FALSE(page2.isNull());
    int bluish = 0;
    for (int y = 0; y < page2.height(); ++y)
        for (int x = 0; x < page2.width(); ++x)
            bluish += page2.pixelColor(x, y).blue() > page2.pixelColor(x, y).red() + 20;
    EXPECT_EQ(bluish, 0);
    // The export shows no side of its own: the front is still the one shown.
    EXPECT_EQ(document.ShownSide(), TCardDocument::Front);
}

TEST_F(RedCardTest, ThePdfExportKeepsEveryPixelOfTheBackground)
{
    // Noise: what JPEG would change most.
    QImage background(800, 502, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixel(x, y, noise.generate() | 0xff000000u);
    document.SetBackground(background);
    const QString pdf = dir.filePath("card.pdf");
    EXPECT_TRUE(ExportFailure(pdf).isEmpty());

    const QString images = Poppler("pdfimages", {"-list", pdf});
    const QRegularExpressionMatch row =
        QRegularExpression(R"(^\s*1\s+(\d+)\s+image\s+800\s+502\s+rgb\s+3\s+8\s+(\w+))",
                           QRegularExpression::MultilineOption)
            .match(images);
    ASSERT_TRUE(row.hasMatch()) << images.toStdString();
    EXPECT_EQ(row.captured(2), "image") << "the background went in as " << row.captured(2).toStdString();
    Poppler("pdfimages", {"-png", "-f", "1", "-l", "1", pdf, dir.filePath("picture")});
    bool found = false;
    for (const QString &name : QDir(dir.path()).entryList({"picture-*.png"})) {
        const QImage extracted(dir.filePath(name));
        if (extracted.size() != background.size())
            continue;
        found = true;
        EXPECT_EQ(extracted.convertToFormat(QImage::Format_RGB32), background);
    }
    EXPECT_TRUE(found) << images.toStdString();
}

TEST_F(RedCardTest, PrintingPrintsTheBackOnlyWhenItIsDesignedAndAsksBeforeTwoSingleSidedCards)
{
    const auto print = [this](const QString &pdf) {
        QPrinter printer(QPrinter::HighResolution);
        ToFile(printer, pdf);
        TDocumentCard card = Card();
        return CardOutput::Print(card, printer);
    };
    const QString one = dir.filePath("one.pdf");
    EXPECT_TRUE(print(one));
    EXPECT_EQ(PageSizes(one).size(), 1);
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << TMsg::lastMessage().toStdString();

    DesignTheBack();
    // A file cannot print both sides of one card: the operator is asked, and Cancel prints nothing.
    TMsg::setNextAnswer(QMessageBox::Cancel);
    EXPECT_FALSE(print(dir.filePath("cancelled.pdf")));
    EXPECT_TRUE(TMsg::lastMessage().contains("the back comes out as a second page"))
        << TMsg::lastMessage().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("cancelled.pdf")));
    const QString two = dir.filePath("two.pdf");
    TMsg::setNextAnswer(QMessageBox::Ok);
    EXPECT_TRUE(print(two));
    EXPECT_EQ(PageSizes(two).size(), 2);
    EXPECT_FALSE(WordBox(two, 2, "Return").isNull());
}

TEST_F(RedCardTest, AnExportIntoAFolderThatCannotBeWrittenIsToldAndKeepsTheFileThere)
{
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    QFile existing(locked + "/card.pdf");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier");
    existing.close();
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(locked).isWritable())
        GTEST_SKIP() << "running as root: a read-only folder can be written";
    const QString message = ExportFailure(locked + "/card.pdf");
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(message.contains("could not be written")) << message.toStdString();
    EXPECT_TRUE(message.contains("Choose another folder")) << message.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "earlier");
}

TEST_F(RedCardTest, AnExportTheDiskTakesOnlyInPartIsToldAndKeepsTheFileThere)
{
    if (!TFileSizeCap::Supported())
        GTEST_SKIP() << "no file size limits here";
    DesignTheBack();
    const QString measure = dir.filePath("measure.pdf");
    ASSERT_TRUE(ExportFailure(measure).isEmpty());
    const qint64 size = QFileInfo(measure).size();
    const QString path = dir.filePath("card.pdf");
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier");
    existing.close();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Cut in the middle, and a few bytes short, which a writer that trusts each write misses.
    for (const qint64 cap : {size / 2, size - 10}) {
        QString message;
        {
            const TFileSizeCap full(cap);
            message = ExportFailure(path);
        }
        EXPECT_TRUE(message.contains("could not be written to \"" + path + "\""))
            << cap << " " << message.toStdString();
        EXPECT_TRUE(message.contains("Any file there before is kept")) << cap;
        ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
        EXPECT_EQ(existing.readAll(), "earlier") << cap;
        existing.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files) << "no file left half written";
    }
}

TEST_F(RedCardTest, ThePreviewShowsThePrintersPagesAndAPrinterThatIsGoneIsTold)
{
    DesignTheBack();
    TDocumentCard card = Card();
    TCardPreview preview(card, {"Gone Printer"}, "Gone Printer", nullptr);
    ASSERT_EQ(preview.Pages().size(), 2);
    // Each page as the printer's page, in its side's orientation.
    EXPECT_GT(preview.Pages()[0].width(), preview.Pages()[0].height());
    EXPECT_LT(preview.Pages()[1].width(), preview.Pages()[1].height());
    const QString message = [&] {
        try {
            preview.PrintCard();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }();
    EXPECT_TRUE(message.contains("\"Gone Printer\" is no longer available")) << message.toStdString();
    EXPECT_EQ(document.ShownSide(), TCardDocument::Front);
}

TEST_F(RedCardTest, ACodeOnTheBackThatCannotBeEncodedIsAskedAboutBeforePrinting)
{
    document.SetShownSide(TCardDocument::Back);
    const int row = Add(CardKind::Barcode, QRectF(20, 20, 300, 80), "{name}");
    TTextSettings ean = document.Shown().fields[row].txt;
    ean.Symbology = Symbology::Ean13;
    document.SetFieldStyle(row, ean);
    document.SetShownSide(TCardDocument::Front);

    TDocumentCard card = Card();
    EXPECT_EQ(card.CodeProblems().size(), 1);
    TMsg::setNextAnswer(QMessageBox::No);
    TDialogs::setNextPrintFile(dir.filePath("card.pdf"));
    TCardPreview preview(card, {}, QString(), nullptr);
    EXPECT_FALSE(preview.PrintCard());
    EXPECT_TRUE(TMsg::lastMessage().contains("Back, <barcode>")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(TDialogs::pendingAnswers(), 1) << "the print dialog opened";
    TDialogs::reset();
    EXPECT_EQ(document.ShownSide(), TCardDocument::Front);
}

namespace {

// The red photo's box on a page picture at dpi, in millimetres from the centre of the given area.
QRectF PhotoFromCentre(const QImage &page, qreal dpi, const QRectF &areaMm)
{
    const QRect red = RedBox(page);
    const qreal perMm = dpi / 25.4;
    return QRectF(QPointF(red.left(), red.top()) / perMm - areaMm.center(), QSizeF(red.size()) / perMm);
}

} // namespace

TEST_F(RedCardTest, OnSheetPaperTheCardKeepsItsTrueSizeCentredAndCalibratedAndACardPageIsCovered)
{
    const qreal dpi = TCardPreview::PreviewDpi;
    const QPageLayout cardPage(CardOutput::CardPageSize(), QPageLayout::Landscape, QMarginsF());
    TDocumentCard card = Card();
    const QList<QImage> onCard = CardOutput::PreviewPages(card, cardPage, dpi, {});
    ASSERT_EQ(onCard.size(), 1);
    // A card page, either way round, is covered to its edges as before (a page size is given upright
    // and turned by the orientation).
    ExpectTheCard(onCard[0]);
    const QPageLayout turned(QPageSize(QSizeF(85.60, 53.98), QPageSize::Millimeter), QPageLayout::Portrait,
                             QMarginsF());
    ExpectTheCard(CardOutput::PreviewPages(card, turned, dpi, {})[0].scaled(onCard[0].size()));
    const QRectF trueSize = PhotoFromCentre(onCard[0], dpi, QRectF(0, 0, 85.60, 53.98));

    struct Case
    {
        const char *label;
        QPageLayout page;
        TPrinterCalibration calibration;
        QPointF shiftMm;
    };
    const Case cases[] = {
        {"A4 with margins",
         QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 20, 30, 5),
                     QPageLayout::Millimeter),
         {},
         {}},
        {"Letter", QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()), {}, {}},
        {"A4, calibrated",
         QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()),
         {30, -20, 1000},
         {3, -2}},
        {"a page 2 mm larger than the card",
         QPageLayout(QPageSize(QSizeF(55.98, 87.6), QPageSize::Millimeter), QPageLayout::Landscape,
                     QMarginsF()),
         {},
         {}},
    };
    for (const Case &c : cases) {
        const QList<QImage> pages = CardOutput::PreviewPages(card, c.page, dpi, c.calibration);
        ASSERT_EQ(pages.size(), 1) << c.label;
        const QRectF photo = PhotoFromCentre(pages[0], dpi, c.page.paintRect(QPageLayout::Millimeter));
        EXPECT_NEAR(photo.width(), trueSize.width(), 0.4) << c.label;
        EXPECT_NEAR(photo.height(), trueSize.height(), 0.4) << c.label;
        EXPECT_NEAR(photo.x(), trueSize.x() + c.shiftMm.x(), 0.4) << c.label;
        EXPECT_NEAR(photo.y(), trueSize.y() + c.shiftMm.y(), 0.4) << c.label;
    }

    // The preview shows the chosen printer's page so, with its stored calibration.
    TPrinterCalibration::Write("Gone Printer", {30, -20, 1000});
    TCardPreview preview(card, {"Gone Printer"}, "Gone Printer", nullptr);
    QPrinter gone(QPrinter::HighResolution);
    gone.setPrinterName("Gone Printer");
    QPageLayout page = gone.pageLayout();
    page.setOrientation(QPageLayout::Landscape);
    const QRectF shown = PhotoFromCentre(preview.Pages()[0], dpi, page.paintRect(QPageLayout::Millimeter));
    EXPECT_NEAR(shown.width(), trueSize.width(), 0.4);
    EXPECT_NEAR(shown.x(), trueSize.x() + 3, 0.4);
    EXPECT_NEAR(shown.y(), trueSize.y() - 2, 0.4);
}

TEST_F(RedCardTest, APrinterOfSheetPaperGetsTheCardAtItsTrueSizeInTheMiddleOfThePage)
{
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = dir.filePath("card.pdf");
    ToFile(printer, pdf);
    TDocumentCard card = Card();
    ASSERT_TRUE(CardOutput::Print(card, printer));
    const QImage page = PagePicture(pdf, 1, 40);
    ASSERT_FALSE(page.isNull());
    // The printer's page is landscape like the card; it is sheet paper, so the card is printed at its
    // true size in the middle of it.
    EXPECT_GT(page.width(), page.height());
    ExpectTheCard(page.copy(CardOnPage(PdfPrinterPage(), 40)));
}

TEST_F(RedCardTest, ThePhotoIsPrintedAsItIsStored)
{
    for (const TStoredPhoto &photo : StoredPhotos) {
        SCOPED_TRACE(photo.format);
        sim.addUserJson(photo.UserJson());
        ShowUser(photo.id, true);
        QPrinter printer(QPrinter::HighResolution);
        const QString pdf = dir.filePath(QString("face-%1.pdf").arg(photo.id));
        ToFile(printer, pdf);
        TDocumentCard card = Card();
        ASSERT_TRUE(CardOutput::Print(card, printer));
        ExpectThePhotoIn(PagePicture(pdf, 1, 40).copy(CardOnPage(PdfPrinterPage(), 40)), photo.colour);
    }
}

namespace {

// A barcode of the user's id and a QR code of id and name.
class CardCodesTest : public DocumentCardTest
{
protected:
    void SetUp() override
    {
        sim.addUserJson(R"({"user_id":"4711","name":"Zoë Ñúñez"})");
        ASSERT_NO_FATAL_FAILURE(DocumentCardTest::SetUp());
        Add(CardKind::Barcode, QRectF(20, 180, 220, 60), "{user_id}");
        Add(CardKind::Qr, QRectF(320, 140, 100, 100), "{user_id} {name}");
        ShowUser("4711", false);
    }

    // The page printed through the preview's print button with no printer installed, as a 300 dpi
    // picture, or a null one when nothing printed.
    QImage PrintedPage()
    {
        const QString pdf = dir.filePath("card.pdf");
        QFile::remove(pdf);
        TDialogs::setNextPrintFile(pdf);
        TDocumentCard card = Card();
        TCardPreview preview(card, {}, QString(), nullptr);
        preview.PrintCard();
        if (!QFile::exists(pdf))
            return {};
        return PagePicture(pdf, 1, 300);
    }
};

} // namespace

TEST_F(CardCodesTest, BothCodesReadFromThePrintedPdf)
{
    const QImage page = PrintedPage();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(DecodeSymbol(page, ZXing::BarcodeFormat::Code128), "4711");
    EXPECT_EQ(DecodeSymbol(page, ZXing::BarcodeFormat::QRCode), QString::fromUtf8("4711 Zoë Ñúñez"));
}

TEST_F(CardCodesTest, ACodeThatCannotBeEncodedAsksBeforePrinting)
{
    TTextSettings ean = document.Shown().fields[0].txt;
    ean.Symbology = Symbology::Ean13; // "4711" is no EAN-13
    document.SetFieldStyle(0, ean);

    TMsg::setNextAnswer(QMessageBox::No);
    TDialogs::setNextPrintFile(dir.filePath("card.pdf"));
    TDocumentCard card = Card();
    TCardPreview preview(card, {}, QString(), nullptr);
    EXPECT_FALSE(preview.PrintCard());
    EXPECT_TRUE(TMsg::lastMessage().contains("EAN-13"));
    EXPECT_EQ(TDialogs::pendingAnswers(), 1) << "No: the print dialog never opened";
    EXPECT_FALSE(QFile::exists(dir.filePath("card.pdf")));
    TDialogs::reset();

    TMsg::setNextAnswer(QMessageBox::Yes);
    EXPECT_FALSE(PrintedPage().isNull());
}
