/*
 * Tests the working parts of the card designer without its window: TCardFields joined to the grid,
 * scene, photo frame, orientation box and template list, with a simulated BS2 server and a
 * template file in a temporary folder. CardFieldsTest sets this up and logs in; Create builds the
 * TCardFields, and tests drop it and call Create again to change the file in between. Changes run
 * both ways, from grid and items into the TCardDocument and from the document back onto them.
 * Results are checked on the screen objects, in the caught messages, and in the file or on the
 * server. CardCodes prints codes and decodes them.
 */
#include "designer/CardGadgets.h"
#include "Bs2Simulator.h"
#include "FreshProfile.h"
#include "MarkupProbe.h"
#include "ModelCheck.h"
#include "SymbolDecode.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "canvas/ButtonPopup.h"
#include "canvas/Msg.h"
#include "card/CardRenderer.h"
#include "card/TextPaint.h"
#include "designer/CardListBox.h"
#include "designer/PopupGadgets.h"
#include "designer/TextItem.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"
#include "template_store/Sqlite.h"

#include <QComboBox>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Two users who differ in their custom fields: 900 has a Department with the value Engines, 901
// has none. Switching between them shows what a field reads when the user lacks its value.
const char *CustomUser =
    R"({"user_id":"900","name":"Ada Lovelace","email":"ada@example.org","phone":"555-0100",
    "user_group_id":{"id":"1","name":"All Users"},
    "user_custom_fields":[{"custom_field":{"id":"1","name":"Department"},"item":"Engines"}]})";
const char *PlainUser = R"({"user_id":"901","name":"Bob","email":"bob@example.org","phone":"555-0101",
    "user_group_id":{"id":"1","name":"All Users"}})";

// A photo in the form the simulated server's user record holds it, as base64 text.
QString PngBase64(QColor colour)
{
    QImage image(76, 100, QImage::Format_ARGB32);
    image.fill(colour);
    return ImageToBase64(image);
}

bs2sim::Options SmallSite()
{
    bs2sim::Options options;
    options.users = 3;
    return options;
}

// Declared ahead because SaveAndReopen in the fixture calls it; the body follows further down.
void ExecOnFile(const QString &path, const char *sql);

// The card canvas of the screen, without the screen: the grid, the scene with background, photo
// frame and photo, the orientation box, the template list button and the name text.
class CardFieldsTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base's SetUp only leaves that function. This wrapper passes it
        // on, so the steps below do not run on a half-built profile.
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        // Collects the text of each message, so tests can count and read them.
        TMsg::setUnattendedObserver([this](const QString &text) { shown << text; });
        sim.addUserJson(CustomUser);
        sim.addUserJson(PlainUser);
        // The port is known only when the simulator has started, so the login has to follow.
        port = sim.start();
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(port), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);

        // 435 by 273 is the landscape card; the frames in these tests are measured in the same
        // units.
        image->SetSize(QSizeF(435, 273));
        // The scene owns the items added to it and deletes them with itself, so the fixture keeps
        // plain pointers.
        scene.addItem(image);
        scene.addItem(photo);
        scene.addItem(photoFrame);
        auto *handle = new TRectangle;
        handle->SetGeometry(QRectF(0, 0, 15, 15));
        photoFrame->SetSizeRec(handle);
        photoFrame->SetControl(photo);
        photoFrame->SetGeometry(QRectF(328, 55, 91, 120));
        // The second entry is spelled as the template file stores it. The tests compare the box
        // and the file with this spelling, so it must stay the same in all of them.
        orientation->addItems({"Landscape", "Portait"});
        path = dir.filePath("cards.db");
        Create();
    }

    // The observer captured this fixture, so it must be gone before the fixture is.
    void TearDown() override { TMsg::setUnattendedObserver(nullptr); }

    // Builds the TCardFields on the same widgets, scene and file. Called a second time, it shows
    // what the file holds now, as a restart of the program would.
    void Create()
    {
        // Released first on purpose: make_unique finishes the new object before the assignment
        // deletes the old one, so without this line two of them would share the grid and the scene
        // for a moment.
        fields.reset();
        // The callback appends each report of the modified state. back() is the current state, and
        // a test that wants to count reports clears the list first.
        fields = std::make_unique<TCardFields>(&api, ddbb, gadgets, grid, image, &scene, photoFrame, photo,
                                               orientation, [this](bool m) { modified.push_back(m); });
        fields->CreateCardList(&owner, path, listButton, nameText,
                               TImageList({"ok", "ok", "ok", "ok", "ok", "nok"}), 1, 5);
    }

    // Afegir chooses a place by itself; setting the frame afterwards gives the test known numbers.
    // The new field is always the last row. For a photo row this moves only the field's own hidden
    // frame, not the photo frame.
    void AddField(const QString &kind, const QRectF &rect)
    {
        fields->Afegir(kind);
        fields->Item(fields->Count() - 1)->RCapture->SetGeometry(rect);
    }

    // User 900's card with one EAN-13 barcode field, whose text the grid's first row holds.
    TText *AddEan13Barcode()
    {
        // The user is loaded first, so that placeholders in the barcode's text have values.
        fields->NewUser("900", false, nullptr);
        AddField(CardKind::Barcode, QRectF(20, 20, 200, 50));
        TText *text = fields->Item(0)->Text;
        TTextSettings settings = text->Settings();
        settings.Symbology = Symbology::Ean13;
        // The style goes through the document, from where grid and item take it. It is set on row
        // 0, which is the new barcode only if the card had no fields before.
        fields->Document().SetFieldStyle(0, settings);
        return text;
    }

    // Saves fields of those kinds, one under the other from (10, 10), runs sql on the closed file
    // and opens the template again.
    void SaveAndReopen(const QStringList &kinds, const char *sql)
    {
        // Count is read before the field is added, so three fields start at y 10, 50 and 90.
        for (const QString &kind : kinds)
            AddField(kind, QRectF(10, 10 + 40 * fields->Count(), 100, 30));
        fields->CardTemplate_Save();
        // The old object is dropped before the SQL runs, so what the SQL writes is first seen by
        // the object that Create builds.
        fields.reset();
        ExecOnFile(path, sql);
        Create();
    }

    QStringList ListEntries() const
    {
        QStringList names;
        QListWidget *list = fields->CardListTemplate()->ListBox();
        // The list begins with entries that are actions and not templates; they are skipped, so
        // only template names are returned.
        for (int i = TCardListBox::ActionEntries; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }

    TDM_PopupGadgets gadgets;
    bs2sim::Simulator sim{SmallSite()};
    int port = 0;
    TDM_BS2API api{nullptr};
    QTemporaryDir dir;
    QString path;
    TdmDDBB ddbb;
    QWidget owner;
    // The widgets are children of owner and are deleted with it, so they need no delete of their
    // own.
    QTableView *grid = new QTableView(&owner);
    QGraphicsScene scene;
    TCanvasImage *image = new TCanvasImage;
    TPhotoCard *photo = new TPhotoCard;
    TRectangle *photoFrame = new TRectangle;
    QComboBox *orientation = new QComboBox(&owner);
    TButtonPopup *listButton = new TButtonPopup(&owner);
    QLabel *nameText = new QLabel(&owner);
    std::vector<bool> modified;
    QStringList shown;
    // Declared last, so it is destroyed first, while the store, the server connection, the scene
    // and the widgets it was given still exist.
    std::unique_ptr<TCardFields> fields;
};

