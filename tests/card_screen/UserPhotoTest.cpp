/*
 * Drives the card screen as an operator would, against a server simulator and a template database
 * in a temporary directory, and checks what is drawn, printed, stored, logged and undone. The
 * fixture logs in, loads one user and designs a front with a name in row 0 and a photo in row 1;
 * the later fixtures build on that state, so row numbers and frame coordinates in the tests refer
 * to it. Dialogs and message boxes take their answers from static queues, which must be filled
 * before the action that opens them. Results are read from several places: the rendered scene, the
 * document, the database, the log and the simulator's copy of the user.
 */
#include "card_screen/UserPhoto.h"
#include "Bs2Simulator.h"
#include "DesignText.h"
#include "FreshProfile.h"
#include "PdfPages.h"
#include "PictureBytes.h"
#include "RedPhotoCard.h"
#include "SceneMouse.h"
#include "ScenePicture.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "camera/Camera.h"
#include "camera/PhotoCrop.h"
#include "camera/SyntheticCapture.h"
#include "canvas/ButtonPopup.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "canvas/RectangleControl.h"
#include "card_screen/CalibrationPanel.h"
#include "card_screen/CardCanvas.h"
#include "card_screen/CardOutput.h"
#include "card_screen/CardPreview.h"
#include "designer/CardGadgets.h"
#include "designer/CardSelection.h"
#include "designer/PopupGadgets.h"
#include "designer/TextItem.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"
#include "template_store/CardLog.h"
#include "template_store/Sqlite.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Two generated users are enough, because the tests add the users they look at themselves through
// addUserJson.
bs2sim::Options SmallSite()
{
    bs2sim::Options options;
    options.users = 2;
    return options;
}

// The card screen on a template file of its own, showing a user of the simulator whose card has
// a black name on a white card and a red photo.
class UserPhotoTest : public FreshProfileTest
{
protected:
    // The order matters: the user must be in the simulator before NewUser asks for it, the login
    // must succeed before the screen uses the api, and the template file must be open before
    // fields are added. The steps leave a design that has not been saved, so tests that check the
    // modified state call CardTemplate_Save first.
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function. The macro makes this
        // one return as well, so the screen is not set up on a profile that failed.
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        sim.addUserJson(RedCardUserJson());
        TResponse response;
        // The simulator starts while the arguments are evaluated, and start() hands back the port
        // that the login then uses.
        api.Login(response, false, "127.0.0.1", QString::number(sim.start()), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);
        screen.Inicialitza(&api, dir.filePath("cards.db"));
        screen.NewUser(RedCardUserId, true);
        TCardFields *fields = screen.cardFields();
        // Afegir appends to the side on show, so the name becomes row 0 and the photo row 1. Many
        // tests address the fields by these numbers.
        fields->Afegir("name");
        fields->Document().SetFieldStyle(0, RedCardNameStyle());
        fields->Item(0)->RCapture->SetGeometry(RedCardNameFrame);
        fields->Afegir("photo");
        // The photo is framed by the screen's own photo rectangle and not by the RCapture of its
        // row, which stays hidden. Tests that move or read the photo's frame must therefore go
        // through RCapturePhotoCard.
        screen.RCapturePhotoCard()->SetGeometry(RedCardPhotoFrame);
    }

    // Draws the scene at twice the card's size, 435 x 273 units on 870 x 546 pixels, with the
    // frames hidden while it draws. The hiding lasts as long as the local guard object, so the
    // frames are back when the function returns.
    QImage Rendered()
    {
        QImage image(870, 546, QImage::Format_ARGB32);
        // The ground is green so that a part the scene leaves unpainted is noticed: pure green has
        // a lightness of about 128, far below the 245 that ExpectTheCard asks of the corners.
        image.fill(Qt::green);
        QPainter painter(&image);
        std::vector<QGraphicsItem *> aids{screen.RCapturePhotoCard(), screen.cardFields()->Item(0)->RCapture};
        const TDesignAidsHidden hidden(aids);
        RenderScene(*screen.Scene(), painter, QRectF(0, 0, 870, 546));
        return image;
    }

    // A blue picture chosen through the background button, as the operator chooses one.
    void ChooseBlueBackground()
    {
        // The file name is queued before the click, because the click opens the file dialog and
        // takes its answer at once. The picture is written to the test's temporary directory and
        // disappears with it.
        QImage blue(40, 25, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const QString file = dir.filePath("background.png");
        ASSERT_TRUE(blue.save(file));
        TDialogs::setNextFileName(file);
        screen.findChild<QPushButton *>("btnSelectBackgroundImage")->click();
    }

    // Members are built in this order and destroyed in the reverse order. The screen holds on to
    // the database, the log and the gadgets, so it has to stay last; the directory stands before
    // the database so that it outlives the file kept in it.
    TDM_PopupGadgets gadgets;
    bs2sim::Simulator sim{SmallSite()};
    TDM_BS2API api{nullptr};
    QTemporaryDir dir;
    TdmDDBB ddbb;
    TCardLog cardLog{ddbb};
    TFUserPhoto screen{ddbb, cardLog, gadgets};
};

// Besides the drawing, this checks that rendering has no lasting effect: the two frames hidden for
// it are visible again, and the photo row's own frame, which was hidden before, has not been
// switched on.
TEST_F(UserPhotoTest, TheCardIsDrawnEdgeToEdgeWithTextAndPhotoAndNoFrame)
{
    ExpectTheCard(Rendered());
    // The aids are back.
    EXPECT_TRUE(screen.cardFields()->Item(0)->RCapture->isVisible());
    EXPECT_TRUE(screen.RCapturePhotoCard()->isVisible());
    EXPECT_FALSE(screen.cardFields()->Item(1)->RCapture->isVisible());
}

// The share of pixels of two pictures of one size that differ by more than antialiasing does.
double DifferingShare(const QImage &a, const QImage &b)
{
    // Both pictures must have the same size and hold pixels: the loops follow the first one's
    // size, and an empty picture would end in zero divided by zero.
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts when its largest channel difference is above 48. White against (210,
            // 210, 210) differs by 45 and does not count; white against (200, 200, 200) differs by
            // 55 and does.
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            differing += std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                   std::abs(p.blue() - q.blue())}) > 48;
        }
    // The width is widened to 64 bits before the multiplication, and the division is done in
    // floating point; in whole numbers every share below one would come out as zero.
    return double(differing) / (qint64(a.width()) * a.height());
}

// Draws each side twice, once through PaintSide and once from the scene on show, and compares the
// pixels. The design mixes backgrounds, placeholders, codes, styles and both orientations, so a
// difference between the two ways of drawing has many places to show up.
TEST_F(UserPhotoTest, TheRendererDrawsEachSideAsTheScreenShowsIt)
{
    TCardFields *fields = screen.cardFields();
    // Adds a field behind the existing ones, so its row is the new count minus one: 2, 3 and 4 for
    // the three calls below. The text goes into the document first, and UpgradeText then brings
    // the field's shown text up to date with it.
    const auto add = [&](const QString &kind, const QString &text, const QRectF &frame) {
        fields->Afegir(kind);
        const int row = fields->Count() - 1;
        fields->Item(row)->RCapture->SetGeometry(frame);
        fields->Document().SetFieldText(row, text);
        fields->UpgradeText(row);
    };
    // The front: a background of its own under the fixture's name and photo, a free text with
    // placeholders and both codes.
    QImage background(172, 108, QImage::Format_RGB32);
    background.fill(QColor(250, 240, 200));
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the picture is handed to the card.
    QPainter(&background).fillRect(QRect(0, 0, 172, 20), QColor(30, 90, 160));
    screen.cardFields()->SetBackground(background);
    add(CardKind::Free, "Id {user_id}: {name}", QRectF(10, 10, 200, 40));
    add(CardKind::Barcode, "{user_id}", QRectF(10, 60, 200, 70));
    add(CardKind::Qr, "{name}", QRectF(230, 150, 90, 90));
    // The back: portrait, a right-aligned data field over the default picture.
    screen.ShowSide(CardLayout::Back);
    // Orientation belongs to the side on show, so it is changed after the switch to the back. It
    // also has to come before the frame is placed: the frame below reaches down to 360 units,
    // which fits the 435 of a portrait card but not the 273 of a landscape one.
    screen.findChild<QComboBox *>("cbOrientation")->setCurrentText(CardLayout::Portrait);
    fields->Afegir("user_id");
    TTextSettings style;
    style.FontFamily = "Liberation Serif";
    style.FontSize = 30;
    style.Italic = true;
    style.HorzAlign = TTextAlign::Trailing;
    fields->Document().SetFieldStyle(0, style);
    fields->Item(0)->RCapture->SetGeometry(QRectF(20, 300, 230, 60));
    screen.ShowSide(CardLayout::Front);
    ASSERT_EQ(screen.SideCount(), 2);

    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "front" : "back");
        // Twice the card's units in both cases, with width and height exchanged for the portrait
        // back.
        const QSize size = side == 0 ? QSize(870, 546) : QSize(546, 870);
        QImage printed(size, QImage::Format_ARGB32);
        printed.fill(Qt::green);
        {
            QPainter painter(&printed);
            // The side is chosen by its index while the screen goes on showing the front. On the
            // second pass this checks that the back can be drawn without being on show.
            screen.PaintSide(side, painter, QRectF(printed.rect()), {});
        }
        screen.ShowSide(side == 0 ? CardLayout::Front : CardLayout::Back);
        QImage shown(size, QImage::Format_ARGB32);
        shown.fill(Qt::green);
        {
            QPainter painter(&shown);
            // The frames are collected after ShowSide, since Count and Item speak of the side on
            // show; a list made earlier would name the other side's frames.
            std::vector<QGraphicsItem *> aids{screen.RCapturePhotoCard()};
            for (int i = 0; i < fields->Count(); ++i)
                aids.push_back(fields->Item(i)->RCapture);
            const TDesignAidsHidden hidden(aids);
            RenderScene(*screen.Scene(), painter, QRectF(shown.rect()));
        }
        screen.ShowSide(CardLayout::Front);
        // A share of 0.002 of the 870 x 546 = 475,020 pixels leaves room for about 950 differing
        // pixels.
        EXPECT_LT(DifferingShare(shown, printed), 0.002);
        // Both hold the side's drawing, not just the same nothing.
        QImage blank(size, QImage::Format_ARGB32);
        // Two empty drawings would also match each other. Against plain white, more than about 475
        // pixels must differ, so the side has really been drawn.
        blank.fill(Qt::white);
        EXPECT_GT(DifferingShare(blank, printed), 0.001);
    }
}

