/*
 * Exercises TCardDocument, the editing model of a card template, against a real template database
 * in a temporary folder. The tests load or create a template, change it through the document's
 * methods, watch its signals with QSignalSpy and compare the shown side with Stored, which reads
 * the template back through the store and not through the document. Folder, store and document are
 * built anew for each test, so saved templates never carry over. The last test joins the document
 * to TDesignHistory and checks that recorded states can be restored in both directions.
 */
#include "designer/CardDocument.h"
#include "DesignText.h"
#include "WriteProtected.h"
#include "base/Exception.h"
#include "designer/DesignHistory.h"
#include "template_store/Base64.h"
#include "template_store/DDBB.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The 32-bit format keeps the colour exactly, so the tests can compare one pixel with the colour
// they filled in.
QImage Filled(QRgb colour)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Reduces a side to its kinds in field order, so one comparison shows a missing, added or moved
// field.
QStringList Kinds(const TCardSideDesign &side)
{
    QStringList kinds;
    for (const TCardFieldSettings &field : side.fields)
        kinds << field.camp;
    return kinds;
}

// The seed templates in a real template file: template-1 has three data fields on its front.
class CardDocument : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on a store without a
    // file.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The folder is new, so no template file exists yet; after connecting, the store holds the
        // seed templates that the tests load.
        ddbb.connectar(Path());
    }

    QString Path() const { return folder.filePath(QStringLiteral("templates.db")); }

    // The template as the store holds it now.
    TCardDesign Stored(const QString &name)
    {
        // The read reports what it could not read in this list instead of failing. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value; the design is returned
        // in either case.
        QStringList failures;
        const TCardDesign design = ddbb.CardDesignRead(name, failures);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
        return design;
    }

    // The order of these three matters. The document is built on the store and so comes after it,
    // and at the end they go in reverse: the document, the store, then the folder with the file.
    QTemporaryDir folder;
    TdmDDBB ddbb;
    TCardDocument document{ddbb};
};

