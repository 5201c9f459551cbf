#include "card_screen/UserPhoto.h"
#include "Bs2Simulator.h"
#include "ConfigHome.h"
#include "base/Dialogs.h"
#include "base/Exception.h"
#include "base/Msg.h"
#include "base/Parameters.h"
#include "camera/Camera.h"
#include "camera/SyntheticCapture.h"
#include "card_screen/CardRender.h"
#include "designer/CardGadgets.h"
#include "designer/PopupGadgets.h"
#include "designer/RectangleControl.h"
#include "designer/TextItem.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QPainter>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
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

// The fixture's card drawn over the whole picture: white to every edge, the red photo where its
// frame is, the dark name inside its frame, and nothing of the frames' translucent blue.
void ExpectTheCard(const QImage &image)
{
    const auto at = [&](double x, double y) {
        return image.pixelColor(qRound(x / 435 * (image.width() - 1)),
                                qRound(y / 273 * (image.height() - 1)));
    };
    for (const QPointF corner : {QPointF(1, 1), QPointF(434, 1), QPointF(1, 272), QPointF(434, 272)})
        EXPECT_GT(at(corner.x(), corner.y()).lightness(), 245) << corner.x() << "," << corner.y();
    const QColor photo = at(370, 110);
    EXPECT_TRUE(photo.red() > 220 && photo.green() < 40 && photo.blue() < 40) << photo.name().toStdString();
    int dark = 0, bluish = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            dark += c.value() < 60 && x < image.width() * 310 / 435 && y > image.height() * 150 / 273;
            bluish += c.blue() > c.red() + 20;
        }
    EXPECT_GT(dark, image.width() * image.height() / 400);
    EXPECT_EQ(bluish, 0);
}

TEST_F(UserPhotoTest, TheCardIsDrawnEdgeToEdgeWithTextAndPhotoAndNoFrame)
{
    ExpectTheCard(Rendered());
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
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "40", "-png", "-singlefile", pdf, dir.filePath("page")});
    ASSERT_TRUE(pdftoppm.waitForFinished(60000)) << "pdftoppm (poppler-utils) is needed to look at the page";
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    // The printer's page is landscape like the card, and the card covers all of it.
    EXPECT_GT(page.width(), page.height());
    ExpectTheCard(page);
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
    const auto opacity = [&](const char *name) {
        auto *effect =
            qobject_cast<QGraphicsOpacityEffect *>(screen.findChild<QWidget *>(name)->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };
    EXPECT_DOUBLE_EQ(opacity("btnCardList"), 0.2);
    EXPECT_DOUBLE_EQ(opacity("btnUndo"), 1.0);
    EXPECT_TRUE(screen.findChild<QWidget *>("btnUndo")->isEnabled());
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

TEST_F(UserPhotoTest, APictureFileThatIsNoPictureIsToldAndChangesNothing)
{
    screen.cardFields()->CardTemplate_Save();
    QImage photo(200, 100, QImage::Format_RGB32);
    photo.fill(Qt::yellow);
    const QString jpeg = dir.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(jpeg));
    QFile whole(jpeg);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const std::pair<const char *, QByteArray> files[] = {{"truncated.jpg", bytes.left(bytes.size() / 3)},
                                                         {"text.png", "this is not a picture\n"}};
    const QImage before = screen.imgCard()->Picture().toImage();
    for (const auto &[name, content] : files) {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        TMsg::reset();
        TDialogs::setNextFileName(path);
        screen.btnSelectBackgroundImageClick();
        EXPECT_EQ(TMsg::lastMessage(), "File \"" + path + "\" is corrupted or doesn't exist") << name;
        EXPECT_FALSE(screen.Modified()) << name;
        EXPECT_EQ(screen.imgCard()->Picture().toImage(), before) << name;
    }
}

TEST_F(UserPhotoTest, APhotoFromAFileIsStoredOnTheServerAndARefusalKeepsTheServersPhoto)
{
    QImage blue(76, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString file = dir.filePath("blue.png");
    ASSERT_TRUE(blue.save(file));

    sim.addFault({bs2sim::FaultKind::Status, 500, "users/900", 1});
    TDialogs::setNextFileName(file);
    screen.sgFieldsCellClick(1, TCardFields::ColGlyph);
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_NE(sim.userJson("900").find(RedPhoto().toStdString()), std::string::npos);

    TDialogs::setNextFileName(file);
    screen.sgFieldsCellClick(1, TCardFields::ColGlyph);
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(0, 0, 255));
    const std::string stored = sim.userJson("900");
    EXPECT_EQ(stored.find(RedPhoto().toStdString()), std::string::npos);
    EXPECT_NE(stored.find("\"photo\""), std::string::npos);
}