// Takes three ways out of printing: a cancelled dialog, a PDF that is written, and a job that
// cannot start. After each of them the frames hidden for the output must be visible again,
// including when the function is left by an exception.
TEST_F(UserPhotoTest, PrintingWritesAPdfAndCancelLeavesTheFramesAsTheyWere)
{
    // An empty optional stands for the operator cancelling the print dialog.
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
    // Called directly, the function lets the exception through to the test. Pressed as a button,
    // the same failure ends up in a message box, which the logging test further down relies on.
    EXPECT_THROW(screen.btnPrintClick(), Exception);
    EXPECT_TRUE(screen.cardFields()->Item(0)->RCapture->isVisible());
    EXPECT_TRUE(screen.RCapturePhotoCard()->isVisible());
}

// Goes through one photo stored as PNG and one stored as JPEG. Each user is added to the simulator
// before the screen loads it, and the middle of the drawn photo may differ from the stored colour
// by at most 8 in a channel.
TEST_F(UserPhotoTest, TheCardShowsThePhotoAsItIsStored)
{
    for (const TStoredPhoto &photo : StoredPhotos) {
        SCOPED_TRACE(photo.format);
        sim.addUserJson(photo.UserJson());
        screen.NewUser(photo.id, true);
        ExpectThePhotoIn(Rendered(), photo.colour);
    }
}

// Two thirds of a JPEG still begin with a valid header, so the data looks like a picture until the
// decoder runs out of it. The test asks for an error that says so, not for a half-drawn face.
TEST_F(UserPhotoTest, ACutOffPhotoIsToldAsNoPictureAndTheCardShowsNone)
{
    const QByteArray jpeg = PictureBytes(SkinFace(), "JPEG", 90);
    sim.addUserJson(R"({"user_id":"903","name":"Cut","photo":")" +
                    jpeg.left(jpeg.size() * 2 / 3).toBase64().toStdString() + R"("})");
    try {
        screen.NewUser("903", true);
        // Reached only when NewUser returns normally, since an exception jumps straight to the
        // handler. Without this line a missing exception would skip the checks of the message
        // unnoticed.
        ADD_FAILURE() << "the cut photo was taken for a picture";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("not a picture")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("damaged")) << e.Message().toStdString();
    }
    // The fixture's user had a red photo on the card. It must be gone too, or the new user's card
    // would carry someone else's picture.
    EXPECT_TRUE(screen.photoCard()->Photo().isNull());
}

TEST_F(UserPhotoTest, PortraitClampsTheFramesAndTheModifiedStateDrivesTheButtons)
{
    // The fixture leaves unsaved design steps behind, so the design is saved first to start from
    // the unmodified state.
    screen.cardFields()->CardTemplate_Save();
    EXPECT_FALSE(screen.Modified());
    EXPECT_TRUE(screen.btnCardList()->isEnabled());
    screen.findChild<QComboBox *>("cbOrientation")->setCurrentIndex(1);
    EXPECT_TRUE(screen.Modified());
    EXPECT_FALSE(screen.btnCardList()->isEnabled());
    // Returns -1 for a widget without an opacity effect. No effect can have that opacity, so a
    // missing effect fails the comparisons below instead of passing for a real value.
    const auto opacity = [&](const char *name) {
        auto *effect =
            qobject_cast<QGraphicsOpacityEffect *>(screen.findChild<QWidget *>(name)->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };
    EXPECT_DOUBLE_EQ(opacity("btnCardList"), 0.2);
    EXPECT_DOUBLE_EQ(opacity("btnUndo"), 1.0);
    EXPECT_TRUE(screen.findChild<QWidget *>("btnUndo")->isEnabled());
    // A portrait card is 273 units wide. The name's 300 do not fit, so its width is cut to 273 and
    // its left edge goes to 0.
    EXPECT_EQ(screen.cardFields()->Item(0)->RCapture->Geometry(), QRectF(0, 150, 273, 80));
    // The photo's 91 units do fit, so the frame keeps its size and is only moved in: 273 - 91 =
    // 182.
    EXPECT_EQ(screen.RCapturePhotoCard()->Geometry(), QRectF(182, 55, 91, 120));
    EXPECT_EQ(screen.Scene()->sceneRect(), QRectF(0, 0, 273, 435));
}

// The grid shows one empty row behind the fields, here row 2. Opening its kind editor is what
// creates the field, before anything is chosen; opening the editor of an existing row must not add
// one.
TEST_F(UserPhotoTest, TheKindEditorOnTheEmptyLastRowAddsExactlyOneField)
{
    auto *grid = screen.findChild<QTableView *>("sgFields");
    QAbstractItemDelegate *kinds = grid->itemDelegateForColumn(TCardFields::ColKind);
    ASSERT_NE(kinds, nullptr);
    screen.cardFields()->CardTemplate_Save();

    // The delegate is called directly and not through the view, so the test owns the editors it
    // gets and deletes them by way of the unique pointers.
    std::unique_ptr<QWidget> onField(
        kinds->createEditor(grid->viewport(), QStyleOptionViewItem(), grid->model()->index(0, 0)));
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    const QModelIndex last = grid->model()->index(2, 0);
    std::unique_ptr<QWidget> editor(kinds->createEditor(grid->viewport(), QStyleOptionViewItem(), last));
    EXPECT_EQ(screen.cardFields()->Count(), 3);
    // Three fields and a fresh empty row behind them.
    EXPECT_EQ(grid->model()->rowCount(), 4);
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText("user_id"));
    // Writing the chosen kind also fills the field from the current user, which is why its text
    // reads 900 right away.
    kinds->setModelData(combo, grid->model(), last);
    EXPECT_EQ(screen.cardFields()->Kind(2), "user_id");
    EXPECT_EQ(screen.cardFields()->Item(2)->Text->Text(), "900");
    EXPECT_TRUE(screen.Modified());
}