TEST_F(CardFieldsTest, FirstStartShowsAnEmptyCard1AndSavingCreatesIt)
{
    EXPECT_EQ(fields->CardName(), "card-1");
    EXPECT_EQ(fields->Count(), 0);
    // The grid has one row more than the card has fields: the empty one where the next field is
    // entered.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(orientation->currentText(), "Landscape");
    EXPECT_EQ(image->Picture().toImage().pixel(10, 10), qRgb(255, 255, 255));
    ASSERT_FALSE(modified.empty());
    // Showing the first card does report a state, and that state is unmodified.
    EXPECT_FALSE(modified.back());
    // The card is on the screen but not yet in the file; only the save below puts it into the
    // list.
    EXPECT_FALSE(ListEntries().contains("card-1"));

    fields->CardTemplate_Save();
    EXPECT_TRUE(ListEntries().contains("card-1"));
    EXPECT_TRUE(ddbb.CardsRead().contains("card-1"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
}

TEST_F(CardFieldsTest, ANewFieldStartsInTheSystemsTextFontAndKeepsItThroughASave)
{
    AddField("name", QRectF(20, 30, 200, 40));
    EXPECT_EQ(fields->Item(0)->Text->Settings().FontFamily, DefaultFontFamily());
    fields->CardTemplate_Save();
    // Without a name this loads the current card again, so the font checked next comes from the
    // file and not from the item on the screen.
    fields->CardTemplate_Load();
    ASSERT_EQ(fields->Count(), 1);
    EXPECT_EQ(fields->Item(0)->Text->Settings().FontFamily, DefaultFontFamily());
}

TEST_F(CardFieldsTest, SavedFieldsComeBackWithFramesStylesAndThePhotoFrame)
{
    // Gives the name field its text, which is checked again after the load.
    fields->NewUser("900", false, nullptr);
    AddField("name", QRectF(20, 30, 200, 40));
    TTextSettings style;
    style.FontFamily = "Liberation Sans";
    style.FontSize = 18;
    style.Bold = true;
    style.HorzAlign = TTextAlign::Leading;
    fields->Document().SetFieldStyle(0, style);
    // This frame goes to the photo row's own hidden frame. It differs from the photo frame set
    // below, so the check after the load shows which of the two was stored.
    AddField("photo", QRectF(1, 2, 30, 30));
    // Within the portrait card, where a load keeps it.
    photoFrame->SetGeometry(QRectF(150, 40, 76, 100));
    orientation->setCurrentIndex(1);
    fields->CardTemplate_Save();
    ASSERT_FALSE(modified.back());

    // Frame and orientation are changed after the save, so the load has to bring the stored ones
    // back and cannot pass by leaving things alone.
    photoFrame->SetGeometry(QRectF(0, 0, 50, 50));
    orientation->setCurrentIndex(0);
    fields->CardTemplate_Load();
    ASSERT_EQ(fields->Count(), 2);
    // Two fields and the empty row.
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(fields->Kind(0), "name");
    EXPECT_EQ(fields->CellText(0, TCardFields::ColText), "Ada Lovelace");
    EXPECT_EQ(fields->Item(0)->Text->Text(), "Ada Lovelace");
    EXPECT_EQ(fields->Item(0)->RCapture->Geometry(), QRectF(20, 30, 200, 40));
    EXPECT_EQ(fields->Item(0)->Text->Settings().FontSize, 18);
    EXPECT_TRUE(fields->Item(0)->Text->Settings().Bold);
    EXPECT_EQ(fields->Item(0)->Text->Settings().HorzAlign, TTextAlign::Leading);
    // The photo row brings the photo frame back, not its own hidden frame.
    EXPECT_EQ(photoFrame->Geometry(), QRectF(150, 40, 76, 100));
    EXPECT_EQ(orientation->currentText(), "Portait");
    // The two changes made after the save were dropped by the load, so the card counts as
    // unmodified.
    EXPECT_FALSE(modified.back());
}

// The photo has one shared frame on the canvas. A photo row makes it visible and keeps its own
// frame and text hidden; removing the row hides the shared frame again.
TEST_F(CardFieldsTest, PhotoRowsShowThePhotoFrameAndTheirOwnFrameStaysHidden)
{
    AddField("name", QRectF(0, 0, 100, 30));
    EXPECT_FALSE(photoFrame->isVisible());
    fields->Afegir("photo");
    TCardField *photoField = fields->Item(1);
    EXPECT_EQ(photoField->Tag, TCardField::TagPhoto);
    EXPECT_FALSE(photoField->RCapture->isVisible());
    EXPECT_FALSE(photoField->Text->isVisible());
    EXPECT_TRUE(photoFrame->isVisible());
    EXPECT_TRUE(photo->isVisible());
    EXPECT_EQ(fields->CellText(1, TCardFields::ColText), "<show photo>");
    EXPECT_EQ(fields->Glyph(1, TCardFields::ColGlyph), "3");
    EXPECT_EQ(fields->Glyph(1, TCardFields::ColDelete), "0");
    EXPECT_EQ(fields->Glyph(0, TCardFields::ColGlyph), "");

    // Cleared so that the comparison below covers the removal alone: exactly one report, and it
    // says modified.
    modified.clear();
    fields->Eliminar(1);
    EXPECT_FALSE(photoFrame->isVisible());
    EXPECT_FALSE(photo->isVisible());
    EXPECT_EQ(modified, std::vector<bool>{true});
    EXPECT_EQ(grid->model()->rowCount(), 2);
    // The empty last row is left alone.
    fields->Eliminar(1);
    EXPECT_EQ(fields->Count(), 1);
}

// CampDuplicat answers true, fills in both rows and shows the message. For email, name, phone,
// name the rows are 1 and 3; rows without a kind also count as duplicates of each other and are
// called <empty>.
TEST_F(CardFieldsTest, DuplicateKindsAreReportedWithTheLowerRowFirst)
{
    struct Case
    {
        QStringList kinds;
        int row1, row2;
        QString message;
    };
    for (const Case &c : {Case{{"email", "name", "phone", "name"}, 1, 3, "Field \"name\" duplicated on Card"},
                          Case{{"", "email", ""}, 0, 2, "Field <empty> duplicated on Card"}}) {
        // Without a row it clears the card, so the rows of the next case start at 0.
        fields->Eliminar();
        // Forgets the message of the case before, so the text compared below belongs to this one.
        TMsg::reset();
        for (const QString &kind : c.kinds)
            fields->Afegir(kind);
        int row1 = -1, row2 = -1;
        ASSERT_TRUE(fields->CampDuplicat(row1, row2)) << c.message.toStdString();
        EXPECT_EQ(row1, c.row1);
        EXPECT_EQ(row2, c.row2);
        EXPECT_EQ(TMsg::lastMessage(), c.message);
    }
    // The last case left rows 0 and 2 without a kind; with row 2 gone a single such row remains,
    // which is no duplicate.
    fields->Eliminar(2);
    int row1 = -1, row2 = -1;
    EXPECT_FALSE(fields->CampDuplicat(row1, row2));
}

TEST_F(CardFieldsTest, CustomFieldsAreOfferedAndAnotherUserChangesTextsNeverPositions)
{
    QListWidget placeholders;
    // The call loads the user and also fills the given list with the placeholders that a free text
    // may use. The kinds offered in the grid change with it.
    fields->NewUser("900", false, &placeholders);
    // The server's custom fields first, then the one only this user's record has.
    EXPECT_EQ(fields->Kinds().mid(7), (QStringList{"DNI", QString::fromUtf8("Matrícula"), "Empresa",
                                                   "Department", "<barcode>", "<qr>"}));
    // Five of the user's own values and four custom fields make nine. Free text, photo and the two
    // codes are kinds without a placeholder.
    ASSERT_EQ(placeholders.count(), 9);
    EXPECT_EQ(placeholders.item(8)->text(), "{Department}");

    AddField("Department", QRectF(10, 10, 120, 30));
    AddField("<free>", QRectF(10, 60, 200, 30));
    fields->Document().SetFieldText(1, "{name} of {Department}");
    // Brings the item's text up to date: the document keeps the text with its placeholders, the
    // item shows it with the user's values.
    fields->UpgradeText(1);
    EXPECT_EQ(fields->Item(0)->Text->Text(), "Engines");
    EXPECT_EQ(fields->Item(1)->Text->Text(), "Ada Lovelace of Engines");

    // From here on the simulator's list holds only the requests made for the second user.
    sim.clearRequests();
    fields->NewUser("901", false, &placeholders);
    // A user without custom values is offered the server's custom fields, asked for only once.
    EXPECT_EQ(fields->Kinds(),
              (QStringList{"<free>", "photo", "user_id", "name", "email", "phone", "user_group", "DNI",
                           QString::fromUtf8("Matrícula"), "Empresa", "<barcode>", "<qr>"}));
    EXPECT_EQ(placeholders.item(5)->text(), "{DNI}");
    // The server's custom field names were read for the first user and are kept, so no request may
    // ask for them again.
    for (const bs2sim::RecordedRequest &request : sim.requests())
        EXPECT_EQ(request.path.find("custom_fields"), std::string::npos);
    EXPECT_EQ(fields->Item(0)->Text->Text(), "");
    // A placeholder without a value becomes nothing, and the text around it stays, including the
    // space at the end.
    EXPECT_EQ(fields->Item(1)->Text->Text(), "Bob of ");
    EXPECT_EQ(fields->Item(0)->RCapture->Geometry(), QRectF(10, 10, 120, 30));
    EXPECT_EQ(fields->Item(1)->RCapture->Geometry(), QRectF(10, 60, 200, 30));
}

TEST_F(CardFieldsTest, NewFieldsArePlacedOnTheCardWhereTheyCoverNoOther)
{
    fields->Afegir("photo");
    // The photo row is placed first, and its place is the photo frame, so that is the first area
    // the others must avoid.
    QList<QRectF> taken{photoFrame->Geometry()};
    for (const char *kind : {"name", "email", "phone", "user_id", "user_group", "<free>", "<qr>"}) {
        fields->Afegir(kind);
        const QRectF frame = fields->Item(fields->Count() - 1)->RCapture->Geometry();
        EXPECT_TRUE(QRectF(0, 0, 435, 273).contains(frame)) << kind;
        // Each frame is compared with all those placed before it, and then joins the list itself.
        for (const QRectF &other : taken)
            EXPECT_FALSE(frame.intersects(other)) << kind;
        taken << frame;
    }
}

// Tries an empty name and one of three spaces in both places where a name is asked for, a new card
// and a save under another name. Both must turn the header to the alarm colour and leave card and
// file as they were.
TEST_F(CardFieldsTest, ABlankNameIsRefusedAsATakenOneIs)
{
    const QColor alarm = QColor::fromRgba(TCardName::HeaderAlarmColor);
    // Reads the colour at each call, since the header changes while the test runs.
    const auto header = [this] {
        return fields->CardNameEditor()->Header()->palette().color(QPalette::WindowText);
    };
    for (const QString &blank : {QString(), QString("   ")}) {
        // Opens the name editor as the menu entry would; NewCardNameOK then stands for its OK
        // button.
        fields->CardTemplate_New();
        fields->NewCardNameOK(blank);
        EXPECT_EQ(header(), alarm);
        fields->CardTemplate_SaveAs();
        fields->SaveAsNameOK(blank);
        EXPECT_EQ(header(), alarm);
        EXPECT_EQ(fields->CardName(), "card-1");
    }
    // The shown card-1 is missing too, because it was never saved.
    EXPECT_EQ(ListEntries(), (QStringList{"template-1", "template-2"}));
    EXPECT_EQ(ddbb.CardsRead(), (QStringList{"template-1", "template-2"}));
}

TEST_F(CardFieldsTest, TheUsersPhotoIsShownAndAnUploadIsStoredOnTheServer)
{
    sim.addUserJson(R"({"user_id":"902","name":"Cy","photo":")" + PngBase64(Qt::red).toStdString() + R"("})");
    fields->NewUser("902", true, nullptr);
    ASSERT_FALSE(photo->Photo().isNull());
    EXPECT_EQ(photo->Photo().pixel(5, 5), qRgb(255, 0, 0));
    fields->NewUser("901", false, nullptr);
    // A user without a photo clears the one before, so nobody is shown with another person's
    // picture.
    EXPECT_TRUE(photo->Photo().isNull());

    // Back to 902, because the upload goes to the user who is shown.
    fields->NewUser("902", true, nullptr);
    QImage blue(76, 100, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    fields->SaveUserPhotoToBS2(blue);
    const std::string stored = sim.userJson("902");
    // The user record on the server must contain the text that PhotoToBase64 gives for the same
    // picture.
    EXPECT_NE(stored.find(PhotoToBase64(blue).toStdString()), std::string::npos);

    // The server refuses the next request for this user, and the refusal must reach the caller as
    // an exception.
    sim.addFault({bs2sim::FaultKind::Status, 400, "users/902", 1});
    QImage green(76, 100, QImage::Format_ARGB32);
    green.fill(Qt::green);
    EXPECT_THROW(fields->SaveUserPhotoToBS2(green), Exception);
}

// When an upload gets no usable answer, success depends on what the server holds afterwards. A cut
// answer after the photo was stored counts as success; a dropped connection with nothing stored
// throws.
TEST_F(CardFieldsTest, AnUploadWhoseAnswerIsLostIsToldByWhatTheServerHolds)
{
    sim.addUserJson(R"({"user_id":"902","name":"Cy","photo":")" + PngBase64(Qt::red).toStdString() + R"("})");
    fields->NewUser("902", true, nullptr);
    QImage blue(76, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The server stores the photo, and its answer is cut on the way back.
    sim.addFault({bs2sim::FaultKind::Truncated, 0, "users/902", 1});
    EXPECT_NO_THROW(fields->SaveUserPhotoToBS2(blue));
    EXPECT_NE(sim.userJson("902").find(PhotoToBase64(blue).toStdString()), std::string::npos);

    // The connection drops before the server stores anything: that is a failure.
    QImage green(76, 100, QImage::Format_RGB32);
    green.fill(Qt::green);
    sim.addFault({bs2sim::FaultKind::Drop, 0, "users/902", 2});
    EXPECT_THROW(fields->SaveUserPhotoToBS2(green), Exception);
    // The server still holds the blue photo from the first half, so the green one never arrived.
    EXPECT_NE(sim.userJson("902").find(PhotoToBase64(blue).toStdString()), std::string::npos);
}

// Walks one card through the list's operations in order: a refused name, a new name, a save, a
// save as answered with No and then Yes, and deletes until nothing is left. Each step relies on
// the state the one before left.
TEST_F(CardFieldsTest, TemplateListOperations)
{
    // A new name that exists turns the header red and changes nothing.
    fields->CardTemplate_New();
    fields->NewCardNameOK("template-1");
    EXPECT_EQ(fields->CardNameEditor()->Header()->palette().color(QPalette::WindowText),
              QColor::fromRgba(TCardName::HeaderAlarmColor));
    EXPECT_TRUE(fields->CardNameEditor()->isVisible() || !owner.isVisible());
    EXPECT_EQ(fields->CardName(), "card-1");

    // A new name is shown empty and stored only when saved.
    fields->NewCardNameOK("Visitors");
    EXPECT_EQ(fields->CardName(), "Visitors");
    EXPECT_FALSE(ddbb.CardsRead().contains("Visitors"));
    AddField("name", QRectF(5, 5, 100, 20));
    fields->CardTemplate_Save();
    EXPECT_TRUE(ddbb.CardsRead().contains("Visitors"));

    // Save As over an existing name asks; No writes nothing.
    AddField("email", QRectF(5, 50, 100, 20));
    // The answer is laid ready before the call, because the question is asked inside it.
    TMsg::setNextAnswer(QMessageBox::No);
    fields->SaveAsNameOK("template-1");
    EXPECT_EQ(TMsg::lastMessage(), "Card Name \"template-1\" already exists. Overwrite?");
    EXPECT_EQ(fields->CardName(), "Visitors");
    // The stored template still has its own three fields.
    EXPECT_EQ(ddbb.CardFieldsRead("template-1", "front").size(), 3);
    TMsg::setNextAnswer(QMessageBox::Yes);
    fields->SaveAsNameOK("template-1");
    EXPECT_EQ(fields->CardName(), "template-1");
    // Now it holds the two fields of this card, name and email, and none of its former three.
    EXPECT_EQ(ddbb.CardFieldsRead("template-1", "front").size(), 2);

    // Deleting each template in turn ends on "card-1".
    while (!ListEntries().isEmpty())
        fields->CardTemplate_Delete();
    // The loop ends because each delete takes one entry from the list. With no template left, the
    // default name is shown again, though nothing of that name is stored.
    EXPECT_EQ(fields->CardName(), "card-1");
    EXPECT_TRUE(ddbb.CardsRead().isEmpty());
}

// Runs SQL on the template file while the program has it closed.
void ExecOnFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocated the text, so SQLite has to free it; without an error it is null, which
    // sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of each row the query answers on the template file, as text.
QStringList RawColumn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QStringList values;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                values << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // Also reached when the prepare failed; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    // SQLite hands out a connection even when the open fails, so it is closed on both paths.
    sqlite3_close(db);
    return values;
}

TEST_F(CardFieldsTest, FieldsComeBackInTheirOrderAndASaveKeepsWhatALaterVersionStored)
{
    // Takes the kinds row by row, so the comparisons also check the order.
    const auto kinds = [this] {
        QStringList shown;
        for (int row = 0; row < fields->Count(); ++row)
            shown << fields->Kind(row);
        return shown;
    };
    // The SQL adds what this program does not know: a further column, a further option and another
    // orientation. All three must still be in the file after the save below.
    SaveAndReopen({"user_id", "name", "email"},
                  "alter table card_field add column rotation numeric;"
                  "update card_field set rotation = 90 where camp = 'email';"
                  "insert into card_field_option values ('card-1', 'front', 'email', 'outline', '2px');"
                  "update card_side set orientation = 'Landscape-rounded' where side = 'front';");
    EXPECT_EQ(kinds(), (QStringList{"user_id", "name", "email"}));
    // The stored orientation is none of the box's entries, so none is selected.
    EXPECT_EQ(orientation->currentIndex(), -1);

    // The middle row changes its kind, the first goes, one is added: the grid's order is kept.
    grid->model()->setData(grid->model()->index(1, TCardFields::ColKind), "phone");
    fields->UpgradeText(1);
    fields->Eliminar(0);
    AddField("user_group", QRectF(10, 130, 100, 30));
    // Row 1 is the email field by now; its new x of 200 is what the query below looks for.
    fields->Item(1)->RCapture->SetGeometry(QRectF(200, 90, 100, 30));
    fields->CardTemplate_Save();
    fields.reset();
    // The operator did not touch the orientation, so the save leaves the unknown word as it was.
    EXPECT_EQ(
        RawColumn(path, "select orientation from card_side where card_name = 'card-1' and side = 'front'"),
        QStringList{"Landscape-rounded"});
    // The row is found by its new position and still has the rotation written by the SQL, so one
    // query proves that the change was stored and the unknown column kept.
    EXPECT_EQ(RawColumn(path, "select rotation from card_field where camp = 'email' and x = 200"),
              QStringList{"90"});
    EXPECT_EQ(RawColumn(path, "select value from card_field_option where camp = 'email'"),
              QStringList{"2px"});
    Create();
    EXPECT_EQ(kinds(), (QStringList{"phone", "email", "user_group"}));
}

// What other versions read: the side and kind names, the flags and ordinals, the colour as an
// unsigned number, the option names and the symbology names, as they are stored.
TEST_F(CardFieldsTest, ASavedTemplateStoresTheTextsAndNumbersOtherVersionsRead)
{
    AddField("<free>", QRectF(10, 10, 100, 30));
    TTextSettings free = fields->Item(0)->Text->Settings();
    // Opaque red, 0xFFFF0000, is 4294901760 as an unsigned number. The other rows have opaque
    // black, 0xFF000000, which is 4278190080.
    free.FontColor = 0xFFFF0000;
    free.Bold = free.Italic = free.Underline = true;
    free.HorzAlign = TTextAlign::Leading;
    free.VertAlign = TTextAlign::Trailing;
    fields->Document().SetFieldStyle(0, free);
    fields->Document().SetFieldText(0, "Hi {name}");
    AddField(CardKind::Barcode, QRectF(10, 50, 200, 50));
    TTextSettings code = fields->Item(1)->Text->Settings();
    code.Symbology = Symbology::Code39;
    code.ShrinkToFit = true;
    fields->Document().SetFieldStyle(1, code);
    AddField(CardKind::Qr, QRectF(300, 150, 100, 100));
    AddField(CardKind::Photo, QRectF(0, 0, 10, 10));
    fields->CardTemplate_Save();
    fields.reset();
    // Both sides are stored, although only the front was worked on.
    EXPECT_EQ(RawColumn(path, "select side || '|' || orientation from card_side where card_name = 'card-1' "
                              "order by side"),
              (QStringList{"back|Landscape", "front|Landscape"}));
    // Each row is joined into one text. The first reads as the kind, the text, the colour, 111 for
    // bold, italic and underlined, and 12 for the two alignments. The order by rowid shows that
    // fields are written in grid order.
    EXPECT_EQ(RawColumn(path,
                        "select camp || '|' || text || '|' || font_color || '|' || bold || italic || "
                        "underlined || '|' || align || justify from card_field where card_name = 'card-1' "
                        "order by rowid"),
              (QStringList{"<free>|Hi {name}|4294901760|111|12", "<barcode>||4278190080|000|00",
                           "<qr>||4278190080|000|00", "photo||4278190080|000|00"}));
    // Only the barcode has options stored, the two that were set on it; the other three fields
    // have no rows here.
    EXPECT_EQ(RawColumn(path, "select camp || '|' || name || '|' || value from card_field_option "
                              "where card_name = 'card-1' order by name"),
              (QStringList{"<barcode>|shrink_to_fit|1", "<barcode>|symbology|code39"}));
}

TEST_F(CardFieldsTest, FieldsStoredOffTheCardComeBackOnItWithAWarningAndCanBeDragged)
{
    // Forgets earlier messages, so that the single one counted below comes from the reopening.
    shown.clear();
    // One field is put far to the right and one is made far too wide; the phone field is left
    // alone for comparison.
    SaveAndReopen({"name", "email", "phone"}, "update card_field set x = 1e9 where camp = 'name';"
                                              "update card_field set w = 1e308 where camp = 'email';");
    ASSERT_EQ(fields->Count(), 3);
    // The size is kept and the frame pushed back to the edge: 435 less the width of 100 gives 335.
    EXPECT_EQ(fields->Item(0)->RCapture->Geometry(), QRectF(335, 10, 100, 30));
    // A frame wider than the card gets the card's width of 435 and so starts at 0; y and height
    // are kept.
    EXPECT_EQ(fields->Item(1)->RCapture->Geometry(), QRectF(0, 50, 435, 30));
    EXPECT_EQ(fields->Item(2)->RCapture->Geometry(), QRectF(10, 90, 100, 30));
    // One message names both fields that were moved, not one message for each.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("\"name\", \"email\"")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("save the template")) << shown[0].toStdString();
    // The moved frames are on the screen only and do not count as a change by the operator; the
    // message says that a save is needed to store them.
    EXPECT_FALSE(modified.back());

    TRectangle *name = fields->Item(0)->RCapture;
    // Presses the mouse at (340, 20), inside the frame that now starts at (335, 10).
    ASSERT_TRUE(name->Activar(image, 340, 20, nullptr, true, -1));
    // Ten steps of 4 to the left make 40, which takes x from 335 to 295. The frame must follow all
    // the way and not jump back to its stored place.
    for (int step = 1; step <= 10; ++step)
        name->MouseMove(340 - 4 * step, 20);
    name->MouseUp();
    EXPECT_EQ(name->Geometry(), QRectF(295, 10, 100, 30));
}

TEST_F(CardFieldsTest, ASaveThatFailsHalfWayLeavesTheStoredTemplateAndTheModifiedState)
{
    AddField("name", QRectF(5, 5, 100, 20));
    fields->CardTemplate_Save();
    fields.reset();
    // The second field's write fails after the side and the first field were written.
    ExecOnFile(path, "create trigger refuse after insert on card_field when new.camp = 'email' "
                     "begin select raise(abort, 'disk full'); end;");
    // Opened again with the trigger in the file, which refuses only the insert of an email field.
    Create();
    ASSERT_EQ(fields->Count(), 1);
    AddField("email", QRectF(5, 50, 100, 20));
    // Changes the side as well, so the test can tell whether a part that was written before the
    // failure is taken back.
    orientation->setCurrentIndex(1);
    // No report may come during the failing save. The last one, modified, stays in force.
    modified.clear();

    QString message;
    // Caught by hand to read the text, which must name the card and also carry the reason SQLite
    // gave.
    try {
        fields->CardTemplate_Save();
    } catch (const Exception &e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.contains("\"card-1\" was not saved")) << message.toStdString();
    EXPECT_TRUE(message.contains("disk full")) << message.toStdString();
    EXPECT_TRUE(modified.empty());
    // One field and the old orientation show that the save counts as a whole: what was written
    // before the refused insert is not kept.
    EXPECT_EQ(ddbb.CardFieldsRead("card-1", "front").size(), 1);
    EXPECT_EQ(ddbb.CardSideRead("card-1", "front").orientation, "Landscape");
    // The screen keeps both fields, so the operator can save again.
    EXPECT_EQ(fields->Count(), 2);
}

TEST_F(CardFieldsTest, ABackgroundThatCannotBeShownIsToldAndASaveKeepsItStored)
{
    fields.reset();
    // A picture this version does not show: a GIF, as a newer version or another tool may store.
    const QString gif = QString::fromLatin1(
        QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00"
                   "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                   43)
            .toBase64());
    // Base64 has no quote character, so the picture's text can stand inside the SQL string. The
    // bytes made by toUtf8 live until the call has ended.
    ExecOnFile(path, QString("update card_side set background = '%1', orientation = 'Portait' "
                             "where card_name = 'template-1' and side = 'front';")
                         .arg(gif)
                         .toUtf8()
                         .constData());
    Create();
    shown.clear();
    fields->CardTemplate_Load("template-1");
    ASSERT_FALSE(shown.isEmpty());
    // Shown with the fields it moved onto the narrower card.
    EXPECT_TRUE(shown.join('\n').contains("not a JPEG, PNG or BMP picture"))
        << shown.join('\n').toStdString();
    // The unreadable picture does not stop the rest of the side from being shown.
    EXPECT_EQ(orientation->currentText(), "Portait");

    // A real change, so that the save has something to write beside the picture it could not show.
    AddField("email", QRectF(5, 50, 100, 20));
    fields->CardTemplate_Save();
    fields.reset();
    // Reads the row directly, since the store's own reading would again stumble over the picture.
    TSqliteConnection file(path, TSqliteConnection::TAccess::ReadWriteCreate);
    TSqliteStatement row(
        file,
        "select background, orientation from card_side where card_name = 'template-1' and side = 'front';",
        {});
    ASSERT_TRUE(row.Next());
    // The text must be the same letter for letter: the save writes back what it read and does not
    // replace it with the blank background on the screen.
    EXPECT_EQ(row.Value(0).toString(), gif) << "the stored picture is gone";
    EXPECT_EQ(row.Value(1).toString(), "Portait");
}

TEST_F(CardFieldsTest, ASaveKeepsTheStoredTextOfAnUnchangedBackgroundAndEncodesANewOne)
{
    // Asks the store at each call, so each comparison sees the result of the latest save.
    const auto stored = [this] { return ddbb.CardSideRead("template-1", "front").storedBackground; };
    fields->CardTemplate_Load("template-1");
    const QString seed = stored();
    // The seed keeps its file's own PNG, which an encode here would change.
    ASSERT_NE(ImageToBase64(image->Picture().toImage()), seed);

    fields->CardTemplate_Save(); // unchanged since it was loaded
    // With EXPECT_TRUE a failure prints the sentence below and not two whole pictures as text.
    EXPECT_TRUE(stored() == seed) << "the unchanged background was encoded again";
    // The side itself now changes, which must still not touch its picture.
    orientation->setCurrentIndex(1);
    fields->CardTemplate_Save(); // and since it was saved
    EXPECT_TRUE(stored() == seed) << "the unchanged background was encoded again";
    EXPECT_EQ(ddbb.CardSideRead("template-1", "front").orientation, "Portait");

    QImage red(40, 25, QImage::Format_RGB32);
    red.fill(Qt::red);
    fields->SetBackground(red);
    fields->CardTemplate_Save();
    const TCardSide saved = ddbb.CardSideRead("template-1", "front");
    // A background set by the operator is encoded from the picture the canvas holds.
    EXPECT_TRUE(saved.storedBackground == ImageToBase64(image->Picture().toImage()));
    // The picture is stored in its own size of 40 by 25 and not stretched to the card.
    EXPECT_EQ(saved.background.size(), QSize(40, 25));
    EXPECT_EQ(saved.background.pixel(3, 3), qRgb(255, 0, 0));
}

TEST_F(CardFieldsTest, ABrokenStoredBackgroundIsToldOnce)
{
    AddField("name", QRectF(5, 5, 100, 20));
    fields->CardTemplate_Save();
    fields.reset();
    // There is no condition on the side, so the background of every stored side of the card is
    // replaced, and still only one message may come.
    ExecOnFile(path, "update card_side set background = 'bm90IGEgcGljdHVyZQ==' where card_name = 'card-1';");

    // Cleared before Create, because Create loads the card and that load gives the message.
    shown.clear();
    Create();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("\"card-1\" could not be read completely")) << shown[0].toStdString();
    EXPECT_FALSE(modified.back());
}

} // namespace

namespace {

// One printed code. Kind, symbology, text and frame set up the field; the expected text and the
// format are for the decoder.
struct TCodeCase
{
    const char *what;
    QString kind;
    QString symbology;
    QString text;
    QRectF frame;
    QString expected; // the replaced text a scanner must read
    ZXing::BarcodeFormat format;
};

// GoogleTest finds this function through the type's namespace and prints the case by its label
// instead of its bytes.
void PrintTo(const TCodeCase &c, std::ostream *os)
{
    *os << c.what;
}

// The card printed as a picture at dpi through the one render function, frames hidden.
QImage Printed(TCardFields &fields, int dpi)
{
    // The card is 85.6 by 53.98 mm and an inch 25.4 mm, so at 300 dpi the picture is 1011 by 637
    // pixels, with the fractions cut off.
    QImage image(QSize(int(85.6 / 25.4 * dpi), int(53.98 / 25.4 * dpi)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Draws from the design and the user's data, not from the scene, so frames and other handles
    // of the screen cannot appear in the picture.
    RenderSide(painter, fields.SideDesign(fields.ShownSide()), fields.CardData(), QRectF(image.rect()));
    return image;
}

// The longest text of that kind that still gives a readable code in the frame.
QString LongestThatFits(TSymbolKind kind, const QString &start, QChar fill, const QSizeF &frame)
{
    QString text = start;
    for (TCardSymbol symbol;; text += fill) {
        symbol.Set(kind, QString(), text + fill);
        if (!symbol.Problem(frame).isEmpty())
            return text;
    }
}

} // namespace

// Gives each code case the whole fixture, with its own server, file and empty card, so row 0 is
// always the code under test.
class CardCodes : public CardFieldsTest, public testing::WithParamInterface<TCodeCase>
{
};

TEST_P(CardCodes, ThePrintedCodeReadsAsTheReplacedTextAt300And600Dpi)
{
    const TCodeCase &c = GetParam();
    scene.setSceneRect(0, 0, 435, 273);
    fields->NewUser("900", false, nullptr);
    AddField(c.kind, c.frame);
    TText *text = fields->Item(0)->Text;
    TTextSettings settings = text->Settings();
    settings.Symbology = c.symbology;
    // The symbology is set before the text, and UpgradeText then puts the user's values in; only
    // after that is the problem text worth asking for.
    fields->Document().SetFieldStyle(0, settings);
    fields->Document().SetFieldText(0, c.text);
    fields->UpgradeText(0);
    // Stops here if the code cannot be made, as the decoder would only report an empty reading
    // without the reason.
    ASSERT_EQ(text->SymbolProblem(), "") << c.what;
    EXPECT_EQ(text->Text(), c.expected);
    // The same field is printed at both resolutions, so a code that reads at only one of them
    // fails.
    for (const int dpi : {300, 600})
        EXPECT_EQ(DecodeSymbol(Printed(*fields, dpi), c.format), c.expected)
            << c.what << ", " << dpi << " dpi";
}

// For user 900, {user_id}0012345 becomes 9000012345. The 2 of 5 case gives 900123, six digits,
// because that code takes digits in pairs. The last digit of the EAN-13 number is its check digit:
// the weighted sum of the first twelve is 89, so 1 is missing to 90. The longest cases work out
// their text twice from the same frame, so the text and the expected reading agree.
INSTANTIATE_TEST_SUITE_P(Cases, CardCodes,
                         testing::Values(TCodeCase{"digits",
                                                   CardKind::Barcode,
                                                   "",
                                                   "{user_id}0012345",
                                                   {20, 20, 250, 50},
                                                   "9000012345",
                                                   ZXing::BarcodeFormat::Code128},
                                         TCodeCase{"letters",
                                                   CardKind::Barcode,
                                                   "",
                                                   "{name}",
                                                   {20, 20, 300, 50},
                                                   "Ada Lovelace",
                                                   ZXing::BarcodeFormat::Code128},
                                         TCodeCase{"Code 39",
                                                   CardKind::Barcode,
                                                   Symbology::Code39,
                                                   "ID-{user_id}",
                                                   {20, 20, 300, 50},
                                                   "ID-900",
                                                   ZXing::BarcodeFormat::Code39},
                                         TCodeCase{"EAN-13",
                                                   CardKind::Barcode,
                                                   Symbology::Ean13,
                                                   "4006381333931",
                                                   {20, 20, 200, 60},
                                                   "4006381333931",
                                                   ZXing::BarcodeFormat::EAN13},
                                         TCodeCase{"2 of 5",
                                                   CardKind::Barcode,
                                                   Symbology::Interleaved2of5,
                                                   "{user_id}123",
                                                   {20, 20, 200, 50},
                                                   "900123",
                                                   ZXing::BarcodeFormat::ITF},
                                         TCodeCase{"longest digits",
                                                   CardKind::Barcode,
                                                   "",
                                                   LongestThatFits(TSymbolKind::Barcode, "", '7', {400, 50}),
                                                   {10, 20, 400, 50},
                                                   LongestThatFits(TSymbolKind::Barcode, "", '7', {400, 50}),
                                                   ZXing::BarcodeFormat::Code128},
                                         TCodeCase{"id and name",
                                                   CardKind::Qr,
                                                   "",
                                                   "{user_id} {name}",
                                                   {300, 140, 100, 100},
                                                   "900 Ada Lovelace",
                                                   ZXing::BarcodeFormat::QRCode},
                                         TCodeCase{"accented letters",
                                                   CardKind::Qr,
                                                   "",
                                                   QString::fromUtf8("Zoë Müller-Ñúñez {Department}"),
                                                   {300, 140, 100, 100},
                                                   QString::fromUtf8("Zoë Müller-Ñúñez Engines"),
                                                   ZXing::BarcodeFormat::QRCode},
                                         TCodeCase{"another script",
                                                   CardKind::Qr,
                                                   "",
                                                   QString::fromUtf8("Иван 王小明"),
                                                   {300, 140, 100, 100},
                                                   QString::fromUtf8("Иван 王小明"),
                                                   ZXing::BarcodeFormat::QRCode},
                                         TCodeCase{
                                             "longest text",
                                             CardKind::Qr,
                                             "",
                                             LongestThatFits(TSymbolKind::QrCode, "Ada ", 'x', {120, 120}),
                                             {150, 100, 120, 120},
                                             LongestThatFits(TSymbolKind::QrCode, "Ada ", 'x', {120, 120}),
                                             ZXing::BarcodeFormat::QRCode}));

// The code's text comes from the template file or the user's data: its warning shows it as it is.
TEST_F(CardFieldsTest, ACodeProblemThatQuotesMarkupIsShownAsItIs)
{
    // Supplies a text with markup, which is no EAN-13 number, so the barcode's warning quotes it.
    const TMarkupProbe probe;
    TText *text = AddEan13Barcode();
    fields->Document().SetFieldText(0, probe.Text());
    fields->UpgradeText(0);
    // If the warning did not quote the text, the comparison of the tool tip would prove nothing
    // about markup.
    ASSERT_TRUE(text->SymbolProblem().contains(probe.Text())) << text->SymbolProblem().toStdString();
    const QString toolTip = grid->model()->index(0, TCardFields::ColText).data(Qt::ToolTipRole).toString();
    // ShownToolTip answers what the operator would read. It must equal the plain warning, with the
    // markup visible as characters.
    EXPECT_EQ(TMarkupProbe::ShownToolTip(toolTip), text->SymbolProblem());
}

TEST_F(CardFieldsTest, ACodeThatCannotBeEncodedIsWarnedInTheGridAndPrintingAsksFirst)
{
    AddEan13Barcode();
    // The name has letters and EAN-13 takes digits only, so this text cannot be encoded.
    fields->Document().SetFieldText(0, "{name}");
    fields->UpgradeText(0);
    // The same index serves the whole test, since no row is added or removed; the two lambdas
    // below ask it again at each call.
    const QModelIndex cell = grid->model()->index(0, TCardFields::ColText);
    const auto toolTip = [&] { return cell.data(Qt::ToolTipRole).toString(); };
    const auto icon = [&] { return cell.data(Qt::DecorationRole).value<QIcon>(); };
    EXPECT_TRUE(toolTip().contains("EAN-13")) << toolTip().toStdString();
    EXPECT_FALSE(icon().isNull());
    ASSERT_EQ(fields->SymbolProblems().size(), 1);
    // Each problem begins with the field's kind, so a list of several tells which field is meant.
    EXPECT_TRUE(fields->SymbolProblems()[0].startsWith("<barcode>: "));

    // ConfirmPrint shows the problems and asks; the answer laid ready decides what it returns.
    TMsg::setNextAnswer(QMessageBox::No);
    EXPECT_FALSE(TCardFields::ConfirmPrint(fields->SymbolProblems()));
    TMsg::setNextAnswer(QMessageBox::Yes);
    EXPECT_TRUE(TCardFields::ConfirmPrint(fields->SymbolProblems()));
    EXPECT_TRUE(TMsg::lastMessage().contains("EAN-13"));

    fields->Document().SetFieldText(0, "4006381333931");
    fields->UpgradeText(0);
    EXPECT_EQ(toolTip(), "");
    EXPECT_TRUE(icon().isNull());
    // With no problems it agrees without a question.
    EXPECT_TRUE(TCardFields::ConfirmPrint(fields->SymbolProblems())) << "nothing to ask";
    // Both answers laid ready were used, so each of the two earlier calls did ask.
    EXPECT_EQ(TMsg::pendingAnswers(), 0);

    // A frame made too small is warned at once, and made larger again the warning goes.
    fields->Item(0)->RCapture->SetGeometry(QRectF(20, 20, 60, 50));
    // The text is still a valid number; a frame 60 wide has no room for the code. The grid follows
    // the frame without a call to UpgradeText.
    EXPECT_TRUE(toolTip().contains("too small")) << toolTip().toStdString();
    fields->Item(0)->RCapture->SetGeometry(QRectF(20, 20, 200, 50));
    EXPECT_EQ(toolTip(), "");
}

TEST_F(CardFieldsTest, CodesAndShrinkToFitSaveAndComeBackWithAnUnknownSymbologyKept)
{
    fields->NewUser("900", false, nullptr);
    AddField(CardKind::Barcode, QRectF(20, 20, 200, 50));
    AddField(CardKind::Qr, QRectF(300, 140, 100, 100));
    AddField("name", QRectF(20, 100, 100, 30));
    fields->Document().SetFieldText(0, "{user_id}");
    fields->Document().SetFieldText(1, "{user_id} {name}");
    TTextSettings name = fields->Item(2)->Text->Settings();
    // Chosen large for a frame 100 wide, so that the text is drawn smaller than its design size.
    name.FontSize = 25;
    name.ShrinkToFit = true;
    fields->Document().SetFieldStyle(2, name);
    for (int row = 0; row < 3; ++row)
        fields->UpgradeText(row);
    fields->CardTemplate_Save();
    // Closes the store's file before another connection writes to it; Create opens it again.
    ddbb.desconnectar();
    {
        // As a later version might write it.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "insert into card_field_option values ('card-1', 'front', '<barcode>', "
                               "'symbology', 'code-from-the-future');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    Create();
    fields->NewUser("900", false, nullptr);
    ASSERT_EQ(fields->Count(), 3);
    // The cell shows the stored text with its placeholders, while the item below shows the user's
    // values.
    EXPECT_EQ(fields->CellText(0, TCardFields::ColText), "{user_id}");
    EXPECT_EQ(fields->CellText(1, TCardFields::ColText), "{user_id} {name}");
    EXPECT_EQ(fields->Item(1)->Text->Text(), "900 Ada Lovelace");
    EXPECT_EQ(fields->Item(1)->Text->SymbolProblem(), "");
    // The unknown symbology is kept and named in the problem, not replaced by one the program
    // knows.
    EXPECT_TRUE(fields->Item(0)->Text->SymbolProblem().contains("code-from-the-future"));
    EXPECT_TRUE(fields->Item(2)->Text->Settings().ShrinkToFit);
    EXPECT_EQ(fields->Item(2)->Text->Settings().FontSize, 25)
        << "the design size is stored, not the fitted one";

    // The value has now been read and written once by a program that does not know it.
    fields->CardTemplate_Save();
    const QList<TCardFieldSettings> stored = ddbb.CardFieldsRead("card-1", CardLayout::Front);
    // Looks for the field by kind, so the check does not depend on the order of the rows.
    const auto barcode = std::find_if(stored.begin(), stored.end(), [](const TCardFieldSettings &f) {
        return f.camp == CardKind::Barcode;
    });
    // Must hold before the iterator is used in the lines below.
    ASSERT_NE(barcode, stored.end());
    EXPECT_EQ(barcode->txt.Symbology, "code-from-the-future") << "kept for the version that knows it";
    EXPECT_EQ(barcode->text, "{user_id}");
}

namespace {

// The screen's rows as kinds, and their items' frames.
QStringList GridKinds(TCardFields &fields)
{
    // Count covers the fields alone, so the empty last row of the grid is not in the list.
    QStringList kinds;
    for (int row = 0; row < fields.Count(); ++row)
        kinds << fields.Kind(row);
    return kinds;
}

} // namespace

// The document is the one place where the design is kept. The first half changes it directly and
// looks at grid and items; the second half changes grid and items and looks at the document.
TEST_F(CardFieldsTest, TheScreenFollowsEveryChangeOfTheDocumentAndItsItemsWriteBackThroughIt)
{
    fields->NewUser("900", false, nullptr);
    TCardDocument &document = fields->Document();
    // Changes that do not come from the screen, as an undo brings them.
    document.AddField("name", QRectF(10, 10, 120, 30));
    document.AddField("email", QRectF(10, 50, 120, 30));
    document.SetFieldRect(0, QRectF(40, 60, 200, 40));
    EXPECT_EQ(GridKinds(*fields), (QStringList{"name", "email"}));
    EXPECT_EQ(grid->model()->rowCount(), 3) << "one empty row after the fields";
    EXPECT_EQ(fields->Item(0)->RCapture->Geometry(), QRectF(40, 60, 200, 40));
    EXPECT_EQ(fields->Item(0)->Text->Text(), "Ada Lovelace");
    document.SetFieldKind(1, CardKind::Free);
    document.SetFieldText(1, "Hello {name}");
    EXPECT_EQ(fields->CellText(1, TCardFields::ColText), "Hello {name}");
    EXPECT_EQ(fields->Item(1)->Text->Text(), "Hello Ada Lovelace");
    TTextSettings bold = fields->Item(1)->Text->Settings();
    bold.Bold = true;
    document.SetFieldStyle(1, bold);
    EXPECT_TRUE(fields->Item(1)->Text->Settings().Bold);
    document.AddField(CardKind::Photo, QRectF(300, 20, 76, 100));
    EXPECT_TRUE(photoFrame->isVisible());
    // The frame of a photo field is shown by the shared photo frame and not by an item of its own.
    EXPECT_EQ(photoFrame->Geometry(), QRectF(300, 20, 76, 100));
    document.RemoveField(0);
    EXPECT_EQ(GridKinds(*fields), (QStringList{CardKind::Free, CardKind::Photo}));

    // What the operator does on the items reaches the document.
    fields->Item(0)->RCapture->SetGeometry(QRectF(5, 5, 90, 25));
    // Moving the shared photo frame writes to the photo's row, which is row 1 after the removal
    // above.
    photoFrame->SetGeometry(QRectF(280, 30, 76, 100));
    TTextSettings italic = fields->Item(0)->Text->Settings();
    italic.Italic = true;
    fields->Document().SetFieldStyle(0, italic);
    grid->model()->setData(grid->model()->index(0, TCardFields::ColKind), CardKind::Qr);
    orientation->setCurrentIndex(1);
    // A reference to the live side, so the checks below also see changes made later in the test.
    const TCardSideDesign &front = document.Side(TCardDocument::Front);
    EXPECT_EQ(front.fields[0].rec, QRectF(5, 5, 90, 25));
    EXPECT_TRUE(front.fields[0].txt.Italic);
    EXPECT_EQ(front.fields[0].camp, CardKind::Qr);
    EXPECT_EQ(front.fields[0].text, "Hello {name}") << "a code keeps the free text it was";
    EXPECT_EQ(front.fields[1].rec, QRectF(280, 30, 76, 100));
    EXPECT_EQ(front.orientation, CardLayout::Portrait);

    // A kind chosen in the grid is one change: the data field's shown value becomes the free text.
    document.AddField("name", QRectF(10, 200, 120, 30));
    // Made after the field was added, so only the change of kind is counted, although kind and
    // text both change.
    QSignalSpy changed(&document, &TCardDocument::FieldChanged);
    grid->model()->setData(grid->model()->index(2, TCardFields::ColKind), CardKind::Free);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(front.fields[2].text, "Ada Lovelace");
    // Leaves the code and the photo, the two rows expected when the front comes back.
    document.RemoveField(2);

    // The other side is the document's, shown without reading the store; the front comes back whole.
    document.SetShownSide(TCardDocument::Back);
    EXPECT_EQ(fields->Count(), 0);
    EXPECT_FALSE(photoFrame->isVisible());
    // Each side has its own orientation: the front was just set to portrait, and the back still
    // has landscape.
    EXPECT_EQ(orientation->currentText(), CardLayout::Landscape);
    // Goes to the side that is shown, the back; the count at the end of the test finds it there.
    fields->Afegir("phone");
    fields->ShowSide(CardLayout::Front);
    EXPECT_EQ(GridKinds(*fields), (QStringList{CardKind::Qr, CardKind::Photo}));
    EXPECT_EQ(fields->Item(0)->RCapture->Geometry(), QRectF(5, 5, 90, 25));
    EXPECT_EQ(document.Side(TCardDocument::Back).fields.size(), 1);
}

// The style gadget and its popup do not exist until the first click. A field that is never styled
// costs no gadget, and code that uses gadgetText must expect null.
TEST_F(CardFieldsTest, AFieldsStyleGadgetIsBuiltWhenItsButtonIsFirstPressed)
{
    fields->NewUser("900", false, nullptr);
    AddField(CardKind::Barcode, QRectF(10, 10, 200, 50));
    TCardField *field = fields->Item(0);
    EXPECT_EQ(field->gadgetText, nullptr) << "built with the field";
    EXPECT_EQ(field->MenuButton->Popup(), nullptr);
    field->MenuButton->click();
    ASSERT_NE(field->gadgetText, nullptr);
    // The button's popup is the widget that holds the gadget, so opening the one shows the other.
    EXPECT_EQ(field->MenuButton->Popup(), field->gadgetText->parentWidget());
    EXPECT_TRUE(field->MenuButton->Popup()->IsOpen());
    // Closed again, so that the second field's popup opens with no other on the screen.
    field->MenuButton->Popup()->SetIsOpen(false);
    // Built late, it still knows whether the field is a barcode.
    AddField("name", QRectF(10, 80, 200, 30));
    fields->Item(1)->MenuButton->click();
    ASSERT_NE(fields->Item(1)->gadgetText, nullptr);
    fields->Item(1)->MenuButton->Popup()->SetIsOpen(false);
    // isHidden tells whether the box itself was hidden. isVisible would be false for both fields
    // here, because their popups are closed.
    EXPECT_FALSE(field->gadgetText->findChild<QComboBox *>("CB_symbology")->isHidden());
    EXPECT_TRUE(fields->Item(1)->gadgetText->findChild<QComboBox *>("CB_symbology")->isHidden());
}

TEST_F(CardFieldsTest, QtsModelTesterFindsNothingInTheFieldsGridAsTheDocumentChanges)
{
    // Made first, so it watches the model through all the steps below and collects what it finds.
    const TModelCheck check(fields->Model());
    fields->CardTemplate_Load("template-2");
    fields->NewUser("900", false, nullptr);
    // As the kind editor does: a field on the empty row, then its kind.
    fields->Afegir(QString());
    QAbstractItemModel *model = fields->Model();
    // The field added just before is the last one, one row above the grid's empty row.
    model->setData(model->index(fields->Count() - 1, TCardFields::ColKind), "email");
    fields->Document().AddField("phone", QRectF(1, 1, 50, 20));
    fields->Document().RemoveField(0);
    AddEan13Barcode();
    fields->Document().SetFieldText(fields->Count() - 1, "{name}");
    // Changing the side replaces all rows at once, which the model has to announce as correctly as
    // a single added or removed row.
    fields->ShowSide(CardLayout::Back);
    fields->Afegir("name");
    fields->ShowSide(CardLayout::Front);
    // Clears the front before a template is loaded, so the model also passes through a state with
    // only its empty row.
    fields->Eliminar();
    fields->CardTemplate_Load("template-1");
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join('\n').toStdString();
    // After all the steps the grid still has one empty row below the fields.
    EXPECT_EQ(model->rowCount(), fields->Count() + 1);
}
