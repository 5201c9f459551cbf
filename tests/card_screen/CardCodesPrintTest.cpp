/*
 * Checks that the barcode and QR code on a card survive printing. A card screen logged in to a
 * simulated server prints through its own print button to a PDF, pdftoppm turns that page into a
 * picture, and the symbols are decoded from the picture. Answers for dialogs and messages are
 * queued before the click that uses them. The second test makes the barcode unencodable and
 * follows both answers to the question that results.
 */
#include "Bs2Simulator.h"
#include "FreshProfile.h"
#include "SymbolDecode.h"
#include "base/Parameters.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/RectangleControl.h"
#include "card_screen/UserPhoto.h"
#include "designer/CardGadgets.h"
#include "designer/PopupGadgets.h"
#include "designer/TextItem.h"
#include "server_api/BS2_API.h"
#include "template_store/CardLog.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bs2sim::Options NoGeneratedUsers()
{
    bs2sim::Options options;
    options.users = 1;
    return options;
}

// The card screen with a barcode of the user's id and a QR code of id and name, printed to PDF.
class CardCodesPrintTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        // The user must be known before NewUser asks for 4711; the accented name makes the QR code
        // carry non-ASCII text.
        sim.addUserJson(R"({"user_id":"4711","name":"Zoë Ñúñez"})");
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(sim.start()), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);
        screen.Inicialitza(&api, dir.filePath("cards.db"));
        screen.NewUser("4711", false);
        AddCode(CardKind::Barcode, "{user_id}", QRectF(20, 180, 220, 60));
        AddCode(CardKind::Qr, "{user_id} {name}", QRectF(320, 140, 100, 100));
    }

    void AddCode(const QString &kind, const QString &text, const QRectF &frame)
    {
        TCardFields *fields = screen.cardFields();
        fields->Afegir(kind);
        // The new field is the last row, so SetUp's barcode is row 0 and its QR code row 1.
        const int row = fields->Count() - 1;
        fields->Item(row)->RCapture->SetGeometry(frame);
        screen.cardFields()->Document().SetFieldText(row, text);
        fields->UpgradeText(row);
    }

    // Prints through the print button; the page as a 300 dpi picture, or a null one when nothing printed.
    QImage PrintedPage()
    {
        const QString pdf = dir.filePath("card.pdf");
        // A PDF left by an earlier print would pass for a new one in the exists check below.
        QFile::remove(pdf);
        TDialogs::setNextPrintFile(pdf);
        screen.btnPrintClick();
        if (!QFile::exists(pdf))
            return {};
        QProcess pdftoppm;
        // With -singlefile the picture is named page.png, without a page number.
        pdftoppm.start("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, dir.filePath("page")});
        EXPECT_TRUE(pdftoppm.waitForFinished(60000))
            << "pdftoppm (poppler-utils) is needed to look at the page";
        return QImage(dir.filePath("page.png"));
    }

    TDM_PopupGadgets gadgets;
    bs2sim::Simulator sim{NoGeneratedUsers()};
    TDM_BS2API api{nullptr};
    QTemporaryDir dir;
    TdmDDBB ddbb;
    TCardLog cardLog{ddbb};
    // Built from ddbb, cardLog and gadgets, so it is declared after them and destroyed before
    // them.
    TFUserPhoto screen{ddbb, cardLog, gadgets};
};

} // namespace

TEST_F(CardCodesPrintTest, BothCodesReadFromThePrintedPdf)
{
    const QImage page = PrintedPage();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(DecodeSymbol(page, ZXing::BarcodeFormat::Code128), "4711");
    EXPECT_EQ(DecodeSymbol(page, ZXing::BarcodeFormat::QRCode), QString::fromUtf8("4711 Zoë Ñúñez"));
}

TEST_F(CardCodesPrintTest, ACodeThatCannotBeEncodedAsksBeforePrinting)
{
    TText *barcode = screen.cardFields()->Item(0)->Text;
    TTextSettings ean = barcode->Settings();
    ean.Symbology = Symbology::Ean13; // "4711" is no EAN-13
    screen.cardFields()->Document().SetFieldStyle(0, ean);

    TMsg::setNextAnswer(QMessageBox::No);
    TDialogs::setNextPrintFile(dir.filePath("card.pdf"));
    screen.btnPrintClick();
    EXPECT_TRUE(TMsg::lastMessage().contains("EAN-13"));
    EXPECT_EQ(TDialogs::pendingAnswers(), 1) << "No: the print dialog never opened";
    EXPECT_FALSE(QFile::exists(dir.filePath("card.pdf")));
    // Clears the file name the refused print left queued, before PrintedPage queues its own.
    TDialogs::reset();

    // The barcode is still unencodable: Yes prints the card all the same, so only a page is
    // expected, not a readable code.
    TMsg::setNextAnswer(QMessageBox::Yes);
    EXPECT_FALSE(PrintedPage().isNull());
}