// Opening the editor on the empty row adds a field for the time being. Leaving without a choice
// has to take it away again and must not leave the template marked as modified, neither after
// Escape nor after moving to another cell.
TEST_F(UserPhotoTest, EscapeOnTheEmptyRowsKindListLeavesNoField)
{
    auto *grid = screen.findChild<QTableView *>("sgFields");
    screen.cardFields()->CardTemplate_Save();
    // The index serves both rounds: once the provisional field is removed, row 2 is the empty row
    // again.
    const QModelIndex last = grid->model()->index(2, TCardFields::ColKind);
    grid->setCurrentIndex(last);
    grid->edit(last);
    // The editor was opened through the view, so the view can name the widget it placed in the
    // cell. That differs from the previous test, where the delegate made editors the view knew
    // nothing about.
    auto *kinds = qobject_cast<QComboBox *>(grid->indexWidget(last));
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(screen.cardFields()->Count(), 3);
    QTest::keyClick(kinds, Qt::Key_Escape);
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_FALSE(screen.Modified());
    // Left for another cell without a choice, the same.
    grid->edit(last);
    QAbstractItemDelegate *delegate = grid->itemDelegateForColumn(TCardFields::ColKind);
    kinds = qobject_cast<QComboBox *>(grid->indexWidget(last));
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(screen.cardFields()->Count(), 3);
    // These two signals are sent by hand in the order in which an editor that loses its cell
    // commits and closes. The commit comes with no kind chosen, so it must not turn the
    // provisional field into a lasting one.
    emit delegate->commitData(kinds);
    emit delegate->closeEditor(kinds, QAbstractItemDelegate::SubmitModelCache);
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    EXPECT_FALSE(screen.Modified());
    screen.cardFields()->CardTemplate_Save();
    // Reads the database and not the screen, to make sure that no row with an empty kind was
    // saved.
    const QList<TCardFieldSettings> stored = ddbb.CardFieldsRead("card-1", CardLayout::Front);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_FALSE(stored[0].camp.isEmpty() || stored[1].camp.isEmpty());
}

// The screen keeps no flag of its own: whatever changes the document, its buttons show it.
TEST_F(UserPhotoTest, TheButtonsFollowTheDocumentsModifiedFlag)
{
    TCardDocument &document = screen.cardFields()->Document();
    document.Save();
    auto *undo = screen.findChild<QToolButton *>("btnUndo");
    auto *cardList = screen.findChild<QWidget *>("btnCardList");
    ASSERT_FALSE(screen.Modified());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(cardList->isEnabled());

    // Changes the document directly, past every control of the screen. The buttons can follow only
    // if the screen listens to the document itself.
    document.SetFieldRect(0, QRectF(30, 160, 300, 80));
    EXPECT_TRUE(screen.Modified());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(cardList->isEnabled());

    document.Save();
    EXPECT_FALSE(screen.Modified());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(cardList->isEnabled());
}

// A style made in a field's popup goes to the document, which the card's text follows, one undo
// step each way; a popup opened after an undo starts from the style undone to.
TEST_F(UserPhotoTest, AStyleFromThePopupIsUndoneAndRedoneThroughTheDocument)
{
    screen.cardFields()->CardTemplate_Save();
    // One helper reads the style the document holds, the other the style the card's text is drawn
    // with. Comparing the two after every step shows whether the text keeps up with the document.
    const auto style = [&] { return screen.cardFields()->Document().Shown().fields[0].txt; };
    const auto shown = [&] { return screen.cardFields()->Item(0)->Text->Settings(); };
    // The menu button has to be pressed before the style label, since that opens the popup on the
    // field. The field is looked up anew on each call, so no pointer is carried across an undo
    // step.
    const auto click = [&](const char *label) {
        TCardField *field = screen.cardFields()->Item(0);
        field->MenuButton->click();
        QTest::mouseClick(field->gadgetText->findChild<QWidget *>(label), Qt::LeftButton);
    };
    const TTextSettings before = style();
    ASSERT_FALSE(before.Italic);
    click("L_italic");
    EXPECT_TRUE(style().Italic);
    EXPECT_EQ(shown(), style());
    EXPECT_TRUE(screen.Modified());

    screen.btnUndoStepClick();
    EXPECT_EQ(style(), before);
    EXPECT_EQ(shown(), before);
    screen.btnRedoStepClick();
    EXPECT_TRUE(style().Italic);
    EXPECT_EQ(shown(), style());

    screen.btnUndoStepClick();
    // Italic has just been undone. A popup that still held its earlier style would bring italic
    // back together with the underline, so the result must be underlined and bold, as the
    // fixture's style is bold, but not italic.
    click("L_underline");
    EXPECT_TRUE(style().Underline);
    EXPECT_FALSE(style().Italic) << "the popup began from the style before the undone step";
    EXPECT_TRUE(style().Bold);
    EXPECT_EQ(shown(), style());
    screen.btnUndoStepClick();
    EXPECT_EQ(style(), before);
    EXPECT_EQ(shown(), before);
}

TEST_F(UserPhotoTest, EveryDesignChangeMarksTheTemplateModified)
{
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    TCardField *name = screen.cardFields()->Item(0);
    // The changes run one after another on the same card without being taken back. The frame drag
    // comes first because it expects the fixture's position; after the change to portrait the
    // name's frame would no longer start at 10.
    const struct
    {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"frame drag",
         [&] {
             // The press lies inside the name's frame, and the pointer moves by (10, 5), so the
             // corner goes from (10, 150) to (20, 155).
             SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMousePress, {100, 200});
             SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseMove, {110, 205});
             SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseRelease, {110, 205});
             EXPECT_EQ(name->RCapture->Geometry().topLeft(), QPointF(20, 155));
         }},
        {"style",
         [&] {
             name->MenuButton->click();
             QTest::mouseClick(name->gadgetText->findChild<QWidget *>("L_italic"), Qt::LeftButton);
             EXPECT_TRUE(name->Text->Settings().Italic);
         }},
        {"orientation", [&] { screen.findChild<QComboBox *>("cbOrientation")->setCurrentIndex(1); }},
        {"background", [&] { ChooseBlueBackground(); }},
    };
    for (const auto &c : changes) {
        // Saving before each change resets the modified state. Otherwise the first change would
        // leave the mark set and the later ones would pass without doing anything.
        screen.cardFields()->CardTemplate_Save();
        ASSERT_FALSE(screen.Modified()) << c.what;
        c.change();
        EXPECT_TRUE(screen.Modified()) << c.what;
    }
}

// The file keeps the orientation's inherited spelling, which other versions read.
TEST_F(UserPhotoTest, APortraitCardIsStoredAsPortaitAndAStoredPortaitOpensTall)
{
    const QString file = dir.filePath("cards.db");
    screen.findChild<QComboBox *>("cbOrientation")->setCurrentIndex(1);
    screen.cardFields()->CardTemplate_Save();
    screen.Tancar(); // lets the file go
    {
        // The block limits the life of this second connection, so it is closed before the screen
        // opens the file again.
        TSqliteConnection raw(file, TSqliteConnection::TAccess::ReadWriteCreate);
        TSqliteStatement stored(raw, "select orientation from card_side where card_name = 'card-1' and "
                                     "side = 'front';");
        ASSERT_TRUE(stored.Next());
        EXPECT_EQ(stored.Value(0).toString(), "Portait");
        // The two orientations are exchanged behind the screen's back: card-1, just saved as
        // portrait, becomes landscape, and template-1 becomes portrait. The sizes checked below
        // can then come only from reading the file, not from what the screen held before.
        raw.Exec("update card_side set orientation = 'Landscape' where card_name = 'card-1';"
                 "update card_side set orientation = 'Portait' where card_name = 'template-1';");
    }
    screen.Inicialitza(&api, file);
    ASSERT_EQ(screen.Scene()->sceneRect(), QRectF(0, 0, 435, 273));
    screen.cardFields()->CardTemplate_Load("template-1");
    EXPECT_EQ(screen.Scene()->sceneRect(), QRectF(0, 0, 273, 435));
    // Taking over a stored portrait orientation is part of loading and must not count as a change
    // by the operator.
    EXPECT_FALSE(screen.Modified());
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
    // Two kinds of bad file: a real JPEG cut to a third of its length, and plain text under a
    // picture's file extension.
    const std::pair<const char *, QByteArray> files[] = {{"truncated.jpg", bytes.left(bytes.size() / 3)},
                                                         {"text.png", "this is not a picture\n"}};
    // Kept to compare with afterwards: a refused file must leave the old background in place pixel
    // for pixel.
    const QImage before = screen.imgCard()->Picture().toImage();
    for (const auto &[name, content] : files) {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Clears the message of the previous round, which could otherwise answer for this one.
        TMsg::reset();
        TDialogs::setNextFileName(path);
        screen.btnSelectBackgroundImageClick();
        EXPECT_EQ(TMsg::lastMessage(), "File \"" + path + "\" is corrupted or doesn't exist") << name;
        EXPECT_FALSE(screen.Modified()) << name;
        EXPECT_EQ(screen.imgCard()->Picture().toImage(), before) << name;
    }
}