// Runs a table of single changes. Each case has its own signal to count and its own check, and the
// check runs twice: on the shown side after the change and on the side read back after the save.
TEST_F(CardDocument, EveryChangeIsOneCallWithItsSignalAndMarksTheDocumentModified)
{
    // The style case captures this by reference, so it has to live as long as the table.
    TTextSettings bold;
    bold.Bold = true;
    const struct
    {
        // The signals have different arguments, so the table keeps them as the text that SIGNAL
        // makes, which QSignalSpy accepts as well as a member pointer.
        const char *name;
        std::function<void(TCardDocument &)> change;
        const char *signal;
        std::function<void(const TCardSideDesign &)> check;
    } cases[] = {
        {"add", [](TCardDocument &d) { d.AddField(QStringLiteral("phone")); }, SIGNAL(FieldAdded(int, int)),
         [](const TCardSideDesign &s) { EXPECT_EQ(Kinds(s).last(), QStringLiteral("phone")); }},
        {"remove", [](TCardDocument &d) { d.RemoveField(0); }, SIGNAL(FieldRemoved(int, int)),
         [](const TCardSideDesign &s) { EXPECT_EQ(s.fields.size(), 2); }},
        {"kind", [](TCardDocument &d) { d.SetFieldKind(1, CardKind::Qr); }, SIGNAL(FieldChanged(int, int)),
         [](const TCardSideDesign &s) { EXPECT_EQ(s.fields[1].camp, CardKind::Qr); }},
        {"text", [](TCardDocument &d) { d.SetFieldText(1, QStringLiteral("{name}")); },
         SIGNAL(FieldChanged(int, int)),
         [](const TCardSideDesign &s) { EXPECT_EQ(s.fields[1].text, QStringLiteral("{name}")); }},
        {"field",
         [](TCardDocument &d) {
             // Kind, text and frame are replaced together, and the test still expects a single
             // FieldChanged for all of them.
             d.SetField(0, {CardKind::Free, QStringLiteral("{email}"), QRectF(5, 6, 7, 8), {}});
         },
         SIGNAL(FieldChanged(int, int)),
         [](const TCardSideDesign &s) {
             EXPECT_EQ(s.fields[0].camp, CardKind::Free);
             EXPECT_EQ(s.fields[0].text, QStringLiteral("{email}"));
             EXPECT_EQ(s.fields[0].rec, QRectF(5, 6, 7, 8));
         }},
        {"frame", [](TCardDocument &d) { d.SetFieldRect(2, QRectF(1, 2, 3, 4)); },
         SIGNAL(FieldChanged(int, int)),
         [](const TCardSideDesign &s) { EXPECT_EQ(s.fields[2].rec, QRectF(1, 2, 3, 4)); }},
        {"style", [&](TCardDocument &d) { d.SetFieldStyle(0, bold); }, SIGNAL(FieldChanged(int, int)),
         [](const TCardSideDesign &s) { EXPECT_TRUE(s.fields[0].txt.Bold); }},
        {"background", [](TCardDocument &d) { d.SetBackground(Filled(0xFF00FF00)); },
         SIGNAL(SideChanged(int)),
         [](const TCardSideDesign &s) { EXPECT_EQ(s.background.pixel(0, 0), 0xFF00FF00); }},
        {"orientation", [](TCardDocument &d) { d.SetOrientation(CardLayout::Portrait); },
         SIGNAL(SideChanged(int)),
         [](const TCardSideDesign &s) { EXPECT_EQ(s.orientation, CardLayout::Portrait); }},
    };
    // Read once, before a case has saved anything, and written back at the start of each case.
    // Without that, the field removed by one case would be missing for the next, and rows 0 to 2
    // would no longer be the seed's three fields.
    const TCardDesign seed = Stored(QStringLiteral("template-1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ddbb.CardDesignSave(seed);
        document.Load(QStringLiteral("template-1"));
        ASSERT_FALSE(document.Modified());
        // Both spies are made after the load, so the signals of the load itself are not counted.
        QSignalSpy changed(&document, c.signal);
        QSignalSpy modified(&document, &TCardDocument::ModifiedChanged);
        c.change(document);
        EXPECT_EQ(changed.size(), 1);
        // The first argument of each of these signals is the side. value() answers an empty
        // default if no signal came, so the test fails here instead of reading past the end.
        EXPECT_EQ(changed.value(0).value(0).toInt(), TCardDocument::Front);
        EXPECT_EQ(modified.size(), 1);
        EXPECT_TRUE(document.Modified());
        c.check(document.Shown());

        // Saved, the store holds it and the document is as stored.
        document.Save();
        EXPECT_FALSE(document.Modified());
        const TCardDesign read = Stored(QStringLiteral("template-1"));
        // The case's own check looks at one property; this compares the whole row of kinds, so a
        // save that loses or reorders another field is noticed.
        EXPECT_EQ(Kinds(read.front), Kinds(document.Shown()));
        c.check(read.front);
    }
}

// The grid's new row is a field with no kind until one is chosen: adding or dropping it changes
// nothing, and choosing its kind is the change.
TEST_F(CardDocument, AFieldWithNoKindYetIsNoChangeUntilItHasOne)
{
    document.Load(QStringLiteral("template-1"));
    const qsizetype fields = document.Shown().fields.size();
    QSignalSpy modified(&document, &TCardDocument::ModifiedChanged);
    // AddField answers the row of the new field, which is what RemoveField needs, so this works
    // however many fields the template has.
    document.RemoveField(document.AddField(QString()));
    EXPECT_EQ(document.Shown().fields.size(), fields);
    EXPECT_FALSE(document.Modified());
    // No signal at all may come, not even a pair that goes to modified and back.
    EXPECT_EQ(modified.size(), 0);

    // Adding the row is silent again, so the one ModifiedChanged counted below comes from the
    // kind.
    document.SetFieldKind(document.AddField(QString()), QStringLiteral("phone"));
    EXPECT_TRUE(document.Modified());
    EXPECT_EQ(modified.size(), 1);
}

TEST_F(CardDocument, TheShownSideIsAnIndexAndChangesGoToIt)
{
    document.Load(QStringLiteral("template-1"));
    const QStringList front = Kinds(document.Shown());
    // Made after the load, because a load shows the front and the counts below are only about
    // SetShownSide.
    QSignalSpy reset(&document, &TCardDocument::DesignReset);
    QSignalSpy shown(&document, &TCardDocument::ShownSideChanged);

    document.SetShownSide(TCardDocument::Back);
    EXPECT_EQ(shown.size(), 1);
    // DesignReset stays silent because the design is the same one; only the side on view has
    // changed.
    EXPECT_EQ(reset.size(), 0);
    EXPECT_FALSE(document.Modified()) << "showing a side changes nothing";
    EXPECT_FALSE(document.SideDesigned(TCardDocument::Back));

    QSignalSpy added(&document, &TCardDocument::FieldAdded);
    document.AddField(QStringLiteral("name"));
    EXPECT_EQ(added.value(0).value(0).toInt(), TCardDocument::Back);
    EXPECT_TRUE(document.SideDesigned(TCardDocument::Back));
    // The front's kinds were taken before the switch, so this shows that the added field went to
    // the back alone.
    EXPECT_EQ(Kinds(document.Side(TCardDocument::Front)), front);
    EXPECT_EQ(Kinds(document.Side(TCardDocument::Back)), QStringList{QStringLiteral("name")});

    // A side of its own picture is designed, though it has no field.
    document.RemoveField(0);
    // With its only field gone and no picture set, the side counts as not designed again.
    EXPECT_FALSE(document.SideDesigned(TCardDocument::Back));
    document.SetBackground(Filled(0xFFFF0000));
    EXPECT_TRUE(document.SideDesigned(TCardDocument::Back));

    // Showing the side shown already, or no side, does nothing.
    document.SetShownSide(TCardDocument::Back);
    // A side that does not exist is ignored, unlike a field row that does not exist, which throws.
    // The count below is still the one from the first switch.
    document.SetShownSide(7);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(document.ShownSide(), TCardDocument::Back);
    // A load shows the front.
    document.Load(QStringLiteral("template-1"));
    EXPECT_EQ(document.ShownSide(), TCardDocument::Front);
}

// Adds four fields of the same kind, which the document accepts; duplicates are reported by
// DuplicateRows and not refused by AddField.
TEST_F(CardDocument, NewFieldsLieOnTheCardUnderNoOtherInTheDefaultStyle)
{
    document.Load(QStringLiteral("template-1"));
    for (int i = 0; i < 4; ++i)
        document.AddField(CardKind::Free);
    const QList<TCardFieldSettings> &fields = document.Shown().fields;
    const QRectF card(QPointF(), CardLayout::CardSize(document.Shown().orientation));
    // Rows 0 to 2 are the template's own fields, so the new ones start at 3. The inner loop starts
    // at 0, so each new frame is compared with the seed's frames and with the new ones before it.
    for (int a = 3; a < fields.size(); ++a) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(card.contains(fields[a].rec));
        EXPECT_EQ(fields[a].rec.size(), QSizeF(TCardDocument::NewFieldWidth, TCardDocument::NewFieldHeight));
        EXPECT_FALSE(fields[a].txt.FontFamily.isEmpty());
        // Frames may touch: QRectF::intersects is true only when they share an area.
        for (int b = 0; b < a; ++b)
            EXPECT_FALSE(fields[a].rec.intersects(fields[b].rec)) << "under field " << b;
    }
    // The number of fields is the first row past the end and -1 the last one before the start, so
    // both limits of the row check are tried.
    EXPECT_THROW(document.RemoveField(fields.size()), Exception);
    EXPECT_THROW(document.SetFieldText(-1, QString()), Exception);
}

