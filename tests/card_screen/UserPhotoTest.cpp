#include "card_screen/UserPhoto.h"
#include "Bs2Simulator.h"
#include "ConfigHome.h"
#include "base/Dialogs.h"
#include "base/Exception.h"
#include "base/Msg.h"
#include "base/Parameters.h"
#include "card_screen/CardRender.h"
#include "designer/CardGadgets.h"
#include "designer/PopupGadgets.h"
#include "designer/TextItem.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bs2sim::Options SmallSite()
{
    bs2sim::Options options;
    options.users = 2;
    return options;
}

QString RedPhoto()
{
    QImage image(76, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return ImageToBase64(image);
}

// The card screen on a template file of its own, showing a user of the simulator whose card has
// a black name on a white card and a red photo.
class UserPhotoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.isValid());
        InitParameters("Pictora", "Pictora - Biostar2", "V.1.2.2", ">> Application >>");
        TMsg::reset();
        TDialogs::reset();
        sim.addUserJson(R"({"user_id":"900","name":"WWWWWWWW","photo":")" + RedPhoto().toStdString() +
                        R"("})");
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(sim.start()), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);
        screen.Inicialitza(&api, dir.filePath("cards.db"));
        screen.NewUser("900", true);
        TCardFields *fields = screen.cardFields();
        fields->Afegir("name");
        TTextSettings style;
        style.FontFamily = "Liberation Sans";
        style.FontSize = 40;
        style.Bold = true;
        fields->Item(0)->Text->SetSettings(style);
        fields->Item(0)->RCapture->SetGeometry(QRectF(10, 150, 300, 80));
        fields->Afegir("photo");
        screen.RCapturePhotoCard()->SetGeometry(QRectF(328, 55, 91, 120));
    }

    QImage Rendered()
    {
        QImage image(870, 546, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QPainter painter(&image);
        std::vector<QGraphicsItem *> aids{screen.RCapturePhotoCard(), screen.cardFields()->Item(0)->RCapture};
        const TDesignAidsHidden hidden(aids);
        RenderCard(*screen.Scene(), painter, QRectF(0, 0, 870, 546));
        return image;
    }

    TScopedConfigHome settings;
    TDM_PopupGadgets gadgets;
    bs2sim::Simulator sim{SmallSite()};
    TDM_BS2API api{nullptr};
    QTemporaryDir dir;
    TdmDDBB ddbb;
    TFUserPhoto screen{ddbb};
};

TEST_F(UserPhotoTest, TheCardIsDrawnEdgeToEdgeWithTextAndPhotoAndNoFrame)
{
    const QImage image = Rendered();
    // White background in every corner: the card fills the target.
    for (const QPoint corner : {QPoint(1, 1), QPoint(868, 1), QPoint(1, 544), QPoint(868, 544)})
        EXPECT_EQ(image.pixel(corner), qRgb(255, 255, 255)) << corner.x() << "," << corner.y();
    // The photo (made redder by the contrast) where its frame is, doubled.
    EXPECT_EQ(image.pixel(2 * 370, 2 * 110), qRgb(255, 0, 0));
    // Dark text pixels inside the name's frame; no translucent frame blue anywhere.
    int dark = 0, bluish = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            dark += c.value() < 60 && x < 620 && y > 300;
            bluish += c.blue() > c.red() + 20;
        }
    EXPECT_GT(dark, 500);
    EXPECT_EQ(bluish, 0);
    // The aids are back.
    EXPECT_TRUE(screen.cardFields()->Item(0)->RCapture->isVisible());
    EXPECT_TRUE(screen.RCapturePhotoCard()->isVisible());
    EXPECT_FALSE(screen.cardFields()->Item(1)->RCapture->isVisible());
}

TEST_F(UserPhotoTest, PrintingWritesAPdfAndCancelLeavesTheFramesAsTheyWere)
{
    TDialogs::setNextPrintFile(std::nullopt);
    screen.btnPrintClick();
    EXPECT_TRUE(screen.cardFields()->Item(0)->RCapture->isVisible());
    EXPECT_TRUE(screen.RCapturePhotoCard()->isVisible());
    EXPECT_FALSE(screen.cardFields()->Item(1)->RCapture->isVisible());

    const QString pdf = dir.filePath("card.pdf");
    TDialogs::setNextPrintFile(pdf);
    screen.btnPrintClick();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_TRUE(screen.cardFields()->Item(0)->RCapture->isVisible());
    EXPECT_TRUE(screen.RCapturePhotoCard()->isVisible());

    // A printer that cannot start the job: the error reaches the operator, the frames come back.
    TDialogs::setNextPrintFile(dir.filePath("missing/folder/card.pdf"));
    EXPECT_THROW(screen.btnPrintClick(), Exception);
    EXPECT_TRUE(screen.cardFields()->Item(0)->RCapture->isVisible());
    EXPECT_TRUE(screen.RCapturePhotoCard()->isVisible());
}

TEST_F(UserPhotoTest, PortraitClampsTheFramesAndTheModifiedStateDrivesTheButtons)
{
    screen.cardFields()->CardTemplate_Save();
    EXPECT_FALSE(screen.Modified());
    EXPECT_TRUE(screen.btnCardList()->isEnabled());
    screen.findChild<QComboBox *>("cbOrientation")->setCurrentIndex(1);
    EXPECT_TRUE(screen.Modified());
    EXPECT_FALSE(screen.btnCardList()->isEnabled());
    EXPECT_EQ(screen.cardFields()->Item(0)->RCapture->Geometry(), QRectF(0, 150, 273, 80));
    EXPECT_EQ(screen.RCapturePhotoCard()->Geometry(), QRectF(182, 55, 91, 120));
    EXPECT_EQ(screen.Scene()->sceneRect(), QRectF(0, 0, 273, 435));
}

TEST_F(UserPhotoTest, TheKindEditorOnTheEmptyLastRowAddsExactlyOneField)
{
    auto *grid = screen.findChild<QTableWidget *>("sgFields");
    QAbstractItemDelegate *kinds = grid->itemDelegateForColumn(TCardFields::ColKind);
    ASSERT_NE(kinds, nullptr);
    screen.cardFields()->CardTemplate_Save();

    std::unique_ptr<QWidget> onField(
        kinds->createEditor(grid->viewport(), QStyleOptionViewItem(), grid->model()->index(0, 0)));
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    const QModelIndex last = grid->model()->index(2, 0);
    std::unique_ptr<QWidget> editor(kinds->createEditor(grid->viewport(), QStyleOptionViewItem(), last));
    EXPECT_EQ(screen.cardFields()->Count(), 3);
    EXPECT_EQ(grid->rowCount(), 4);
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText("user_id"));
    kinds->setModelData(combo, grid->model(), last);
    EXPECT_EQ(screen.cardFields()->Kind(2), "user_id");
    EXPECT_EQ(screen.cardFields()->Item(2)->Text->Text(), "900");
    EXPECT_TRUE(screen.Modified());
}

} // namespace