TEST_F(UserPhotoTest, APressWhereFramesOverlapGoesToThePhotoFrame)
{
    TRectangle *name = screen.cardFields()->Item(0)->RCapture;
    name->SetGeometry(QRectF(300, 60, 120, 40));
    screen.imgCardMouseDown(Qt::LeftButton, 340, 70);
    EXPECT_TRUE(screen.RCapturePhotoCard()->despActive());
    EXPECT_FALSE(name->despActive());
    screen.RCapturePhotoCard()->MouseUp();

    screen.imgCardMouseDown(Qt::RightButton, 310, 80);
    EXPECT_FALSE(name->despActive());
    screen.imgCardMouseDown(Qt::LeftButton, 310, 80);
    EXPECT_TRUE(name->despActive());
    EXPECT_FALSE(screen.RCapturePhotoCard()->despActive());
    name->MouseUp();
}

TEST_F(UserPhotoTest, AConfirmedFreeTextFillsItsRowAndField)
{
    screen.cardFields()->CardTemplate_Save();
    screen.cardFields()->Afegir("<free>");
    screen.FreeTextTancarOK(2, "Id {user_id}: {name}");
    EXPECT_EQ(screen.cardFields()->CellText(2, TCardFields::ColText), "Id {user_id}: {name}");
    EXPECT_EQ(screen.cardFields()->Item(2)->Text->Text(), "Id 900: WWWWWWWW");
    EXPECT_TRUE(screen.Modified());
}

TEST_F(UserPhotoTest, ChangingTheSelectionRemovesADuplicateKind)
{
    auto *grid = screen.findChild<QTableWidget *>("sgFields");
    screen.cardFields()->Afegir("name");
    TMsg::reset();
    grid->setCurrentCell(1, TCardFields::ColKind);
    EXPECT_EQ(TMsg::lastMessage(), "Field \"name\" duplicated on Card");
    ASSERT_EQ(screen.cardFields()->Count(), 2);
    EXPECT_EQ(screen.cardFields()->Kind(0), "name");
    EXPECT_EQ(screen.cardFields()->Kind(1), "photo");
}

} // namespace

namespace {

// Presses a button of the camera dialog once it runs.
void PressInCameraDialog(const char *button)
{
    QTimer::singleShot(0, [button] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TFCamera *>(widget); dialog && dialog->isVisible())
                dialog->findChild<QToolButton *>(button)->click();
    });
}

int PhotoUploads(const bs2sim::Simulator &sim)
{
    int uploads = 0;
    for (const bs2sim::RecordedRequest &request : sim.requests())
        uploads += request.method == "PUT" && request.path.find("users/900") != std::string::npos &&
                   request.body.find("\"photo\"") != std::string::npos;
    return uploads;
}

} // namespace

TEST_F(UserPhotoTest, TheCameraButtonStoresTheAcceptedPhotoAndCancelOrARefusalChangesNothing)
{
    TFCamera::SetSourceFactory([] { return std::make_unique<TSyntheticCaptureSource>(); });
    QToolButton *camera = screen.findChild<QToolButton *>("btnCamera");
    ASSERT_TRUE(camera && camera->isEnabled());
    sim.clearRequests();

    PressInCameraDialog("btnCancel");
    camera->click();
    EXPECT_EQ(PhotoUploads(sim), 0) << "cancel stores nothing";

    sim.addFault({bs2sim::FaultKind::Status, 500, "users/900", 1});
    PressInCameraDialog("btnOk");
    camera->click();
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0)) << "the server's photo stays";

    // OK without a new picture bakes the photo the card holds and stores it on the server.
    sim.clearRequests();
    PressInCameraDialog("btnOk");
    camera->click();
    EXPECT_EQ(PhotoUploads(sim), 1);
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0));
    TFCamera::SetSourceFactory(nullptr);
}