// The pair holds the first row whose kind occurs again and the row where it does. For name, email,
// email, name that is 0 and 3, not the closer pair 1 and 2. Rows without a kind count as one kind,
// so two of them answer 1 and 3 in the last case.
TEST_F(CardDocument, TheDuplicateCheckAnswersTheFirstTwoRowsOfOneKind)
{
    const struct
    {
        QStringList kinds;
        std::optional<std::pair<int, int>> rows;
    } cases[] = {
        {{}, std::nullopt},
        {{"name", "email", "photo"}, std::nullopt},
        {{"name", "email", "email", "name"}, std::pair{0, 3}},
        {{"photo", "", "email", ""}, std::pair{1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kinds.join(',').toStdString());
        // New starts from an empty card, so the rows of each case count from 0 again.
        document.New(QStringLiteral("mine"));
        for (const QString &kind : c.kinds)
            document.AddField(kind);
        EXPECT_EQ(document.DuplicateRows(), c.rows);
    }
}

TEST_F(CardDocument, NewSaveAsUndoAndTheirNames)
{
    EXPECT_FALSE(document.NameFree(QStringLiteral("template-1")));
    // A name of spaces alone is not free either, though no template has it.
    EXPECT_FALSE(document.NameFree(QStringLiteral("  ")));
    EXPECT_TRUE(document.NameFree(QStringLiteral("mine")));

    // A new template is blank and not stored until it is saved.
    document.New(QStringLiteral("mine"));
    EXPECT_EQ(document.Name(), QStringLiteral("mine"));
    EXPECT_TRUE(document.Shown().fields.isEmpty());
    EXPECT_FALSE(document.SideDesigned(TCardDocument::Front));
    // The store is asked and not the document, because New must leave the file alone until Save.
    EXPECT_FALSE(ddbb.CardsRead().contains(QStringLiteral("mine")));
    document.AddField(QStringLiteral("email"));
    document.Save();
    EXPECT_EQ(Kinds(Stored(QStringLiteral("mine")).front), QStringList{QStringLiteral("email")});

    // Undo reads the stored template again.
    document.RemoveField(0);
    // The back is shown first, so that the check below proves that Undo returns to the front.
    document.SetShownSide(TCardDocument::Back);
    document.Undo();
    EXPECT_FALSE(document.Modified());
    EXPECT_EQ(document.ShownSide(), TCardDocument::Front);
    EXPECT_EQ(Kinds(document.Shown()), QStringList{QStringLiteral("email")});

    // Save as stores a copy under the new name and leaves the original as it was.
    QSignalSpy named(&document, &TCardDocument::NameChanged);
    // This change is not saved before SaveAs, so it must end up in the copy only; the stored
    // original keeps its single field.
    document.AddField(QStringLiteral("phone"));
    document.SaveAs(QStringLiteral("copy"));
    EXPECT_EQ(named.size(), 1);
    EXPECT_EQ(document.Name(), QStringLiteral("copy"));
    EXPECT_EQ(Kinds(Stored(QStringLiteral("copy")).front), (QStringList{"email", "phone"}));
    EXPECT_EQ(Kinds(Stored(QStringLiteral("mine")).front), QStringList{QStringLiteral("email")});

    // A save as that fails keeps the name and the changes.
    {
        // The file is write-protected while this object lives, so the block ends before later code
        // needs to write.
        const TWriteProtected readOnly(Path());
        EXPECT_THROW(document.SaveAs(QStringLiteral("third")), Exception);
    }
    EXPECT_EQ(document.Name(), QStringLiteral("copy"));
    // Still the one signal from the save as that worked.
    EXPECT_EQ(named.size(), 1);
    EXPECT_FALSE(ddbb.CardsRead().contains(QStringLiteral("third")));
}

TEST_F(CardDocument, ASaveEncodesOnlyAChangedPictureAndAFailedOneKeepsTheChanges)
{
    document.Load(QStringLiteral("template-1"));
    const QString seed = document.Shown().storedBackground;
    // With an empty text the comparison after the save would prove nothing.
    ASSERT_FALSE(seed.isEmpty());
    // A change that leaves the picture alone, so the save has something to write but no picture to
    // encode.
    document.SetFieldText(0, QStringLiteral("x"));
    document.Save();
    EXPECT_EQ(Stored(QStringLiteral("template-1")).front.storedBackground, seed) << "written as it was read";

    document.SetBackground(Filled(0xFF0000FF));
    {
        const TWriteProtected readOnly(Path());
        // Caught by hand because the message matters too: it must name the template that was not
        // saved.
        try {
            document.Save();
            ADD_FAILURE() << "a read-only file was saved";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"template-1\" was not saved")))
                << e.Message().toStdString();
        }
    }
    // The document stays modified, so the same Save can simply be called again once the file can
    // be written.
    EXPECT_TRUE(document.Modified());
    EXPECT_EQ(Stored(QStringLiteral("template-1")).front.storedBackground, seed);

    document.Save();
    const QString stored = Stored(QStringLiteral("template-1")).front.storedBackground;
    EXPECT_NE(stored, seed);
    EXPECT_EQ(Base64ToImage(stored).pixel(0, 0), 0xFF0000FF);
    // The document takes over the text it has just stored, as it would after a load, so document
    // and store agree on the picture.
    EXPECT_EQ(document.Shown().storedBackground, stored);
}