// Presses a button of the photo's framing window once its picture is read.
void PressInPhotoCrop(const char *button)
{
    // The dialog blocks its caller, so the press is queued beforehand. The timer fires as soon as
    // an event loop runs, which is the dialog's own loop; the function must therefore be called
    // before the action that opens the window.
    QTimer::singleShot(0, [button] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TFPhotoCrop *>(widget); dialog && dialog->isVisible()) {
                // The spy is attached before Read() is asked. If the picture has already been
                // read, the test must not wait, because the signal has passed; if not, it waits up
                // to 20 seconds for it.
                QSignalSpy read(dialog, &TFPhotoCrop::PictureRead);
                if (!dialog->Read()) {
                    EXPECT_TRUE(read.wait(20000)) << "the picture was never read";
                }
                // The test pictures have no face: the operator stores them anyway.
                if (QByteArray(button) == "btnOk")
                    TMsg::setNextAnswer(QMessageBox::Yes);
                // A question raised by the click is answered while the click is still running, so
                // the answer has to be in the queue by now.
                dialog->findChild<QToolButton *>(button)->click();
            }
    });
}

TEST_F(UserPhotoTest, APhotoFromAFileIsStoredOnTheServerAndARefusalKeepsTheServersPhoto)
{
    QImage blue(76, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString file = dir.filePath("blue.png");
    ASSERT_TRUE(blue.save(file));

    // The fault is good for one request to this user: the first attempt is refused with status
    // 500, and the second one below goes through.
    sim.addFault({bs2sim::FaultKind::Status, 500, "users/900", 1});
    TDialogs::setNextFileName(file);
    PressInPhotoCrop("btnOk");
    // Row 1 is the photo field, and a click in its glyph column starts the choice of a picture
    // file.
    screen.sgFieldsCellClick(1, TCardFields::ColGlyph);
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
    // The fixture's photo is plain red, so one pixel is enough to tell whether the card still
    // shows the server's photo or the refused blue one.
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_NE(sim.userJson("900").find(RedPhoto().toStdString()), std::string::npos);

    // The file name and the button press were both used up by the first attempt and have to be
    // queued again.
    TDialogs::setNextFileName(file);
    PressInPhotoCrop("btnOk");
    screen.sgFieldsCellClick(1, TCardFields::ColGlyph);
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(0, 0, 255));
    const std::string stored = sim.userJson("900");
    // The red picture's text must be gone from the stored user, yet a photo must still be there.
    // Together the two checks tell a replacement from a deletion.
    EXPECT_EQ(stored.find(RedPhoto().toStdString()), std::string::npos);
    EXPECT_NE(stored.find("\"photo\""), std::string::npos);
}

TEST_F(UserPhotoTest, APhotoFileIsFramedBeforeItGoesToTheServerAndOnlyOnOk)
{
    // 800 x 300, blue in the middle: squashed into the photo's 3:4 it would be mostly red and green.
    QImage wide(800, 300, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QPainter(&wide).fillRect(300, 0, 200, 300, Qt::blue);
    const QString file = dir.filePath("wide.jpg");
    ASSERT_TRUE(wide.save(file, "JPEG", 95));
    sim.clearRequests();
    const std::string before = sim.userJson("900");

    // The cancelled round comes first, while the server still holds the red photo, so that
    // anything sent before OK would show as a change in the user's record.
    TDialogs::setNextFileName(file);
    PressInPhotoCrop("btnCancel");
    screen.sgFieldsCellClick(1, TCardFields::ColGlyph);
    EXPECT_EQ(sim.userJson("900"), before) << "stored before OK";
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0));

    TDialogs::setNextFileName(file);
    PressInPhotoCrop("btnOk");
    screen.sgFieldsCellClick(1, TCardFields::ColGlyph);
    TUser user;
    TResponse response;
    api.getUser(response, user, "900");
    const QByteArray sent = QByteArray::fromBase64(user.Photo().toLatin1());
    // The bytes FF D8 FF open a JPEG file, so this checks the format sent to the server and not
    // the extension of the chosen file.
    EXPECT_TRUE(sent.startsWith("\xff\xd8\xff")) << "not JPEG";
    const QImage stored = QImage::fromData(sent);
    // The full height of 300 is kept, and the width follows from the 76 x 100 shape: 300 * 76 /
    // 100 = 228. A centred frame of that width runs from x = 286 to 514 in the source, so its
    // middle is x = 400, inside the blue band from 300 to 500.
    EXPECT_EQ(stored.size(), QSize(228, 300));
    const QColor middle = stored.pixelColor(114, 150);
    EXPECT_TRUE(middle.blue() > 240 && middle.red() < 20) << middle.name().toStdString();
}

TEST_F(UserPhotoTest, APressWhereFramesOverlapGoesToThePhotoFrame)
{
    TRectangle *name = screen.cardFields()->Item(0)->RCapture;
    // Now spans 300 to 420 across and 60 to 100 down, so it overlaps the photo's frame, which
    // starts at x = 328. The point (340, 70) lies in both frames, while (310, 80) lies in the
    // name's alone.
    name->SetGeometry(QRectF(300, 60, 120, 40));
    screen.imgCardMouseDown(Qt::LeftButton, 340, 70);
    EXPECT_TRUE(screen.RCapturePhotoCard()->despActive());
    EXPECT_FALSE(name->despActive());
    // Ends the first press, so that the presses below start with neither frame active.
    screen.RCapturePhotoCard()->MouseUp();

    // The right button on the same point must not start anything; the left button right after it
    // shows that the point itself was a good one.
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
    // Row 2 is the free-text field just added. The grid goes on showing the text with its
    // placeholders, while the card shows it filled in for the current user.
    screen.FreeTextTancarOK(2, "Id {user_id}: {name}");
    EXPECT_EQ(screen.cardFields()->CellText(2, TCardFields::ColText), "Id {user_id}: {name}");
    EXPECT_EQ(screen.cardFields()->Item(2)->Text->Text(), "Id 900: WWWWWWWW");
    EXPECT_TRUE(screen.Modified());
}

TEST_F(UserPhotoTest, ChangingTheSelectionRemovesADuplicateKind)
{
    auto *grid = screen.findChild<QTableView *>("sgFields");
    screen.cardFields()->Afegir("name");
    TMsg::reset();
    // The duplicate can be added without complaint; the check runs when the current cell changes.
    // The later row is the one that goes, so the first name field and the photo keep rows 0 and 1.
    grid->setCurrentIndex(grid->model()->index(1, TCardFields::ColKind));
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
    // Queued like the press in the framing window: it runs inside the camera dialog's own event
    // loop, so it must be called before the camera button is clicked.
    QTimer::singleShot(0, [button] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TFCamera *>(widget); dialog && dialog->isVisible())
                dialog->findChild<QToolButton *>(button)->click();
    });
}

// Takes a picture of the camera's next frame, then presses OK.
void TakeInCameraDialog()
{
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TFCamera *>(widget); dialog && dialog->isVisible()) {
                // The cast is unchecked and holds only if the test has installed a capture factory
                // that makes synthetic sources. With any other source the behaviour would be
                // undefined.
                static_cast<TSyntheticCaptureSource &>(dialog->Source()).DeliverFrame();
                dialog->findChild<QToolButton *>("btnGetPhoto")->click();
                // The test picture is not framed on its face: the operator stores it anyway.
                TMsg::setNextAnswer(QMessageBox::Yes);
                // OK asks about the framing before it closes the dialog, so its answer is queued
                // on the line before.
                dialog->findChild<QToolButton *>("btnOk")->click();
            }
    });
}

// Counts the recorded PUT requests for user 900 whose body carries a photo, so an update of other
// fields is not taken for an upload. The path is matched by a part of it, which is enough while no
// other user's id begins with 900.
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
    // Has to be set before the camera button is pressed, since the helper above casts the dialog's
    // source to this type.
    screen.SetCaptureFactory([] { return std::make_unique<TSyntheticCaptureSource>(); });
    QToolButton *camera = screen.findChild<QToolButton *>("btnCamera");
    ASSERT_TRUE(camera && camera->isEnabled());
    sim.clearRequests();

    PressInCameraDialog("btnCancel");
    camera->click();
    EXPECT_EQ(PhotoUploads(sim), 0) << "cancel stores nothing";

    // OK without a new picture, however often, leaves the server's photo as it is.
    const std::string before = sim.userJson("900");
    // Repeated visits matter because storing the same photo again each time would rewrite it on
    // the server without anyone having taken a new one.
    for (int visit = 0; visit < 3; ++visit) {
        PressInCameraDialog("btnOk");
        camera->click();
    }
    EXPECT_EQ(PhotoUploads(sim), 0);
    EXPECT_EQ(sim.userJson("900"), before);
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0));

    TAPIRegistry(SettingsFolder, true).WriteInteger("nDevice", 0);
    TAPIRegistry(SettingsFolder, true).WriteInteger("nResolution_0", 0);
    // Refuses the next request for this user once. The new picture must then show neither on the
    // card nor in the simulator's record.
    sim.addFault({bs2sim::FaultKind::Status, 500, "users/900", 1});
    TakeInCameraDialog();
    camera->click();
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error: ")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(screen.photoCard()->Photo().pixel(3, 3), qRgb(255, 0, 0)) << "the server's photo stays";
    EXPECT_EQ(sim.userJson("900"), before);

    // A picture taken is stored once, as JPEG no larger than the server keeps.
    sim.clearRequests();
    TakeInCameraDialog();
    camera->click();
    // The request list was cleared after the refused attempt, so the count covers this one visit:
    // a single accepted picture makes a single upload.
    EXPECT_EQ(PhotoUploads(sim), 1);
    const QImage shown = screen.photoCard()->Photo();
    EXPECT_NE(shown.pixel(3, 3), qRgb(255, 0, 0));
    TUser stored;
    TResponse response;
    api.getUser(response, stored, "900");
    EXPECT_TRUE(QByteArray::fromBase64(stored.Photo().toLatin1()).startsWith("\xff\xd8\xff"));
    // The card must show the picture in the size that was stored, not the larger one the camera
    // may have delivered.
    EXPECT_EQ(Base64ToImage(stored.Photo()).size(), shown.size());
}

class TwoSidedCardTest : public UserPhotoTest
{
protected:
    // A back with a free text in its upper half, portrait.
    void DesignTheBack()
    {
        // Switching sides comes first, since orientation and fields are set on the side on show.
        // The back starts without fields, so the free text is its row 0. The front is shown again
        // at the end, which is the state the tests expect.
        screen.ShowSide(CardLayout::Back);
        screen.findChild<QComboBox *>("cbOrientation")->setCurrentIndex(1);
        TCardFields *fields = screen.cardFields();
        fields->Afegir("<free>");
        screen.cardFields()->Document().SetFieldText(0, "Return {name}");
        fields->UpgradeText(0);
        TTextSettings style;
        style.FontFamily = "Liberation Sans";
        style.FontSize = 20;
        fields->Document().SetFieldStyle(0, style);
        fields->Item(0)->RCapture->SetGeometry(QRectF(10, 20, 250, 60));
        screen.ShowSide(CardLayout::Front);
    }
};

TEST_F(TwoSidedCardTest, TheBackIsSavedWithTheFrontAndReadBackAsItWas)
{
    DesignTheBack();
    EXPECT_TRUE(screen.Modified());
    screen.cardFields()->CardTemplate_Save();
    // Reads the stored rows directly, so the check does not depend on the screen loading correctly
    // what it has saved.
    const TCardSide stored = ddbb.CardSideRead("card-1", CardLayout::Back);
    EXPECT_EQ(stored.orientation, CardLayout::Portrait);
    EXPECT_TRUE(stored.storedBackground.isEmpty()) << "the back has no picture of its own";
    const QList<TCardFieldSettings> fields = ddbb.CardFieldsRead("card-1", CardLayout::Back);
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0].camp, "<free>");
    EXPECT_EQ(fields[0].text, "Return {name}");
    EXPECT_EQ(fields[0].rec, QRectF(10, 20, 250, 60));
    EXPECT_EQ(fields[0].txt.FontSize, 20);
    EXPECT_EQ(ddbb.CardFieldsRead("card-1", CardLayout::Front).size(), 2);

    // Undo reads both sides again: the front shows, the back comes back on the switch.
    screen.cardFields()->CardTemplate_Load();
    EXPECT_EQ(screen.cardFields()->ShownSide(), CardLayout::Front);
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    // The switch to the back must bring its portrait size with it and fill the placeholder again
    // for the current user, although the stored text is still the one with the placeholder.
    screen.findChild<QComboBox *>("cbFrontBackCard")->setCurrentIndex(1);
    EXPECT_FALSE(screen.Modified()) << "showing a side changes nothing";
    ASSERT_EQ(screen.cardFields()->Count(), 1);
    EXPECT_EQ(screen.cardFields()->Item(0)->RCapture->Geometry(), QRectF(10, 20, 250, 60));
    EXPECT_EQ(screen.Scene()->sceneRect(), QRectF(0, 0, 273, 435));
    EXPECT_EQ(screen.cardFields()->Item(0)->Text->Text(), "Return WWWWWWWW");
}

TEST_F(TwoSidedCardTest, ATemplateOfAnEarlierFileKeepsItsSidesAndPrintsOneSide)
{
    screen.cardFields()->CardTemplate_Load("template-2");
    // Gathers both sides of the stored template and their fields into one flat list, so that a
    // single comparison covers the row count, the order, the kinds, the texts and the left edges.
    const auto rows = [this] {
        QStringList all;
        for (const QString &side : {CardLayout::Front, CardLayout::Back}) {
            const TCardSide stored = ddbb.CardSideRead("template-2", side);
            all << side << stored.orientation << stored.storedBackground;
            for (const TCardFieldSettings &field : ddbb.CardFieldsRead("template-2", side))
                all << field.camp << field.text << QString::number(field.rec.x());
        }
        return all;
    };
    const QStringList before = rows();
    // Saves without having changed anything. The stored rows must stay exactly the same, and a
    // back without a design must not make the card two-sided.
    screen.cardFields()->CardTemplate_Save();
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(screen.SideCount(), 1);
}