TEST_F(CardDocument, DeleteLoadsTheFirstTemplateLeftAndTheDefaultAtTheEnd)
{
    document.Load(QStringLiteral("template-1"));
    TCardLoadReport next;
    // The argument receives the report of the load that follows the delete.
    EXPECT_TRUE(document.Delete(next));
    EXPECT_EQ(document.Name(), QStringLiteral("template-2"));
    EXPECT_EQ(ddbb.CardsRead(), QStringList{QStringLiteral("template-2")});
    {
        // A refused delete still shows the next one; the template stays stored.
        const TWriteProtected readOnly(Path());
        // Template-2 was the only one left, so the next one shown is the default card, even though
        // the refused delete left template-2 in the file.
        EXPECT_FALSE(document.Delete(next));
        EXPECT_EQ(document.Name(), TCardDocument::DefaultCardName);
    }
    document.Load(QStringLiteral("template-2"));
    EXPECT_TRUE(document.Delete(next));
    EXPECT_EQ(document.Name(), TCardDocument::DefaultCardName);
    EXPECT_TRUE(document.Shown().fields.isEmpty());
    // The default card is not stored here, and showing it still counts as no failure.
    EXPECT_TRUE(next.failures.isEmpty()) << next.failures.join(' ').toStdString();
}

TEST_F(CardDocument, ALoadTellsWhatItMovedOntoTheCardAndLeavesTheLastCardAlone)
{
    TCardDesign design{QStringLiteral("off"), {}, {}};
    design.front.orientation = design.back.orientation = CardLayout::Landscape;
    // Frame 900 lies right of the card and the email's -40 above it; the phone's frame is inside
    // and must not be reported.
    design.front.fields = {{QStringLiteral("name"), QString(), QRectF(900, 10, 50, 20), {}}};
    design.back.fields = {{QStringLiteral("email"), QString(), QRectF(10, -40, 50, 20), {}},
                          {QStringLiteral("phone"), QString(), QRectF(10, 10, 50, 20), {}}};
    ddbb.CardDesignSave(design);

    const TCardLoadReport report = document.Load(QStringLiteral("off"));
    EXPECT_TRUE(report.failures.isEmpty());
    // Names are quoted, and only those of the back say which side they are on.
    EXPECT_EQ(report.movedOntoCard, (QStringList{"\"name\"", "\"email\" on the back"}));
    EXPECT_LE(document.Shown().fields[0].rec.right(), CardLayout::CardWidth);
    EXPECT_FALSE(document.Modified()) << "moved for the screen; stored once saved";

    // Reading a template does not make it the one the screen opens with; asking does.
    EXPECT_EQ(TCardDocument::LastCard(), TCardDocument::DefaultCardName);
    document.RememberAsLastCard();
    EXPECT_EQ(TCardDocument::LastCard(), QStringLiteral("off"));

    // What cannot be read shows as a new side would and is told.
    ddbb.desconnectar();
    const TCardLoadReport closed = document.Load(QStringLiteral("off"));
    // One failure for the whole load, although a template has two sides to read.
    EXPECT_EQ(closed.failures.size(), 1);
    EXPECT_TRUE(document.Shown().fields.isEmpty());
}

} // namespace

namespace {

// Runs each command once, undoes it, redoes it and undoes it again, so every command starts from
// the loaded design and row 0 exists for all of them.
TEST_F(CardDocument, EveryCommandIsUndoneAndRedoneThroughTheDesignHistory)
{
    document.Load("template-1");
    TDesignHistory<TCardDocument::TState> history;
    // The loaded state becomes the ground of the history; the first undo has to return to it.
    history.Reset(document.State());
    TTextSettings bold;
    bold.Bold = true;
    const struct
    {
        const char *what;
        std::function<void()> command;
    } commands[] = {
        {"add", [&] { document.AddField("email"); }},
        {"remove", [&] { document.RemoveField(0); }},
        {"kind", [&] { document.SetFieldKind(0, CardKind::Free); }},
        {"text", [&] { document.SetFieldText(0, "Hello {name}"); }},
        {"move", [&] { document.SetFieldRect(0, QRectF(5, 6, 70, 20)); }},
        {"style", [&] { document.SetFieldStyle(0, bold); }},
        {"background", [&] { document.SetBackground(Filled(qRgb(255, 0, 0))); }},
        {"orientation", [&] { document.SetOrientation(CardLayout::Portrait); }},
        {"on the back",
         [&] {
             document.SetShownSide(TCardDocument::Back);
             document.AddField("name");
         }},
    };
    for (const auto &c : commands) {
        const std::string before = DesignText(document.State());
        const bool frontDesigned = document.SideDesigned(TCardDocument::Front);
        c.command();
        // The history is given the state after the command. Undo therefore answers the state
        // recorded before it, and Redo this one.
        history.Record(c.what, document.State());
        const std::string after = DesignText(document.State());
        // A command that changed nothing would let the undo check below pass without proving
        // anything, so the test stops here.
        ASSERT_NE(after, before) << c.what;
        // Made after the command, so it counts the signals of one Restore.
        QSignalSpy reset(&document, &TCardDocument::DesignReset);
        document.Restore(*history.Undo());
        EXPECT_EQ(DesignText(document.State()), before) << c.what;
        EXPECT_EQ(document.SideDesigned(TCardDocument::Front), frontDesigned) << c.what;
        EXPECT_EQ(reset.count(), 1) << c.what;
        // An undone design counts as modified, even when it equals the one that was loaded.
        EXPECT_TRUE(document.Modified()) << c.what;
        document.Restore(*history.Redo());
        EXPECT_EQ(DesignText(document.State()), after) << c.what;
        document.Restore(*history.Undo());
    }
    // A design undone to the one read, saved, is the one stored: the stored format is the same.
    document.Save();
    EXPECT_EQ(Kinds(Stored("template-1").front), Kinds(document.Design().front));
    // The orientation command had set Portrait; Landscape shows that its undo reached the file.
    EXPECT_EQ(Stored("template-1").front.orientation, CardLayout::Landscape);
}

} // namespace