TEST_F(TwoSidedCardTest, ABackWhosePictureIsBrokenIsToldAndTheFrontStillShows)
{
    DesignTheBack();
    screen.cardFields()->CardTemplate_Save();
    screen.Tancar(); // lets the file go
    {
        TSqliteConnection file(dir.filePath("cards.db"), TSqliteConnection::TAccess::ReadWriteCreate);
        // Replaces the background of every stored back, not just card-1's. The front's rows are
        // left alone, so the front is expected to load in full.
        file.Exec("update card_side set background = 'bm90IGEgcGljdHVyZQ==' where side = 'back';");
    }
    screen.Inicialitza(&api, dir.filePath("cards.db"));
    screen.NewUser("900", true);
    // The broken back is reported in a message and not by an exception that would stop loading, so
    // the two fields of the front are there.
    EXPECT_TRUE(TMsg::lastMessage().contains("Side \"back\"")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    // The back's fields are still there to print and save.
    EXPECT_EQ(screen.SideCount(), 2);
}

TEST_F(UserPhotoTest, TheExportButtonProposesTheUsersIdAndNameWithoutWhatAFileNameCannotHold)
{
    const QString pdf = dir.filePath("exported.pdf");
    TDialogs::setNextFileName(pdf);
    screen.findChild<QToolButton *>("btnExportPdf")->click();
    // The queued path decides where the file goes; the name the screen proposed is read from the
    // recorded request instead.
    EXPECT_EQ(TDialogs::lastRequest().FileName, "900 WWWWWWWW.pdf");
    EXPECT_EQ(PageSizes(pdf).size(), 1);
    // The screen still shows the front, with its frames.
    EXPECT_EQ(screen.cardFields()->ShownSide(), CardLayout::Front);
    EXPECT_TRUE(screen.cardFields()->Item(0)->RCapture->isVisible());
    // The raw string keeps both backslashes, and the JSON parser reads them as one. The slash,
    // backslash, colon, asterisk and question mark each become an underscore, while the dots stay,
    // which gives .._.._a_b_c_ after the id.
    sim.addUserJson(R"({"user_id":"901","name":"../..\\a:b*c?"})");
    screen.NewUser("901", false);
    EXPECT_EQ(screen.ExportFileName(), "901 .._.._a_b_c_.pdf");
    EXPECT_FALSE(screen.ExportFileName().contains('/'));
}

TEST_F(TwoSidedCardTest, TheSideSwitchShowsUnlessTheSettingTurnsItOff)
{
    auto *sides = screen.findChild<QComboBox *>("cbFrontBackCard");
    // isHidden is asked because the screen itself is never shown in this test: isVisible would be
    // false whatever the setting says.
    EXPECT_FALSE(sides->isHidden());
    TAPIRegistry::SetBool(SettingsFolder, Setting::DesignBackSide.Name, false);
    // The setting takes effect when the screen is initialised, so each change of it is followed by
    // another Inicialitza.
    screen.Inicialitza(&api, dir.filePath("cards.db"));
    EXPECT_TRUE(sides->isHidden());
    TAPIRegistry::SetBool(SettingsFolder, Setting::DesignBackSide.Name, true);
    screen.Inicialitza(&api, dir.filePath("cards.db"));
    EXPECT_FALSE(sides->isHidden());
}

// The print button's order, which the outputs' own tests cannot see: the question before the print
// dialog.
TEST_F(TwoSidedCardTest, ACodeOnTheBackThatCannotBeEncodedIsAskedAboutBeforePrinting)
{
    screen.ShowSide(CardLayout::Back);
    TCardFields *fields = screen.cardFields();
    fields->Afegir(CardKind::Barcode);
    fields->Item(0)->RCapture->SetGeometry(QRectF(20, 20, 300, 80));
    // Starts from the field's current settings and changes the symbology alone. EAN-13 encodes
    // digits only, so the user's name, which the text below stands for, cannot be turned into a
    // code.
    TTextSettings ean = fields->Item(0)->Text->Settings();
    ean.Symbology = Symbology::Ean13;
    fields->Document().SetFieldStyle(0, ean);
    screen.cardFields()->Document().SetFieldText(0, "{name}");
    fields->UpgradeText(0);
    screen.ShowSide(CardLayout::Front);

    // The question is answered with No, and a print file is queued as well. If printing went on
    // regardless, the print dialog would take that file from the queue.
    TMsg::setNextAnswer(QMessageBox::No);
    TDialogs::setNextPrintFile(dir.filePath("card.pdf"));
    screen.btnPrintClick();
    EXPECT_TRUE(TMsg::lastMessage().contains("Back, <barcode>")) << TMsg::lastMessage().toStdString();
    // The queued file is still waiting, which proves that the print dialog never opened.
    EXPECT_EQ(TDialogs::pendingAnswers(), 1) << "the print dialog opened";
    // The queue is static and would outlast the test, so the unused answer is removed before it
    // can reach another one.
    TDialogs::reset();
    EXPECT_EQ(screen.cardFields()->ShownSide(), CardLayout::Front);
}

TEST_F(UserPhotoTest, EveryPrintOfTheUsersCardIsLoggedOnceAndTheTestCardIsNot)
{
    // A second log object on the same database, so the test sees what the screen has really
    // written. Every call of rows() reads again, and the newest entry comes first.
    TCardLog log(ddbb);
    const auto rows = [&] { return log.Read(); };
    const QString pdf = dir.filePath("card.pdf");
    TDialogs::setNextPrintFile(pdf);
    screen.findChild<QToolButton *>("btnPrint")->click();
    ASSERT_EQ(rows().size(), 1);
    const TCardLogEntry first = rows()[0];
    EXPECT_EQ(first.user_id, "900");
    EXPECT_EQ(first.user_name, "WWWWWWWW");
    EXPECT_EQ(first.template_name, screen.cardFields()->CardName());
    EXPECT_EQ(first.printer, QDir::toNativeSeparators(pdf));
    EXPECT_EQ(first.sides, 1);
    EXPECT_EQ(first.outcome, CardLogOutcome::Printed);

    // Print in the preview, with no printer installed: through the print dialog.
    TCardPreview preview(screen, {}, QString(), &screen);
    // The preview is a second way to print the same card. It must add one entry of its own, which
    // then stands at index 0.
    TDialogs::setNextPrintFile(dir.filePath("preview.pdf"));
    preview.findChild<QPushButton *>("btnPreviewPrint")->click();
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[0].printer, QDir::toNativeSeparators(dir.filePath("preview.pdf")));
    EXPECT_EQ(rows()[0].outcome, CardLogOutcome::Printed);

    // A job that fails is logged failed with its reason; a cancelled dialog prints and logs nothing.
    TDialogs::setNextPrintFile(dir.filePath("missing/folder/card.pdf"));
    // Pressed as a button, so the failure arrives as a message and not as an exception. The entry
    // is still written, with the reason the operator was told.
    screen.findChild<QToolButton *>("btnPrint")->click();
    EXPECT_TRUE(TMsg::lastMessage().contains("did not start the job")) << TMsg::lastMessage().toStdString();
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(rows()[0].outcome, CardLogOutcome::Failed);
    EXPECT_TRUE(rows()[0].reason.contains("did not start the job")) << rows()[0].reason.toStdString();
    TDialogs::setNextPrintFile(std::nullopt);
    screen.findChild<QToolButton *>("btnPrint")->click();
    EXPECT_EQ(rows().size(), 3);

    TCalibrationPanel panel({"Card Printer A"}, nullptr);
    TDialogs::setNextPrintFile(dir.filePath("test-card.pdf"));
    ASSERT_TRUE(panel.PrintTestCard());
    EXPECT_EQ(rows().size(), 3) << "the test card is no user's card";
}

TEST_F(UserPhotoTest, TheCardFillsTheSpaceItHasAndTheStyleButtonLeavesTheTextFree)
{
    screen.resize(1400, 1000);
    screen.show();
    // Lets the pending resize and layout events run. Before that the view does not have its final
    // size, and the measurements below would be wrong.
    QCoreApplication::processEvents();
    auto *view = screen.findChild<QGraphicsView *>("scaledLayoutCard");
    ASSERT_NE(view, nullptr);
    // Gives the card's rectangle in the pixels of the view. It is worked out anew on each call, so
    // it follows the change of orientation further down.
    const auto shown = [&] { return view->mapFromScene(screen.Scene()->sceneRect()).boundingRect(); };
    const QRect card = shown();
    // About 1,000 pixels of the 1,400 are right of the fields grid.
    EXPECT_GT(card.width(), 900) << card.width();
    // The scale must be the same in both directions: 435 units to 273, with a little room for
    // rounding to whole pixels.
    EXPECT_NEAR(double(card.width()) / card.height(), 435.0 / 273, 0.01);
    EXPECT_TRUE(view->rect().contains(card));
    EXPECT_EQ(screen.Scene()->sceneRect(), QRectF(0, 0, 435, 273)) << "the design stays in card units";

    // The mouse still finds the frames where they are shown.
    TRectangle *name = screen.cardFields()->Item(0)->RCapture;
    // The point lies inside the name's frame, which spans 10 to 310 across and 150 to 230 down.
    // The view turns it into pixels, so the press reaches the frame only if the scaling is undone
    // correctly on the way back.
    const QPoint inName = view->mapFromScene(QPointF(100, 190));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, inName);
    EXPECT_TRUE(name->despActive());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, inName);

    // The style button lies beside the frame, not over its text.
    const QGraphicsProxyWidget *button = screen.cardFields()->Item(0)->MenuButton->graphicsProxyWidget();
    // The button sits in the scene through a proxy, whose rectangle is in scene units and so can
    // be compared with the frame directly.
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->sceneBoundingRect().intersects(name->Geometry()))
        << button->sceneBoundingRect().x() << " " << name->Geometry().x();

    // A portrait card fills the height instead.
    screen.findChild<QComboBox *>("cbOrientation")->setCurrentIndex(1);
    const QRect tall = shown();
    EXPECT_GT(tall.height(), 800) << tall.height();
    EXPECT_TRUE(view->rect().contains(tall));
    EXPECT_NEAR(double(tall.height()) / tall.width(), 435.0 / 273, 0.01);
}

namespace {

// The design tools on the fixture's card: the name's frame (10, 150, 300, 80) and the photo's.
class DesignToolsTest : public UserPhotoTest
{
protected:
    // Stored, so that the design steps start from the fixture's card.
    void SetUp() override
    {
        // The save after the base set-up gives these tests a stored card to return to and an
        // unmodified state to start from.
        ASSERT_NO_FATAL_FAILURE(UserPhotoTest::SetUp());
        screen.cardFields()->CardTemplate_Save();
    }
    // Sends the events straight to the scene in card units, so neither the zoom nor a visible
    // window plays a part. Press and release fall on the same point, which must count as a
    // selection and not as a move.
    void Click(QPointF at, Qt::KeyboardModifiers keys = {})
    {
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMousePress, at, Qt::LeftButton, keys);
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseRelease, at, Qt::LeftButton, keys);
    }
    // One move event carries the whole distance. The keys are held from press to release, so Alt
    // keeps snapping out of the complete drag.
    void Drag(QPointF from, QPointF to, Qt::KeyboardModifiers keys = {})
    {
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMousePress, from, Qt::LeftButton, keys);
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseMove, to, Qt::LeftButton, keys);
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseRelease, to, Qt::LeftButton, keys);
    }
    TRectangle *Name() { return screen.cardFields()->Item(0)->RCapture; }
    TRectangle *Photo() { return screen.RCapturePhotoCard(); }
    QList<TRectangle *> Selected() { return screen.selection()->Selected(); }
};

TEST_F(DesignToolsTest, ClicksModifiersAndARubberBandSelectAndADragMovesTheSelectionTogether)
{
    // The point (100, 200) lies in the name's frame and (350, 100) in the photo's. Shift adds a
    // frame to the selection, and Control takes a selected one out again.
    Click({100, 200});
    EXPECT_EQ(Selected(), QList<TRectangle *>{Name()});
    EXPECT_TRUE(Name()->Selected());
    Click({350, 100}, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QList<TRectangle *>{Name(), Photo()}));
    Click({100, 200}, Qt::ControlModifier);
    EXPECT_EQ(Selected(), QList<TRectangle *>{Photo()});
    EXPECT_FALSE(Name()->Selected());
    // Beside every frame a click clears; a band selects what it touches, with Shift adding to it.
    Click({5, 5});
    EXPECT_TRUE(Selected().isEmpty());
    // The band ends at (20, 160), just past the name's corner at (10, 150). Touching that corner
    // is enough; the frame need not lie inside the band.
    Drag({5, 5}, {20, 160});
    EXPECT_EQ(Selected(), QList<TRectangle *>{Name()});
    Drag({425, 5}, {400, 60}, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QList<TRectangle *>{Name(), Photo()}));
    // A click without moving is no change; a drag moves every selected frame by the same offset.
    screen.cardFields()->CardTemplate_Save();
    Click({100, 200});
    EXPECT_FALSE(screen.Modified());
    // (A click on the photo's frame has brought it to the photo's ratio.)
    const QRectF photo = Photo()->Geometry();
    // A move shows nothing new in the fields grid, so the grid is not repainted at each step.
    QSignalSpy gridRows(screen.findChild<QTableView *>("sgFields")->model(),
                        &QAbstractItemModel::dataChanged);
    // Both frames are selected, so the offset (10, -10) applies to both. Alt switches snapping
    // off, so the result is exactly that offset and the expected numbers hold.
    Drag({100, 200}, {110, 190}, Qt::AltModifier);
    EXPECT_EQ(gridRows.count(), 0);
    EXPECT_EQ(Name()->Geometry(), QRectF(20, 140, 300, 80));
    EXPECT_EQ(Photo()->Geometry(), photo.translated(10, -10));
    EXPECT_EQ(screen.cardFields()->Item(0)->Text->pos(), QPointF(20, 140)) << "the text follows its frame";
    EXPECT_TRUE(screen.Modified());
    // Resized from the name's handle; the photo beside it keeps its size, and so its ratio.
    Drag({315, 215}, {325, 225}, Qt::AltModifier);
    // The handle was gripped 5 units inside the corner at (320, 220) and moved by (10, 10), so the
    // size grows from 300 x 80 to 310 x 90 while the top left corner stays.
    EXPECT_EQ(Name()->Geometry(), QRectF(20, 140, 310, 90));
    EXPECT_GT(gridRows.count(), 0) << "a resize may change a code's warning";
    EXPECT_EQ(Photo()->Geometry(), photo.translated(10, -10));
}

TEST_F(DesignToolsTest, ADragSnapsWithinSixPixelsOrFourUnitsShowingItsGuideUnlessAltOrTheSettingSaysNo)
{
    // The name's frame dragged so that its left edge comes to raw, near the card's edge.
    const struct
    {
        // raw is where the left edge would land without snapping, and left is where it must end
        // up. A snap needs the distance to be within both limits, pixels and card units, so a high
        // zoom fails the first and a low zoom the second.
        const char *what;
        Qt::KeyboardModifiers keys;
        bool setting;
        qreal zoom;
        qreal raw;
        qreal left;
    } cases[] = {
        {"to the card's left edge", {}, true, 1, 3, 0},
        {"Alt held", Qt::AltModifier, true, 1, 3, 3},
        {"the setting off", {}, false, 1, 3, 3},
        {"zoomed in, 3 units are more than 6 pixels", {}, true, 4, 3, 3},
        {"zoomed out, 5 units are more than 4 units", {}, true, 0.25, 5, 5},
    };
    for (const auto &c : cases) {
        TAPIRegistry::SetBool(SettingsFolder, Setting::DesignSnap.Name, c.setting);
        screen.cardView()->SetZoom(c.zoom);
        // Each case starts from the same frame, since the one before has moved it.
        Name()->SetGeometry(QRectF(10, 150, 300, 80));
        // The press at x = 100 grips the frame 90 units from its left edge at 10, so the pointer
        // must go to 90 + raw. For raw = 3 that is 93.
        const QPointF to(90 + c.raw, 200);
        // Press, move and release are sent one by one and not through Drag, because the guide
        // exists only between the move and the release.
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMousePress, {100, 200}, Qt::LeftButton, c.keys);
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseMove, to, Qt::LeftButton, c.keys);
        EXPECT_EQ(Name()->Geometry().left(), c.left) << c.what;
        // The guide is a vertical line at x = 0 over the full height of 273 units. Where the frame
        // did not snap, no guide may show.
        EXPECT_EQ(screen.selection()->Guides(),
                  c.left == 0 ? QList<QLineF>{QLineF(0, 0, 0, 273)} : QList<QLineF>())
            << c.what;
        SendSceneMouse(*screen.Scene(), QEvent::GraphicsSceneMouseRelease, to, Qt::LeftButton, c.keys);
        EXPECT_TRUE(screen.selection()->Guides().isEmpty()) << c.what;
    }
}

TEST_F(DesignToolsTest, KeysNudgeByCardUnitsAtAnyZoomTabWalksTheFieldsAndZoomKeepsTheDesignInCardUnits)
{
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    TCardView *view = screen.cardView();
    EXPECT_TRUE(view->Fitted());
    // Tab goes through the fields in row order, first the name and then the photo, and Shift+Tab
    // goes back.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(Selected(), QList<TRectangle *>{Name()});
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(Selected(), QList<TRectangle *>{Photo()});
    QTest::keyClick(view, Qt::Key_Backtab);
    EXPECT_EQ(Selected(), QList<TRectangle *>{Name()});
    for (const qreal zoom : {0.5, 3.0}) {
        view->SetZoom(zoom);
        // The position is read again for each zoom, as the previous round has moved the frame.
        // Right adds 1 unit and Shift+Up takes off 10, the same at both zooms.
        const QPointF at = Name()->Geometry().topLeft();
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_EQ(Name()->Geometry().topLeft(), at + QPointF(1, -10)) << zoom;
    }
    view->SetZoom(1);
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Zoom(), TCardView::ZoomStep);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Zoom(), 1);
    // An angle of 120 is one notch of an ordinary wheel. The event goes to the viewport, which is
    // where a scrolling view receives its wheel events.
    QWheelEvent wheel(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), {}, {0, 120},
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_DOUBLE_EQ(view->Zoom(), TCardView::ZoomStep);
    EXPECT_EQ(screen.findChild<QLabel *>("L_zoom")->text(), "125 %");
    // At 100 % the card is as wide on the screen as on paper.
    screen.findChild<QToolButton *>("btnZoom100")->click();
    // The paper card is 85.6 mm wide, which is 3.37 inches; at 96 dots per inch that makes about
    // 323.5 pixels. The tolerance of 1.5 covers the rounding of both ends to whole pixels.
    EXPECT_NEAR(view->mapFromScene(QPointF(435, 0)).x() - view->mapFromScene(QPointF(0, 0)).x(),
                85.6 / 25.4 * view->logicalDpiX(), 1.5);
    EXPECT_EQ(screen.Scene()->sceneRect(), QRectF(0, 0, 435, 273));
    screen.findChild<QToolButton *>("btnZoomFit")->click();
    EXPECT_TRUE(view->Fitted());
    // An arrange tool works on the selection.
    QTest::keyClick(view, Qt::Key_Tab);
    screen.findChild<QToolButton *>("btnAlignRight")->click();
    // With a single frame selected there is no other frame to align to, so its right edge goes to
    // the card's edge at 435.
    EXPECT_EQ(Photo()->Geometry().right(), 435);
}

TEST_F(DesignToolsTest, DeleteRemovesTheSelectedFieldsOnlyOnceTheOperatorAgrees)
{
    Click({100, 200});
    Click({350, 100}, Qt::ShiftModifier);
    TMsg::setNextAnswer(QMessageBox::No);
    QTest::keyClick(screen.cardView(), Qt::Key_Delete);
    // The question names the number of fields, and answering No must leave both in place.
    EXPECT_EQ(TMsg::lastMessage(), "Remove 2 fields from the card?");
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    TMsg::setNextAnswer(QMessageBox::Yes);
    QTest::keyClick(screen.cardView(), Qt::Key_Delete);
    EXPECT_EQ(screen.cardFields()->Count(), 0);
    // The photo's rectangle belongs to the screen and outlives its field, so it may still be asked
    // here and is merely hidden. Name() must not be called at this point, because there is no row
    // 0.
    EXPECT_FALSE(Photo()->isVisible());
    EXPECT_TRUE(Selected().isEmpty());
    // One step brings both back.
    screen.btnUndoStepClick();
    // Both fields were removed in one step, so a single undo has to restore their rows, order,
    // frames and the visibility of the photo.
    ASSERT_EQ(screen.cardFields()->Count(), 2);
    EXPECT_EQ(screen.cardFields()->Kind(0), "name");
    EXPECT_EQ(screen.cardFields()->Item(0)->RCapture->Geometry(), QRectF(10, 150, 300, 80));
    EXPECT_TRUE(Photo()->isVisible());
}

TEST_F(DesignToolsTest, CopiedFieldsPasteOffsetOnTheOtherSideOrTemplateAndAKindTheSideHoldsIsRefused)
{
    TCardView *view = screen.cardView();
    Click({100, 200});
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // A kind may stand once on a side. The front already has its name field, so the paste is
    // refused with a message and nothing is added.
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(TMsg::lastMessage(), "Field \"name\" duplicated on Card");
    EXPECT_EQ(screen.cardFields()->Count(), 2);
    screen.ShowSide(CardLayout::Back);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(screen.cardFields()->Count(), 1);
    TCardField *copy = screen.cardFields()->Item(0);
    EXPECT_EQ(screen.cardFields()->Kind(0), "name");
    // The copy is moved by 10 units each way, from (10, 150) to (20, 160), and keeps its size.
    EXPECT_EQ(copy->RCapture->Geometry(), QRectF(20, 160, 300, 80));
    EXPECT_EQ(copy->Text->Settings().FontSize, 40);
    EXPECT_TRUE(copy->Text->Settings().Bold);
    EXPECT_EQ(copy->Text->Text(), "WWWWWWWW");
    EXPECT_EQ(Selected(), QList<TRectangle *>{copy->RCapture});
    EXPECT_EQ(screen.findChild<QToolButton *>("btnUndoStep")->toolTip(),
              "Undo step: Paste field \"name\" (Ctrl+Z)");
    screen.btnUndoStepClick();
    EXPECT_EQ(screen.cardFields()->ShownSide(), CardLayout::Back);
    EXPECT_EQ(screen.cardFields()->Count(), 0);
    // Another template takes it too; the stored one is not touched until it is saved.
    screen.cardFields()->NewCardNameOK("another");
    // The copied field survives the change of template, so it can be pasted again after the undo
    // and without another copy.
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(screen.cardFields()->Count(), 1);
    EXPECT_EQ(screen.cardFields()->Kind(0), "name");
    EXPECT_TRUE(ddbb.CardFieldsRead("another", CardLayout::Front).isEmpty());
}

TEST_F(DesignToolsTest, EveryDesignChangeIsOneStepThatUndoesAndRedoesAndTheButtonsSayWhich)
{
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.activateWindow();
    // Ctrl+Z and Ctrl+Y arrive as shortcuts, which Qt delivers only to the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    auto *grid = screen.findChild<QTableView *>("sgFields");
    auto *undo = screen.findChild<QToolButton *>("btnUndoStep");
    auto *redo = screen.findChild<QToolButton *>("btnRedoStep");
    // A kind chosen in the grid's kind editor on the empty last row.
    const auto addField = [&](const QString &kind) {
        // Plays the grid's kind editor by hand. The row number equals the field count, which is
        // the empty row behind the last field, and opening the editor there creates the field. The
        // failed assertion in here would leave the lambda alone, not the test.
        QAbstractItemDelegate *kinds = grid->itemDelegateForColumn(TCardFields::ColKind);
        const QModelIndex last = grid->model()->index(screen.cardFields()->Count(), TCardFields::ColKind);
        std::unique_ptr<QWidget> editor(kinds->createEditor(grid->viewport(), QStyleOptionViewItem(), last));
        auto *combo = qobject_cast<QComboBox *>(editor.get());
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(combo->findText(kind));
        kinds->setModelData(combo, grid->model(), last);
    };
    // Each step name must match the text in the tooltips exactly, as it is put together with the
    // prefix and the shortcut and then compared as a whole.
    const struct
    {
        const char *step;
        std::function<void()> change;
    } changes[] = {
        {"Move a frame",
         [&] {
             Drag({100, 200}, {120, 210}, Qt::AltModifier);
         }},
        {"Resize a frame",
         [&] {
             // The point (305, 225) is 5 units inside the frame's corner at (310, 230), where the
             // resize handle is; a press further in would move the frame.
             Drag({305, 225}, {315, 228}, Qt::AltModifier);
         }},
        {"Nudge a frame",
         [&] {
             // The click only selects. It must not become a step of its own, or the single undo
             // below would take back the wrong thing.
             Click({100, 200});
             QTest::keyClick(screen.cardView(), Qt::Key_Left);
         }},
        {"Align top",
         [&] {
             Click({100, 200});
             Click({350, 100}, Qt::ShiftModifier);
             screen.findChild<QToolButton *>("btnAlignTop")->click();
         }},
        {"Text style",
         [&] {
             screen.cardFields()->Item(0)->MenuButton->click();
             QTest::mouseClick(screen.cardFields()->Item(0)->gadgetText->findChild<QWidget *>("L_italic"),
                               Qt::LeftButton);
         }},
        {"Field kind", [&] { addField("user_id"); }},
        {"Free text", [&] { screen.FreeTextTancarOK(2, "Id {user_id}"); }},
        {"Background", [&] { ChooseBlueBackground(); }},
        {"Orientation", [&] { screen.findChild<QComboBox *>("cbOrientation")->setCurrentIndex(1); }},
        {"Remove field \"name\"", [&] { screen.sgFieldsCellClick(0, TCardFields::ColDelete); }},
    };
    for (const auto &c : changes) {
        // Each on the fixture's card, the free text on a free-text field made for it.
        screen.cardFields()->CardTemplate_Load();
        // The free text needs a field to go into, made here as row 2. Saving it clears the step
        // that added it, so the text is the only thing to undo. The field stays in the stored card
        // for the cases that follow, which work on row 0 and are not affected.
        if (std::string(c.step) == "Free text") {
            screen.cardFields()->Afegir(CardKind::Free);
            screen.cardFields()->CardTemplate_Save();
        }
        ASSERT_FALSE(undo->isEnabled()) << c.step;
        // The whole design is turned into text before and after, so an undo that misses any part
        // written there is noticed, not just the property the step was about.
        const std::string before = DesignText(screen.cardFields()->Document().State());
        c.change();
        const std::string after = DesignText(screen.cardFields()->Document().State());
        EXPECT_NE(after, before) << c.step;
        EXPECT_EQ(undo->toolTip(), QString("Undo step: ") + c.step + " (Ctrl+Z)");
        QTest::keyClick(&screen, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(DesignText(screen.cardFields()->Document().State()), before) << c.step;
        EXPECT_EQ(redo->toolTip(), QString("Redo step: ") + c.step + " (Ctrl+Y)");
        QTest::keyClick(&screen, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(DesignText(screen.cardFields()->Document().State()), after) << c.step;
        // Goes back once more with the button, so that Ctrl+Shift+Z has something to redo; it must
        // do the same as Ctrl+Y.
        screen.btnUndoStepClick();
        QTest::keyClick(&screen, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(DesignText(screen.cardFields()->Document().State()), after) << c.step;
        EXPECT_TRUE(screen.Modified()) << c.step;
    }
    // Showing the other side is no step; a change made there is undone there.
    screen.cardFields()->CardTemplate_Load();
    // Counted and not written as 2, because the free-text case above has saved a third field on
    // this card.
    const qsizetype front = screen.cardFields()->SideDesign(CardLayout::Front).fields.size();
    screen.ShowSide(CardLayout::Back);
    EXPECT_FALSE(undo->isEnabled());
    addField("name");
    screen.ShowSide(CardLayout::Front);
    ASSERT_EQ(screen.cardFields()->SideDesign(CardLayout::Back).fields.size(), 1);
    // The front is on show, but the last step was made on the back. Undoing it must switch to the
    // back, so that the operator sees what changes, and must leave the front's fields alone.
    screen.btnUndoStepClick();
    EXPECT_EQ(screen.cardFields()->ShownSide(), CardLayout::Back);
    EXPECT_TRUE(screen.cardFields()->SideDesign(CardLayout::Back).fields.isEmpty());
    EXPECT_EQ(screen.cardFields()->SideDesign(CardLayout::Front).fields.size(), front);
    // The template's own Undo still goes back to the saved template, and says so.
    auto *saved = screen.findChild<QToolButton *>("btnUndo");
    EXPECT_TRUE(saved->toolTip().startsWith("Undo: back to the saved template"))
        << saved->toolTip().toStdString();
    // Going back to the saved template also empties the list of steps: afterwards there is nothing
    // left to undo one by one.
    saved->click();
    EXPECT_FALSE(screen.Modified());
    EXPECT_FALSE(undo->isEnabled());
}

} // namespace
