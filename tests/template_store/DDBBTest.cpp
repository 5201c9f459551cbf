/*
 * Tests TdmDDBB, the store that keeps card templates in an SQLite file, against real files in a
 * temporary folder. A typical test connects, calls the store and disconnects; then it opens the
 * closed file again through TemplateFile to run raw SQL or take a dump, so that what is on disk is
 * checked apart from what the store reports. Connecting is itself part of the behaviour under
 * test: it creates the schema, puts back missing seed rows, and refuses damaged, locked or
 * unusable files. The expected seed data, field comparisons and sample designs live in helpers
 * that the tests share. Later groups cover transactions, read-only files, and files written by
 * earlier or later versions of the schema.
 */
#include "template_store/DDBB.h"
#include "TemplateFile.h"
#include "WriteProtected.h"
#include "base/Exception.h"
#include "base/Platform.h"
#include "template_store/Base64.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The sides are plain text keys in the database, and the raw SQL below spells them out as 'front'
// and 'back', so the constants and the queries have to change together.
const QString Front = QStringLiteral("front");
const QString Back = QStringLiteral("back");

// The image holds undefined pixels until it is filled. The ARGB32 format keeps the alpha byte of
// the colour, so pixel() gives back the same number that was passed in.
QImage Filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// ShrinkToFit and Symbology are left at the defaults of TTextSettings; a test that needs them sets
// them on the result.
TTextSettings Settings(const QString &family, qreal size, QRgb colour, bool bold, bool italic, bool underline,
                       TTextAlign horz, TTextAlign vert)
{
    TTextSettings settings;
    settings.FontFamily = family;
    settings.FontSize = size;
    settings.FontColor = colour;
    settings.Bold = bold;
    settings.Italic = italic;
    settings.Underline = underline;
    settings.HorzAlign = horz;
    settings.VertAlign = vert;
    return settings;
}

// The checks are non-fatal, so one run lists each differing property of a field, and the trace
// names the field they belong to.
void ExpectSameField(const TCardFieldSettings &actual, const TCardFieldSettings &expected)
{
    SCOPED_TRACE(expected.camp.toStdString());
    EXPECT_EQ(actual.camp, expected.camp);
    // Qt compares a null and an empty QString as equal, so a field built with QString() matches
    // one that comes back with an empty text.
    EXPECT_EQ(actual.text, expected.text);
    // Coordinates are compared within a few units in the last place of a double, which is strict
    // enough to notice a value that went through a float or a shortened decimal text.
    EXPECT_DOUBLE_EQ(actual.rec.x(), expected.rec.x());
    EXPECT_DOUBLE_EQ(actual.rec.y(), expected.rec.y());
    EXPECT_DOUBLE_EQ(actual.rec.width(), expected.rec.width());
    EXPECT_DOUBLE_EQ(actual.rec.height(), expected.rec.height());
    EXPECT_EQ(actual.txt.FontFamily, expected.txt.FontFamily);
    EXPECT_DOUBLE_EQ(actual.txt.FontSize, expected.txt.FontSize);
    EXPECT_EQ(actual.txt.FontColor, expected.txt.FontColor);
    EXPECT_EQ(actual.txt.Bold, expected.txt.Bold);
    EXPECT_EQ(actual.txt.Italic, expected.txt.Italic);
    EXPECT_EQ(actual.txt.Underline, expected.txt.Underline);
    EXPECT_EQ(actual.txt.HorzAlign, expected.txt.HorzAlign);
    EXPECT_EQ(actual.txt.VertAlign, expected.txt.VertAlign);
    // These two are kept as rows of card_field_option rather than as columns of card_field, so a
    // field whose options were lost differs here and nowhere else.
    EXPECT_EQ(actual.txt.ShrinkToFit, expected.txt.ShrinkToFit);
    EXPECT_EQ(actual.txt.Symbology, expected.txt.Symbology);
}

// Fields come back in the database's order, which nobody asked for: compare by kind.
void ExpectSameFields(QList<TCardFieldSettings> actual, QList<TCardFieldSettings> expected)
{
    const auto byCamp = [](const TCardFieldSettings &a, const TCardFieldSettings &b) {
        return a.camp < b.camp;
    };
    // Both lists are parameters taken by value, so sorting them leaves the caller's order alone.
    // Tests that care about the order compare Camps() instead.
    std::sort(actual.begin(), actual.end(), byCamp);
    std::sort(expected.begin(), expected.end(), byCamp);
    // A fatal check, because the loop indexes both lists with the same i. It leaves this helper
    // but not the calling test, which carries on with its next line.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        ExpectSameField(actual[i], expected[i]);
}

// The picture that stands for "none stored": 86 by 54 pixels, each opaque white. A transparent
// white pixel, 0x00FFFFFF, would not pass.
bool IsDefaultBackground(const QImage &image)
{
    if (image.size() != QSize(86, 54))
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFF)
                return false;
    return true;
}

// Runs the operation and hands back the text of the Exception it raised, or an empty string if it
// raised none. An operation that wrongly succeeds therefore fails the contains() checks made on
// the result. Exceptions of other types pass through to GoogleTest.
QString MessageOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Exception &error) {
        return error.Message();
    }
    return {};
}

// GoogleTest builds a new fixture object for each test, so a test starts with an empty folder and
// a store that is not connected, and nothing carries over between tests.
class TemplateDatabase : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString Path(const QString &name = QStringLiteral("templates.db")) const { return folder.filePath(name); }

    // Connects, runs the work, disconnects: the raw checks need the file unlocked.
    void Connected(const std::function<void()> &work)
    {
        // An ASSERT that fails inside the work returns from the lambda only, so the disconnect
        // below still happens. Objects local to the lambda, such as a Transaction, are destroyed
        // before it. An exception leaving the work would skip the disconnect.
        ddbb.connectar(Path());
        work();
        ddbb.desconnectar();
    }

    // Reads the first column of the first row as a number. A result without rows also gives 0,
    // since value(0) falls back to a default. The 64-bit type matters for colours: 4281088970 does
    // not fit in an int.
    qlonglong Count(const QString &sql)
    {
        return TemplateFile::Rows(Path(), sql).value(0).value(0).toLongLong();
    }

    QTemporaryDir folder;
    // Declared after the folder and so destroyed before it: the store object is gone by the time
    // the temporary folder is removed.
    TdmDDBB ddbb;
};

// The seed fields, all on the front side in Arial, neither italic nor underlined.
TCardFieldSettings SeedField(const char *camp, const QString &text, const QRectF &rec, qreal size,
                             QRgb colour, bool bold, TTextAlign horz, TTextAlign vert)
{
    return {QLatin1String(camp), text, rec,
            Settings(QStringLiteral("Arial"), size, colour, bold, false, false, horz, vert)};
}

// What a fresh file has to contain, as pairs of template name and field. Tests pick entries by
// position, 0 for email, 1 for name and 2 for user_group of template-1, so new entries belong at
// the end. The six colours have the alpha byte FF, which makes them larger than 2147483647 when
// stored unsigned; 0xFF000000 is 4278190080.
const QList<QPair<QString, TCardFieldSettings>> SeedFields = {
    {QStringLiteral("template-1"),
     SeedField("email", {}, {68.8000183105469, 129.599990844727, 290.800048828125, 36.4000091552734}, 20,
               0xFF000000, false, TTextAlign::Leading, TTextAlign::Center)},
    {QStringLiteral("template-1"),
     SeedField("name", {}, {69.6000671386719, 85.6000061035156, 291.60009765625, 36.4000244140625}, 25,
               0xFF221DE7, false, TTextAlign::Leading, TTextAlign::Leading)},
    {QStringLiteral("template-1"),
     SeedField("user_group", {}, {67.1999816894531, 178.400009155273, 293.200012207031, 36.3999938964844}, 20,
               0xFF7F7E7E, false, TTextAlign::Leading, TTextAlign::Center)},
    {QStringLiteral("template-2"),
     SeedField("<free>", QStringLiteral("{name}\r\n{phone}\r\n{user_group}"),
               {16.8000793457031, 74.4000091552734, 258.800048828125, 177.199981689453}, 25, 0xFF0734BD, true,
               TTextAlign::Leading, TTextAlign::Leading)},
    {QStringLiteral("template-2"),
     SeedField("photo", {}, {303.333374023438, 21.5333404541016, 115.999984741211, 152.631561279297}, 12,
               0xFF000000, false, TTextAlign::Center, TTextAlign::Center)},
    {QStringLiteral("template-2"),
     SeedField("user_id", {}, {284.000030517578, 198.400024414062, 143.599975585938, 53.2000122070313}, 40,
               0xFF2C3BCA, false, TTextAlign::Trailing, TTextAlign::Center)},
};

// Keeps the order of the table above, and gives an empty list for a name that is not a seed
// template.
QList<TCardFieldSettings> SeedFieldsOf(const QString &card)
{
    QList<TCardFieldSettings> fields;
    for (const auto &[owner, field] : SeedFields)
        if (owner == card)
            fields << field;
    return fields;
}

// Needs an open connection. Both seed templates share these properties apart from their fields: a
// picture with an alpha channel on the front, nothing drawn on the back.
void ExpectSeedTemplate(TdmDDBB &ddbb, const QString &name)
{
    SCOPED_TRACE(name.toStdString());
    const TCardSide front = ddbb.CardSideRead(name, Front);
    EXPECT_EQ(front.background.size(), QSize(1048, 671));
    EXPECT_TRUE(front.background.hasAlphaChannel());
    EXPECT_EQ(front.orientation, QStringLiteral("Landscape"));
    const TCardSide back = ddbb.CardSideRead(name, Back);
    // The back has a null background in the database, so the white default is what the read
    // supplies, not a stored picture.
    EXPECT_TRUE(IsDefaultBackground(back.background));
    EXPECT_EQ(back.orientation, QStringLiteral("Landscape"));
    ExpectSameFields(ddbb.CardFieldsRead(name, Front), SeedFieldsOf(name));
    EXPECT_TRUE(ddbb.CardFieldsRead(name, Back).isEmpty());
}

} // namespace

TEST_F(TemplateDatabase, NewFileGetsSchemaAndSeedTemplates)
{
    // Makes sure that the connect below is what creates the file.
    ASSERT_FALSE(QFile::exists(Path()));
    ddbb.connectar(Path());
    EXPECT_TRUE(ddbb.Connected());
    EXPECT_TRUE(QFile::exists(Path()));

    QStringList names = ddbb.CardsRead();
    // CardsRead makes no promise about order here, so the names are sorted before they are
    // compared.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("template-1"), QStringLiteral("template-2")}));
    ExpectSeedTemplate(ddbb, QStringLiteral("template-1"));
    ExpectSeedTemplate(ddbb, QStringLiteral("template-2"));
    ddbb.desconnectar();
    EXPECT_FALSE(ddbb.Connected());

    // On disk: the colours as unsigned numbers, the back sides without picture,
    // the front picture a transparent-cornered RGBA PNG.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_field where font_color > 2147483647")), 6);
    // One back side for each of the two seed templates. Null is what tells "no picture" apart from
    // a stored white one.
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from card_side where side = 'back' and background is null")),
        2);
    // The query has no order, so either template's front may come first; the checks below hold for
    // both.
    const QImage seed = Base64ToImage(
        TemplateFile::Rows(Path(), QStringLiteral("select background from card_side where side = 'front'"))
            .value(0)
            .value(0)
            .toString());
    EXPECT_EQ(qAlpha(seed.pixel(0, 0)), 0);
    // The middle of the 1048 by 671 picture: 1048 / 2 is 524 and 671 / 2 rounds down to 335. With
    // the corner check above it shows that the alpha varies within the picture.
    EXPECT_EQ(qAlpha(seed.pixel(524, 335)), 255);
}

// Connecting runs the schema and seed steps again, so they have to leave a complete file as it is.
// The dump compares the contents, not only the number of rows.
TEST_F(TemplateDatabase, ReconnectingAddsAndChangesNothing)
{
    // Empty work is enough to get a seeded file, because connecting does the creating.
    Connected([] {});
    const QString before = TemplateFile::Dump(Path());
    Connected([&] { ddbb.connectar(Path()); }); // an open connection is replaced, too
    EXPECT_EQ(TemplateFile::Dump(Path()), before);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_field")), 6);
}

TEST_F(TemplateDatabase, ReconnectKeepsSavedSeedValuesAndRestoresRemovedSeedRows)
{
    // Differs from the seed's name field in its rectangle and text settings, so a reconnect that
    // wrote the seed over it would show in several properties.
    const TCardFieldSettings name{QStringLiteral("name"), QString(), QRectF(1.5, 2.5, 100.25, 30.75),
                                  Settings(QStringLiteral("DejaVu Sans"), 11, 0xFF102030, true, true, true,
                                           TTextAlign::Trailing, TTextAlign::Trailing)};
    Connected([&] {
        // Saving template-1 with only its name field removes its email and user_group rows.
        ASSERT_TRUE(ddbb.CardSideUpdate(QStringLiteral("template-1"), Front, Filled(20, 10, 0xFFFF0000),
                                        QStringLiteral("Portait")));
        // The insert has to follow the side update, which deletes the fields of that side. In the
        // other order the new field would be lost too.
        ASSERT_TRUE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), Front, name.camp, name.text, name.rec,
                                          name.txt));
        ASSERT_TRUE(ddbb.CardDelete(QStringLiteral("template-2")));
    });

    // This second connect is the step under test: it adds seed rows that are missing and leaves
    // those that exist. The saved picture and orientation stay, template-2 comes back whole.
    Connected([&] {
        const TCardSide front = ddbb.CardSideRead(QStringLiteral("template-1"), Front);
        EXPECT_EQ(front.background.size(), QSize(20, 10));
        EXPECT_EQ(front.orientation, QStringLiteral("Portait"));
        // Entries 0 and 2, email and user_group, are the restored seed rows; name keeps its saved
        // values because its row was there.
        ExpectSameFields(ddbb.CardFieldsRead(QStringLiteral("template-1"), Front),
                         {SeedFields[0].second, name, SeedFields[2].second});
        ExpectSeedTemplate(ddbb, QStringLiteral("template-2"));
    });
}

TEST_F(TemplateDatabase, DeleteCascadesToSidesAndFieldsOfThatTemplateOnly)
{
    const QString mine = QStringLiteral("mine");
    Connected([&] {
        ASSERT_TRUE(ddbb.CardInsert(mine));
        // A field on both sides, so that the cascade is seen to pass through both card_side rows
        // down to card_field.
        for (const QString &side : {Front, Back})
            ASSERT_TRUE(ddbb.CardFieldsInsert(mine, side, QStringLiteral("name"), QString(),
                                              QRectF(0, 0, 10, 10), TTextSettings()));
        ASSERT_TRUE(ddbb.CardDelete(mine));
        EXPECT_FALSE(ddbb.CardsRead().contains(mine));
        EXPECT_TRUE(ddbb.CardFieldsRead(mine, Front).isEmpty());
    });
    // Counted in the closed file by card name, which finds leftover rows even when no template
    // refers to them any more.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_side where card_name = 'mine'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_field where card_name = 'mine'")), 0);
    // Two seed templates with two sides make 4, and their fields make 6, so the delete took
    // nothing from the others.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_side")), 4);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_field")), 6);
}

TEST_F(TemplateDatabase, NewTemplateHasTwoEmptyLandscapeSides)
{
    // CardInsert creates the two side rows along with the card. Without them a field insert is
    // refused, as FieldOfASideThatDoesNotExistIsRefused shows.
    Connected([&] {
        ASSERT_TRUE(ddbb.CardInsert(QStringLiteral("blank")));
        for (const QString &side : {Front, Back}) {
            const TCardSide stored = ddbb.CardSideRead(QStringLiteral("blank"), side);
            EXPECT_TRUE(IsDefaultBackground(stored.background));
            // The returned image is white in either case; the empty stored text is what shows that
            // no picture was written to the file.
            EXPECT_TRUE(stored.storedBackground.isEmpty());
            EXPECT_EQ(stored.orientation, QStringLiteral("Landscape"));
        }
        EXPECT_TRUE(ddbb.CardFieldsRead(QStringLiteral("blank"), Front).isEmpty());
    });
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_side where card_name = 'blank'")), 2);
}

// A stored picture is kept as text and copied as text. Decoding and encoding it again gives the
// same image but different bytes, so a save that did so would alter a template nobody edited.
TEST_F(TemplateDatabase, StoredBackgroundTextIsReadAndWrittenAsItIs)
{
    Connected([&] {
        const TCardSide seed = ddbb.CardSideRead(QStringLiteral("template-1"), Front);
        // The seed keeps its file's own PNG, which an encode here would change.
        ASSERT_NE(ImageToBase64(seed.background), seed.storedBackground);
        // The image handed out is the decoded form of that same text, so the two members of the
        // side agree.
        EXPECT_EQ(Base64ToImage(seed.storedBackground), seed.background);

        // The copy gets a field first, so that the check at the end has something the update must
        // remove.
        ASSERT_TRUE(ddbb.CardInsert(QStringLiteral("copy")));
        ASSERT_TRUE(ddbb.CardFieldsInsert(QStringLiteral("copy"), Front, QStringLiteral("name"), QString(),
                                          QRectF(1, 1, 9, 9), TTextSettings()));
        ASSERT_TRUE(ddbb.CardSideUpdateStored(QStringLiteral("copy"), Front, seed.storedBackground,
                                              QStringLiteral("Portait")));
        const TCardSide copy = ddbb.CardSideRead(QStringLiteral("copy"), Front);
        EXPECT_EQ(copy.storedBackground, seed.storedBackground);
        EXPECT_EQ(copy.orientation, QStringLiteral("Portait"));
        // Like the encoding update, it clears the side's fields for the save to write them again.
        EXPECT_TRUE(ddbb.CardFieldsRead(QStringLiteral("copy"), Front).isEmpty());
    });
}

// A side without a row is not an error when read; it looks like a new, empty side. An unreadable
// picture is treated differently and raises, see BadStoredPictureFailsTheSideReadOnly.
TEST_F(TemplateDatabase, MissingSideReadsAsWhiteLandscape)
{
    // The two ways a side can be missing: a card that does not exist, and an unknown side of a
    // card that does.
    Connected([&] {
        for (const auto &[card, side] : {std::pair{QStringLiteral("no-such-card"), Front},
                                         std::pair{QStringLiteral("template-1"), QStringLiteral("middle")}}) {
            SCOPED_TRACE(card.toStdString() + "/" + side.toStdString());
            const TCardSide stored = ddbb.CardSideRead(card, side);
            EXPECT_TRUE(IsDefaultBackground(stored.background));
            EXPECT_EQ(stored.orientation, QStringLiteral("Landscape"));
        }
    });
    // A static call, made after the disconnect, so it depends on no open file.
    EXPECT_TRUE(IsDefaultBackground(TdmDDBB::DefaultBackground()));
}

TEST_F(TemplateDatabase, AwkwardNamesTextsAndStylesRoundTrip)
{
    // Values that break if they are pasted into SQL or converted on the way: both kinds of quotes,
    // semicolons, a statement inside a name, mixed line endings, text beyond ASCII, negative
    // coordinates, partly and fully transparent colours, an empty font name and a size of 0.
    const struct
    {
        QString card;
        TCardFieldSettings field;
    } cases[] = {
        {QStringLiteral("it's \"quoted\"; really"),
         {QStringLiteral("<free>"), QStringLiteral("a 'b' \"c\"; d"), QRectF(0.1, 0.2, 0.3, 0.4),
          Settings(QStringLiteral("Liberation Sans"), 9.5, 0xFF2C3BCA, true, false, true, TTextAlign::Center,
                   TTextAlign::Trailing)}},
        {QStringLiteral("x'); drop table card; --"),
         {QStringLiteral("custom \"field\"; 'one'"), QString(), QRectF(-5, 400, 273, 435),
          Settings(QStringLiteral("DejaVu Serif"), 72, 0x80FF8000, false, true, false, TTextAlign::Trailing,
                   TTextAlign::Leading)}},
        {QStringLiteral("line\nbreaks"),
         {QStringLiteral("<free>"), QStringLiteral("{name}\r\n\r\n{phone}\n{email}\r"),
          QRectF(303.333374023438, 21.5333404541016, 115.999984741211, 152.631561279297),
          Settings(QStringLiteral("Arial"), 25, 0xFFFFFFFF, false, false, false, TTextAlign::Leading,
                   TTextAlign::Center)}},
        {QStringLiteral("Credencial d'accés €"),
         {QStringLiteral("user_group"), QStringLiteral("Ünïcödé ✓"), QRectF(1, 2, 3, 4),
          Settings(QString(), 0, 0x00000000, true, true, true, TTextAlign::Leading, TTextAlign::Leading)}},
    };
    // Written in one connection and read in the next, so the values have to come from the file.
    Connected([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.card.toStdString());
            ASSERT_TRUE(ddbb.CardInsert(c.card));
            ASSERT_TRUE(
                ddbb.CardSideUpdate(c.card, Front, Filled(3, 2, 0xFF00FF00), QStringLiteral("Portait")));
            ASSERT_TRUE(
                ddbb.CardFieldsInsert(c.card, Front, c.field.camp, c.field.text, c.field.rec, c.field.txt));
        }
    });
    // Two seed cards plus the four cases. The count also shows that the name containing a drop
    // statement was stored as text, since the table is still there.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card")), 6);
    // 0xFF2C3BCA is 4278190080 + 2898890 = 4281088970: the colour is stored as an unsigned number.
    // Kept as a signed 32-bit value it would read -13878326 here.
    EXPECT_EQ(Count(QStringLiteral("select font_color from card_field where card_name like 'it''s%'")),
              4281088970);

    Connected([&] {
        const QStringList names = ddbb.CardsRead();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.card.toStdString());
            EXPECT_TRUE(names.contains(c.card));
            ExpectSameFields(ddbb.CardFieldsRead(c.card, Front), {c.field});
            const TCardSide side = ddbb.CardSideRead(c.card, Front);
            EXPECT_EQ(side.orientation, QStringLiteral("Portait"));
            // The last pixel of the 3 by 2 picture, so a picture cut short or with its sides
            // swapped would not pass.
            EXPECT_EQ(side.background.pixel(2, 1), 0xFF00FF00);
        }
    });
}

TEST_F(TemplateDatabase, OnlyStoredOnesSwitchStylesOnAndUnknownAlignmentsCentre)
{
    // Creates the rows that the raw updates below change; those need the store disconnected.
    Connected([] {});
    // Rows a hand-edited file could hold: only the value 1 turns a style on.
    TemplateFile::Exec(Path(),
                       QStringLiteral("update card_field set bold = 2, italic = 1.0, underlined = -1, "
                                      "align = 7, justify = -3 where camp = 'name'"));
    TemplateFile::Exec(Path(),
                       QStringLiteral("update card_field set bold = 1, italic = 0.5, underlined = '1', "
                                      "font_color = -16777216 where camp = 'email'"));
    // Keyed by camp because the check needs two particular fields whatever order they are read in.
    QMap<QString, TTextSettings> styles;
    Connected([&] {
        for (const TCardFieldSettings &field : ddbb.CardFieldsRead(QStringLiteral("template-1"), Front))
            styles[field.camp] = field.txt;
    });
    // Checked first because operator[] on this map would insert default settings for an absent
    // key, and the checks below would then test those defaults.
    ASSERT_TRUE(styles.contains(QStringLiteral("name")) && styles.contains(QStringLiteral("email")));
    const TTextSettings name = styles[QStringLiteral("name")];
    // For the name field bold is 2 and underlined is -1, which both leave the style off, while
    // italic 1.0 equals 1 and turns it on. A plain non-zero test would get two of the three wrong.
    EXPECT_FALSE(name.Bold);
    EXPECT_TRUE(name.Italic);
    EXPECT_FALSE(name.Underline);
    // Neither 7 nor -3 is a known alignment; both fall back to Center instead of making the read
    // fail.
    EXPECT_EQ(name.HorzAlign, TTextAlign::Center);
    EXPECT_EQ(name.VertAlign, TTextAlign::Center);
    const TTextSettings email = styles[QStringLiteral("email")];
    EXPECT_TRUE(email.Bold);
    // 0.5 does not count as 1, and it must not be rounded up to it.
    EXPECT_FALSE(email.Italic);
    EXPECT_TRUE(email.Underline);
    // -16777216 + 4294967296 is 4278190080, which is 0xFF000000: the lower 32 bits are what count.
    EXPECT_EQ(email.FontColor, 0xFF000000u) << "a signed pattern is the same colour";
}

// The foreign key from a field to its side does the refusing, and the caller sees it as a false
// result, not as an exception.
TEST_F(TemplateDatabase, FieldOfASideThatDoesNotExistIsRefused)
{
    Connected([&] {
        EXPECT_FALSE(ddbb.CardFieldsInsert(QStringLiteral("never-created"), Front, QStringLiteral("name"),
                                           QString(), QRectF(0, 0, 1, 1), TTextSettings()));
        // Here the card exists and its side does not, so the key has to cover both columns.
        EXPECT_FALSE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), QStringLiteral("middle"),
                                           QStringLiteral("name"), QString(), QRectF(0, 0, 1, 1),
                                           TTextSettings()));
    });
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_field")), 6);
}

TEST_F(TemplateDatabase, SideUpdateClearsItsFieldsAndIgnoresAMissingSide)
{
    Connected([&] {
        // The fields go because a save writes the side first and its fields afterwards; a field
        // removed in the designer would otherwise stay in the file.
        ASSERT_TRUE(ddbb.CardSideUpdate(QStringLiteral("template-2"), Front, Filled(5, 5, 0xFF000000),
                                        QStringLiteral("Landscape")));
        EXPECT_TRUE(ddbb.CardFieldsRead(QStringLiteral("template-2"), Front).isEmpty());
        // An update that matches no row is not an error in SQL, so the answer is true. The count
        // of 4 sides below shows that no row was created for it.
        EXPECT_TRUE(ddbb.CardSideUpdate(QStringLiteral("no-such-card"), Front, Filled(5, 5, 0xFF000000),
                                        QStringLiteral("Landscape")));
        // A null image is refused before the side's fields are touched: template-1 still has its 3
        // fields at the end.
        EXPECT_FALSE(
            ddbb.CardSideUpdate(QStringLiteral("template-1"), Front, QImage(), QStringLiteral("Landscape")))
            << "no picture to store";
    });
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_side")), 4);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_field where card_name = 'template-1'")), 3);
}

TEST_F(TemplateDatabase, SecondConnectionIsRefusedWhileTheFirstHoldsTheFile)
{
    // The second round is the harder one: the file is already complete, so connecting has nothing
    // to write, and the lock has to be taken all the same.
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "file created by the first connection" : "existing file, nothing written");
        const QString path = Path(fresh ? QStringLiteral("fresh.db") : QStringLiteral("templates.db"));
        // The existing file has to be made by a connection that has closed again, or the first
        // connection below would be creating it.
        if (!fresh)
            Connected([] {});
        TdmDDBB other;
        ddbb.connectar(path);
        // The refusal comes on connecting, before any read or write is tried, and it leaves the
        // second store disconnected.
        const QString message = MessageOf([&] { other.connectar(path); });
        EXPECT_TRUE(message.contains(QStringLiteral("in use by another program"))) << message.toStdString();
        EXPECT_FALSE(other.Connected());
        EXPECT_EQ(ddbb.CardsRead().size(), 2) << "the holder goes on working";

        ddbb.desconnectar();
        // The same object that was refused connects now, so a failed attempt leaves it usable and
        // the first store's disconnect releases the lock.
        other.connectar(path);
        EXPECT_EQ(other.CardsRead().size(), 2);
    }
}

// A save consists of several writes, and it has to take effect as a whole or not at all. The first
// half leaves without a commit, the second commits.
TEST_F(TemplateDatabase, UncommittedSaveLeavesTheTemplateAsItWas)
{
    Connected([] {});
    const QString before = TemplateFile::Dump(Path());
    const TCardFieldSettings moved{QStringLiteral("name"), QString(), QRectF(9, 9, 9, 9), TTextSettings()};

    Connected([&] {
        // Lives inside the lambda, so it is destroyed while the connection is still open, and
        // being destroyed without a commit undoes its writes.
        TdmDDBB::Transaction save(ddbb);
        ASSERT_TRUE(ddbb.CardSideUpdate(QStringLiteral("template-1"), Front, Filled(4, 4, 0xFFFF0000),
                                        QStringLiteral("Portait")));
        ASSERT_TRUE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), Front, moved.camp, moved.text,
                                          moved.rec, moved.txt));
        // A field the database refuses: the designer gives up without committing.
        ASSERT_FALSE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), QStringLiteral("middle"), moved.camp,
                                           moved.text, moved.rec, moved.txt));
    });
    // The two writes that succeeded are gone as well, the cleared fields included.
    EXPECT_EQ(TemplateFile::Dump(Path()), before);

    Connected([&] {
        TdmDDBB::Transaction save(ddbb);
        ASSERT_TRUE(ddbb.CardSideUpdate(QStringLiteral("template-1"), Front, Filled(4, 4, 0xFFFF0000),
                                        QStringLiteral("Portait")));
        ASSERT_TRUE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), Front, moved.camp, moved.text,
                                          moved.rec, moved.txt));
        save.Commit();
        // A transaction can be committed once; a second call raises instead of quietly doing
        // nothing.
        EXPECT_THROW(save.Commit(), Exception);
        // Within this connection the side has the saved field alone. The seed rows come back on
        // the next connect, not on a commit.
        ExpectSameFields(ddbb.CardFieldsRead(QStringLiteral("template-1"), Front), {moved});
    });
    // Committed for good; the next connect brings back the seed fields the save removed.
    Connected([&] {
        ExpectSameFields(ddbb.CardFieldsRead(QStringLiteral("template-1"), Front),
                         {SeedFields[0].second, moved, SeedFields[2].second});
        EXPECT_EQ(ddbb.CardSideRead(QStringLiteral("template-1"), Front).orientation,
                  QStringLiteral("Portait"));
    });
}

TEST_F(TemplateDatabase, TransactionFailsWithoutItsConnection)
{
    // With no open file the constructor itself raises, so no write can run in the belief that it
    // is covered by a transaction.
    EXPECT_THROW(TdmDDBB::Transaction save(ddbb), Exception);

    ddbb.connectar(Path());
    {
        // The inner block ends this transaction before the next one begins; while it is open, a
        // second one on the same store is refused.
        TdmDDBB::Transaction save(ddbb);
        EXPECT_THROW(TdmDDBB::Transaction nested(ddbb), Exception);
    }
    TdmDDBB::Transaction save(ddbb);
    ASSERT_TRUE(ddbb.CardDelete(QStringLiteral("template-1")));
    // Closing the connection with the transaction still open drops the delete, so the commit that
    // follows has nothing left to save and must say so.
    ddbb.desconnectar();
    const QString message = MessageOf([&] { save.Commit(); });
    EXPECT_TRUE(message.contains(QStringLiteral("cannot be saved"))) << message.toStdString();
    // Read with raw SQL while the store is disconnected. A connect here would restore the deleted
    // seed template and hide a delete that had been saved.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card where card_name = 'template-1'")), 1);
}

TEST_F(TemplateDatabase, FilesThatCannotServeFailReadablyAndStayIntact)
{
    QFile notADatabase(Path(QStringLiteral("notes.db")));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
    // The 48-byte line repeated 200 times makes 9600 bytes. The one-byte and PNG files of
    // DamagedFilesAreRefusedAndNeverWritten are refused with another reason.
    notADatabase.write(QByteArray("These are the operator's notes, not a database.\n").repeated(200));
    notADatabase.close();

    // Used as a folder in the path file.txt/templates.db. That path can be opened by no account,
    // root included, so the case does not depend on permissions.
    QFile regularFile(Path(QStringLiteral("file.txt")));
    ASSERT_TRUE(regularFile.open(QIODevice::WriteOnly));
    regularFile.write("a file, not a folder");
    regularFile.close();

    // An SQLite file of the wrong shape: card_side lacks its orientation column.
    const QString otherShape = Path(QStringLiteral("other.db"));
    TemplateFile::Exec(otherShape,
                       QStringLiteral("create table card_side (card_name text, side text, background text)"));

    // The path to open, the file that must keep its bytes, and a part of the expected message. The
    // first two differ where the path itself cannot exist, and there the ordinary file in its way
    // is watched.
    const struct
    {
        QString path;
        QString intact;
        const char *reason;
    } cases[] = {
        {notADatabase.fileName(), notADatabase.fileName(), "not a database"},
        {Path(QStringLiteral("file.txt/templates.db")), regularFile.fileName(), "cannot be opened"},
        {otherShape, otherShape, "orientation"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray hash = TemplateFile::Sha256(c.intact);
        const QString message = MessageOf([&] { ddbb.connectar(c.path); });
        // The user has to be able to act on the message, so it must name the path, the reason and
        // the setting that holds the path.
        EXPECT_TRUE(message.contains(c.path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("database path in the settings")))
            << message.toStdString();
        EXPECT_FALSE(ddbb.Connected());
        // The hash covers the whole file, so tables or seed rows added before the refusal would
        // show.
        EXPECT_EQ(TemplateFile::Sha256(c.intact), hash);
    }
    // An empty path raises as well; SQLite itself would accept an empty name and open a temporary
    // database.
    EXPECT_FALSE(MessageOf([&] { ddbb.connectar(QString()); }).isEmpty());
    EXPECT_FALSE(ddbb.Connected());
}

TEST_F(TemplateDatabase, BadStoredPictureFailsTheSideReadOnly)
{
    Connected([] {});
    // One text fails while it is decoded; the other decodes but does not load as a picture. The
    // two reasons must stay distinguishable in the message.
    const struct
    {
        const char *background;
        const char *reason;
    } cases[] = {{"not base64 at all!", "base64"}, {"QUJD", "picture"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.background);
        TemplateFile::Exec(Path(), QStringLiteral("update card_side set background = '%1' "
                                                  "where card_name = 'template-2' and side = 'front'")
                                       .arg(QLatin1String(c.background)));
        // Taken after the raw update, so that the comparison at the end covers just the connect,
        // the failed read and the disconnect.
        const QByteArray hash = TemplateFile::Sha256(Path());
        Connected([&] {
            const QString message =
                MessageOf([&] { ddbb.CardSideRead(QStringLiteral("template-2"), Front); });
            EXPECT_TRUE(message.contains(QStringLiteral("\"template-2\""))) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
            // The fields are read separately from the picture, so all three remain available when
            // the picture does not.
            EXPECT_EQ(ddbb.CardFieldsRead(QStringLiteral("template-2"), Front).size(), 3);
        });
        EXPECT_EQ(TemplateFile::Sha256(Path()), hash);
    }
}

// Reads and writes report a missing connection differently. A read raises, since an empty list
// could be taken for an empty file; a write answers false like any other refused write.
TEST_F(TemplateDatabase, DisconnectedReadsRaiseAndWritesAnswerFalse)
{
    const std::function<void()> reads[] = {
        [&] { ddbb.CardsRead(); },
        [&] { ddbb.CardSideRead(QStringLiteral("template-1"), Front); },
        [&] { ddbb.CardFieldsRead(QStringLiteral("template-1"), Front); },
    };
    for (const auto &read : reads)
        EXPECT_TRUE(MessageOf(read).contains(QStringLiteral("not open")));

    EXPECT_FALSE(ddbb.CardInsert(QStringLiteral("x")));
    EXPECT_FALSE(ddbb.CardDelete(QStringLiteral("template-1")));
    EXPECT_FALSE(ddbb.CardSideUpdate(QStringLiteral("template-1"), Front, Filled(1, 1, 0xFF000000),
                                     QStringLiteral("Landscape")));
    EXPECT_FALSE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), Front, QStringLiteral("name"), QString(),
                                       QRectF(), TTextSettings()));
    // Disconnecting without a connection is harmless, so cleanup code may call it without checking
    // first.
    EXPECT_NO_THROW(ddbb.desconnectar());
}

namespace {

// Replaces whatever the file held, since WriteOnly truncates it; with no bytes it leaves an empty
// file. The content is flushed when the QFile is destroyed at the end.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives an empty array when the file cannot be opened, which a comparison cannot tell from an
// empty file.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(TemplateDatabase, DamagedFilesAreRefusedAndNeverWritten)
{
    Connected([] {});
    // Read after the disconnect, so the bytes are those of a complete, closed database; the
    // damaged files are derived from them.
    const QByteArray whole = ReadBytes(Path());
    const qlonglong pageSize = Count(QStringLiteral("pragma page_size"));
    // SQLite numbers pages from 1, so page n starts at byte (n - 1) * page size. With pages of
    // 4096 bytes, for example, a root page 5 would start at 16384.
    const qlonglong fieldsPage =
        Count(QStringLiteral("select rootpage from sqlite_master where name = 'card_field'"));
    // In SQLite's format a leaf page has an 8-byte header followed by 2-byte cell pointers. Four
    // FF bytes at offset 8 turn the first two pointers into 65535 and leave the file's header and
    // its size as they were.
    QByteArray corrupted = whole;
    // The cell pointers of the fields' page point past its end.
    corrupted.replace(int((fieldsPage - 1) * pageSize + 8), 4, QByteArray(4, '\xFF'));
    QByteArray picture;
    {
        // The buffer writes into picture through a pointer, so the block ends its life before the
        // array is used in the cases.
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        Filled(16, 16, 0xFF336699).save(&buffer, "PNG");
    }

    // Each file gets past a different check: one byte is too short for a header, the cut file has
    // its header but no longer a whole number of pages, the PNG has a foreign header, and the
    // corrupted page is found by the integrity check alone.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"first-byte.db", whole.left(1), "header"},
        {"cut-off.db", whole.left(whole.size() - 1), "not a whole number"},
        {"picture.db", picture, "header"},
        {"corrupted-page.db", corrupted, "integrity check failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QLatin1String(c.name));
        WriteBytes(path, c.bytes);
        const QString message = MessageOf([&] { ddbb.connectar(path); });
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("damaged"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("database path in the settings")))
            << message.toStdString();
        EXPECT_FALSE(ddbb.Connected());
        // Compared byte by byte: a damaged file may still be worth recovering, so the refusal must
        // not change it.
        EXPECT_EQ(ReadBytes(path), c.bytes);
        // SQLite keeps its rollback journal under the name of the database with -journal added.
        // One left behind would be applied to the file at a later open.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    }
}

TEST_F(TemplateDatabase, EmptyFileIsCreatedAnew)
{
    // SQLite takes a file of zero bytes for a new database, so this is a valid start and gets the
    // schema and seeds. A file with a single byte is refused as damaged.
    WriteBytes(Path(), {});
    Connected([&] { EXPECT_EQ(ddbb.CardsRead().size(), 2); });
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card_field")), 6);
}

// The file's own write bits decide, so this holds when the tests run as root too.
TEST_F(TemplateDatabase, ReadOnlyFileIsShownAsItIsAndNeverWritten)
{
    // A seed template the operator deleted: a writing connect would bring it back.
    Connected([&] { ASSERT_TRUE(ddbb.CardDelete(QStringLiteral("template-2"))); });
    // Holds template-1 only, so both a restored seed and any other write would change the bytes.
    const QByteArray before = ReadBytes(Path());
    {
        // Protects the file for the length of this block; the store connects and disconnects
        // inside it.
        const TWriteProtected readOnly(Path());
        ddbb.connectar(Path());
        // template-2 stays missing. On a writable file the same connect would have put it back.
        EXPECT_EQ(ddbb.CardsRead(), QStringList{QStringLiteral("template-1")});
        EXPECT_EQ(ddbb.CardSideRead(QStringLiteral("template-1"), Front).background.size(), QSize(1048, 671));
        ExpectSameFields(ddbb.CardFieldsRead(QStringLiteral("template-1"), Front),
                         SeedFieldsOf(QStringLiteral("template-1")));

        // Single writes answer false as they do for other refusals; the reason is given by the
        // transaction below.
        EXPECT_FALSE(ddbb.CardInsert(QStringLiteral("new")));
        EXPECT_FALSE(ddbb.CardDelete(QStringLiteral("template-1")));
        EXPECT_FALSE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), Front, QStringLiteral("name"),
                                           QString(), QRectF(0, 0, 1, 1), TTextSettings()));
        // The refusal comes when the transaction begins, so a save stops before its first write.
        const QString message = MessageOf([&] { TdmDDBB::Transaction save(ddbb); });
        EXPECT_TRUE(message.contains(Path())) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("read-only"))) << message.toStdString();
        // The message also has to name the public documents folder, next to the path and the
        // reason.
        EXPECT_TRUE(message.contains(PublicDocumentsFolder())) << message.toStdString();
        ddbb.desconnectar();
    }
    EXPECT_EQ(ReadBytes(Path()), before);
    EXPECT_FALSE(QFile::exists(Path() + QStringLiteral("-journal")));
}

TEST_F(TemplateDatabase, ReadOnlyFileWithoutTemplatesIsRefused)
{
    // The empty file that a writable connect would fill. Protected, it can neither be filled nor
    // shown, so connecting has to fail instead of opening a store without tables.
    WriteBytes(Path(), {});
    const TWriteProtected readOnly(Path());
    const QString message = MessageOf([&] { ddbb.connectar(Path()); });
    EXPECT_TRUE(message.contains(QStringLiteral("read-only"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("holds no card templates"))) << message.toStdString();
    EXPECT_FALSE(ddbb.Connected());
    EXPECT_EQ(QFileInfo(Path()).size(), 0);
}

// Folder permissions do not stop root, and SQLite would then write there; the
// case is shown only where they stop the account that runs the tests.
TEST_F(TemplateDatabase, FileInAReadOnlyFolderIsShownButNotSaved)
{
    const QString locked = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString path = locked + QStringLiteral("/templates.db");
    // The database has to be made before the folder is locked; afterwards no new file can be
    // created in it.
    ddbb.connectar(path);
    ddbb.desconnectar();
    const TWriteProtected readOnly(locked);
    // Finds out by trying whether the permissions hold for this account. If the probe can be
    // created, the skip ends the test here.
    if (QFile probe(locked + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "this account writes into folders without write permission (root)";

    // The file keeps its own write permission. SQLite needs to create a journal beside it for a
    // write, so a locked folder is enough to make it read-only.
    ddbb.connectar(path);
    EXPECT_EQ(ddbb.CardsRead().size(), 2);
    const QString message = MessageOf([&] { TdmDDBB::Transaction save(ddbb); });
    EXPECT_TRUE(message.contains(QStringLiteral("read-only"))) << message.toStdString();
    // Messages show paths with the separators of the platform, so the expected text is converted
    // in the same way.
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(locked))) << message.toStdString();
    ddbb.desconnectar();

    // With no file to show there is nothing to fall back on, and the reason given is a different
    // one.
    const QString missing = locked + QStringLiteral("/new.db");
    EXPECT_TRUE(MessageOf([&] { ddbb.connectar(missing); }).contains(QStringLiteral("cannot be created")));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(TemplateDatabase, SaveReportsAFailedWriteOrCommitAndChangesNothing)
{
    Connected([] {});
    // A deferred reference the cascade of a delete breaks: only the commit can see it.
    TemplateFile::Exec(Path(),
                       QStringLiteral("create table audit (card_name text references card (card_name) "
                                      "deferrable initially deferred);"
                                      "create trigger audit_delete after delete on card "
                                      "begin insert into audit values (old.card_name); end;"));
    // Taken after the table and trigger were added, so they belong to the expected contents.
    const QString before = TemplateFile::Dump(Path());
    const TCardFieldSettings moved{QStringLiteral("name"), QString(), QRectF(9, 9, 9, 9), TTextSettings()};

    // In the first case a refused write is followed by one that succeeds, and the commit must
    // still fail: a failure sticks to its transaction. In the second the writes succeed, and the
    // row the trigger adds refers to the card just deleted, which SQLite checks at the commit
    // because the reference is deferred.
    const struct
    {
        const char *name;
        std::function<void()> writes;
    } cases[] = {
        {"a write is refused",
         [&] {
             ASSERT_TRUE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), Front, moved.camp, moved.text,
                                               moved.rec, moved.txt));
             ASSERT_FALSE(ddbb.CardFieldsInsert(QStringLiteral("template-1"), QStringLiteral("middle"),
                                                moved.camp, moved.text, moved.rec, moved.txt));
             ASSERT_TRUE(ddbb.CardInsert(QStringLiteral("after the failure")));
         }},
        {"the commit is refused", [&] { ASSERT_TRUE(ddbb.CardDelete(QStringLiteral("template-1"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Connected([&] {
            TdmDDBB::Transaction save(ddbb);
            c.writes();
            const QString message = MessageOf([&] { save.Commit(); });
            EXPECT_TRUE(message.contains(QStringLiteral("cannot be saved"))) << message.toStdString();
            EXPECT_TRUE(message.contains(Path())) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("FOREIGN KEY constraint failed")))
                << message.toStdString();
            // The failed commit has ended the transaction by itself. That is why the next one can
            // begin below although save is still in scope.
            EXPECT_THROW(save.Commit(), Exception);
            // The connection goes on serving the next save.
            TdmDDBB::Transaction next(ddbb);
            next.Commit();
        });
        EXPECT_EQ(TemplateFile::Dump(Path()), before);
    }
}

namespace {

// The schema of the earlier version of the file: no options table.
const char EarlierSchema[] =
    "CREATE TABLE card (card_name TEXT NOT NULL UNIQUE, PRIMARY KEY (card_name));"
    "CREATE TABLE card_side (card_name TEXT NOT NULL, side TEXT NOT NULL, background TEXT, orientation TEXT "
    "NOT NULL, PRIMARY KEY (card_name, side), FOREIGN KEY (card_name) REFERENCES card (card_name) ON DELETE "
    "CASCADE);"
    "CREATE TABLE card_field (card_name TEXT NOT NULL, side TEXT NOT NULL, camp TEXT NOT NULL, text TEXT, X "
    "NUMERIC NOT NULL DEFAULT 0, Y NUMERIC NOT NULL DEFAULT 0, W NUMERIC NOT NULL DEFAULT 100, H NUMERIC NOT "
    "NULL DEFAULT 30, font_type TEXT NOT NULL, font_size NUMERIC NOT NULL, font_color INTEGER NOT NULL, bold "
    "NUMERIC NOT NULL, italic NUMERIC NOT NULL, underlined NUMERIC NOT NULL, align INTEGER NOT NULL, justify "
    "INTEGER NOT NULL, PRIMARY KEY (card_name, side, camp), FOREIGN KEY (card_name, side) REFERENCES "
    "card_side (card_name, side) ON DELETE CASCADE);";
// How the earlier version reads a side's fields and saves one again.
const char EarlierRead[] = "select camp, text, x, y, w, h, font_type, font_size, font_color, bold, italic, "
                           "underlined, align, justify from card_field where card_name = 'codes' and side = "
                           "'front';";
const char EarlierSave[] =
    "PRAGMA foreign_keys = ON;"
    "update card_side set orientation = 'Landscape' where card_name = 'codes' and side = 'front';"
    "delete from card_field where card_name = 'codes' and side = 'front';"
    "insert or replace into card_field (card_name, side, camp, text, x, y, w, h, font_type, font_size, "
    "font_color, bold, italic, underlined, align, justify) values ('codes', 'front', 'name', '', 10, 60, "
    "290, "
    "36, 'Arial', 25, 4278190080, 0, 0, 0, 1, 0);";

// Three fields that cover the options: the barcode has a symbology, the name shrinks to fit, and
// the qr field keeps both defaults. Saving them therefore writes two option rows.
QList<TCardFieldSettings> CodeFields()
{
    TCardFieldSettings barcode{"<barcode>", "{user_id}", {10, 10, 200, 40}, {}};
    barcode.txt.Symbology = QStringLiteral("ean13");
    TCardFieldSettings qr{"<qr>", "{user_id} {name}", {300, 150, 100, 100}, {}};
    TCardFieldSettings name{"name", {}, {10, 60, 290, 36}, {}};
    name.txt.FontSize = 25;
    name.txt.ShrinkToFit = true;
    return {barcode, qr, name};
}

// The side goes first because updating it removes its fields. The side of "codes" must exist
// already, or the field inserts are refused. No transaction is opened here, so each call stands by
// itself.
void Save(TdmDDBB &ddbb, const QList<TCardFieldSettings> &fields)
{
    ASSERT_TRUE(ddbb.CardSideUpdate("codes", Front, Filled(4, 4, 0xFFFFFFFF), "Landscape"));
    for (const TCardFieldSettings &field : fields)
        ASSERT_TRUE(ddbb.CardFieldsInsert("codes", Front, field.camp, field.text, field.rec, field.txt));
}

} // namespace

TEST_F(TemplateDatabase, CodeFieldsAndShrinkToFitSaveAndReadBackIdentically)
{
    Connected([&] {
        ASSERT_TRUE(ddbb.CardInsert("codes"));
        Save(ddbb, CodeFields());
        ExpectSameFields(ddbb.CardFieldsRead("codes", Front), CodeFields());
    });
    const QString saved = TemplateFile::Dump(Path());
    EXPECT_EQ(Count("select count(*) from card_field_option"), 2) << "only options away from their default";
    // The fields are read in full before Save is entered, so its clearing of the side does not
    // affect the list that it then writes.
    Connected([&] { Save(ddbb, ddbb.CardFieldsRead("codes", Front)); });
    // A read and a save without changes in between give the same contents, options included.
    EXPECT_EQ(TemplateFile::Dump(Path()), saved);
}

TEST_F(TemplateDatabase, AFileOfTheEarlierVersionOpensUnchanged)
{
    TemplateFile::Exec(Path(),
                       QString::fromLatin1(EarlierSchema) +
                           "INSERT INTO card VALUES ('codes');"
                           "INSERT INTO card_side VALUES ('codes', 'front', NULL, 'Portait');"
                           "INSERT INTO card_field VALUES ('codes', 'front', 'name', '', 1.5, 2.5, 200, "
                           "40, 'Arial', 25, 4278190080, 1, 0, 0, 2, 1);");
    // Reads the raw rows of this one card. The connect adds the seed templates to the file, so a
    // dump of the whole would differ.
    const auto fieldRows = [&] {
        return TemplateFile::Rows(Path(), "select * from card_field where card_name = 'codes'");
    };
    const QList<QVariantList> before = fieldRows();
    Connected([&] {
        TCardFieldSettings name{"name", {}, {1.5, 2.5, 200, 40}, {}};
        // The row's align 2 and justify 1 are expected as Trailing and Leading. The options table
        // did not exist when the row was written, so ShrinkToFit and Symbology must read as their
        // defaults.
        name.txt =
            Settings("Arial", 25, 0xFF000000, true, false, false, TTextAlign::Trailing, TTextAlign::Leading);
        ExpectSameFields(ddbb.CardFieldsRead("codes", Front), {name});
        EXPECT_EQ(ddbb.CardSideRead("codes", Front).orientation, "Portait");
    });
    // Opening the file may add to it but must not rewrite what it held.
    EXPECT_EQ(fieldRows(), before);
}

TEST_F(TemplateDatabase, TheEarlierVersionReadsAndSavesAFileWithOptionsAndDropsThem)
{
    Connected([&] {
        ASSERT_TRUE(ddbb.CardInsert("codes"));
        Save(ddbb, CodeFields());
    });
    // The older query names its columns, so it goes on working in a file that also has an options
    // table.
    const QList<QVariantList> read = TemplateFile::Rows(Path(), EarlierRead);
    ASSERT_EQ(read.size(), 3);
    // Runs outside the store, as another program would. It removes the three fields and writes
    // back only name, in the old form.
    TemplateFile::Exec(Path(), EarlierSave);
    EXPECT_EQ(Count("select count(*) from card_field_option"), 0) << "no options of removed fields are left";
    Connected([&] {
        const QList<TCardFieldSettings> fields = ddbb.CardFieldsRead("codes", Front);
        ASSERT_EQ(fields.size(), 1);
        // The name field had ShrinkToFit set before. A leftover option row would attach itself to
        // the new row, which has the same key.
        EXPECT_FALSE(fields[0].txt.ShrinkToFit);
        EXPECT_EQ(fields[0].txt.Symbology, "");
    });
}

namespace {

// A later version's additions to a template file: a column on the fields and sides, and an option
// this version does not know.
const char LaterAdditions[] =
    "ALTER TABLE card_field ADD COLUMN rotation NUMERIC;"
    "ALTER TABLE card_side ADD COLUMN finish TEXT;"
    "UPDATE card_field SET rotation = 90 WHERE card_name = 'mine';"
    "UPDATE card_side SET finish = 'matte' WHERE card_name = 'mine';"
    "INSERT INTO card_field_option VALUES ('mine', 'front', 'name', 'outline', '2px');"
    "INSERT INTO card_field_option VALUES ('mine', 'front', 'email', 'outline', '1px');";

// Gives the fields identical text settings, so they differ in camp and rectangle only.
TCardFieldSettings Field(const QString &camp, const QRectF &rec)
{
    return {camp, QString(), rec,
            Settings(QStringLiteral("Arial"), 12, 0xFF000000, false, false, false, TTextAlign::Center,
                     TTextAlign::Center)};
}

// Keeps the order of the list, which ExpectSameFields sorts away, so that order can be compared by
// itself.
QStringList Camps(const QList<TCardFieldSettings> &fields)
{
    QStringList camps;
    for (const TCardFieldSettings &field : fields)
        camps << field.camp;
    return camps;
}

} // namespace

// CardSideSave differs from CardSideUpdate with CardFieldsInsert: it changes existing rows in
// place. That is what preserves columns and options this version does not know, which deleting and
// inserting again would lose.
TEST_F(TemplateDatabase, ASideSaveUpdatesRowsInPlaceAndKeepsTheFieldsOrder)
{
    const QString card = QStringLiteral("mine");
    // The empty text means that no background is stored. If the ASSERT fails, the lambda returns
    // before the commit and the transaction is undone.
    const auto save = [&](const QList<TCardFieldSettings> &fields) {
        TdmDDBB::Transaction transaction(ddbb);
        ASSERT_TRUE(ddbb.CardSideSave(card, Front, QString(), QStringLiteral("Portait"), fields));
        transaction.Commit();
    };
    Connected([&] {
        ASSERT_TRUE(ddbb.CardInsert(card));
        save({Field("email", {0, 0, 10, 10}), Field("name", {0, 0, 10, 10}),
              Field("user_group", {0, 0, 10, 10})});
    });
    TemplateFile::Exec(Path(), QString::fromLatin1(LaterAdditions));
    // The designer shows them in another order, one removed, one added, one moved and restyled.
    QList<TCardFieldSettings> shown = {Field("user_group", {1, 2, 30, 40}), Field("phone", {5, 6, 70, 80}),
                                       Field("name", {9, 10, 110, 120})};
    // Position 2 is the name field, which existed before, so this adds an option to a kept row
    // that already has an unknown one.
    shown[2].txt.ShrinkToFit = true;
    Connected([&] {
        save(shown);
        // value(2) gives a default field if fewer came back, so a short list fails the comparison
        // instead of reading past the end.
        ExpectSameField(ddbb.CardFieldsRead(card, Front).value(2), shown[2]);
        EXPECT_EQ(Camps(ddbb.CardFieldsRead(card, Front)), Camps(shown));
    });
    // The kept rows still have rotation 90 and the new phone row has none. Sorting by rowid shows
    // that the rows were renumbered to the designed order, user_group, phone, name, without losing
    // their other columns.
    EXPECT_EQ(TemplateFile::Rows(Path(), "select camp, rotation from card_field where card_name = 'mine' "
                                         "order by rowid"),
              (QList<QVariantList>{{"user_group", 90}, {"phone", QVariant()}, {"name", 90}}));
    // The front alone was saved, so the back keeps its Landscape; both keep the unknown finish
    // column.
    EXPECT_EQ(TemplateFile::Rows(Path(), "select side, finish, orientation from card_side where card_name = "
                                         "'mine' order by side"),
              (QList<QVariantList>{{"back", "matte", "Landscape"}, {"front", "matte", "Portait"}}));
    // The unknown option of a kept field stays, the removed field's goes with it; ours is added.
    EXPECT_EQ(
        TemplateFile::Rows(Path(), "select camp, name, value from card_field_option order by camp, name"),
        (QList<QVariantList>{{"name", "outline", "2px"}, {"name", "shrink_to_fit", "1"}}));

    // Saved again unchanged, the file stays as it is.
    const QString saved = TemplateFile::Dump(Path());
    Connected([&] { save(ddbb.CardFieldsRead(card, Front)); });
    EXPECT_EQ(TemplateFile::Dump(Path()), saved);
}

TEST_F(TemplateDatabase, TheFileCarriesItsSchemaVersionAndALaterOneIsKept)
{
    // user_version is a number SQLite reserves in the file for the application's own use, readable
    // without any table.
    const auto version = [&] { return Count(QStringLiteral("PRAGMA user_version")); };
    Connected([] {});
    EXPECT_EQ(version(), 1);
    TemplateFile::Exec(Path(), QStringLiteral("PRAGMA user_version = 7;"));
    // This connection also writes to the file, and the 7 must survive: setting it back to 1 would
    // tell a later version that its additions are not there.
    Connected([&] { ASSERT_TRUE(ddbb.CardInsert(QStringLiteral("later"))); });
    EXPECT_EQ(version(), 7);
}

// The state of the file can change after connecting, so what was found at connect time is not
// enough. The checks are made when a transaction begins and when a single write is tried.
TEST_F(TemplateDatabase, AFileMadeReadOnlyWhileOpenIsNotWrittenAndTheSaveSaysSo)
{
    Connected([] {});
    const QByteArray before = ReadBytes(Path());
    ddbb.connectar(Path());
    {
        const TWriteProtected readOnly(Path());
        const QString message = MessageOf([&] { TdmDDBB::Transaction save(ddbb); });
        EXPECT_TRUE(message.contains(QStringLiteral("is read-only"))) << message.toStdString();
        EXPECT_TRUE(message.contains(Path())) << message.toStdString();
        // Writes outside a transaction are refused too, with false and no message.
        EXPECT_FALSE(ddbb.CardDelete(QStringLiteral("template-1")));
        EXPECT_FALSE(ddbb.CardInsert(QStringLiteral("new")));
        EXPECT_EQ(ddbb.CardsRead().size(), 2) << "it is still read";
        EXPECT_EQ(ReadBytes(Path()), before);
    }
    // Writable again, it is written again.
    EXPECT_TRUE(ddbb.CardInsert(QStringLiteral("new")));
    ddbb.desconnectar();
    // Two seeds and "new". The insert refused earlier used the same name, so it cannot have left a
    // row behind, or the later one would have failed.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from card")), 3);
}

namespace {

// The two sides differ on purpose: the front has a picture, codes and options, the back has none
// of them. Image and stored text of the front come from the same pixels. The back lists user_group
// before email, so a read sorted by name would be noticed.
TCardDesign TwoSidedDesign(const QString &name)
{
    TCardDesign design{name, {}, {}};
    design.front = {Filled(20, 10, 0xFFFF0000), ImageToBase64(Filled(20, 10, 0xFFFF0000)),
                    QStringLiteral("Portait"), CodeFields()};
    design.back = {QImage(),
                   QString(),
                   QStringLiteral("Landscape"),
                   {Field("user_group", {1, 2, 30, 40}), Field("email", {5, 6, 70, 80})}};
    return design;
}

// The image itself is left out: the design's back has a null image, while a read supplies the
// white default for it.
void ExpectSameSide(const TCardSideDesign &actual, const TCardSideDesign &expected)
{
    EXPECT_EQ(actual.storedBackground, expected.storedBackground);
    EXPECT_EQ(actual.orientation, expected.orientation);
    // Fatal, since the loop uses one index for both lists; equal names in equal order also mean
    // equal length.
    ASSERT_EQ(Camps(actual.fields), Camps(expected.fields)) << "in the designed order";
    for (int i = 0; i < expected.fields.size(); ++i)
        ExpectSameField(actual.fields[i], expected.fields[i]);
}

} // namespace

TEST_F(TemplateDatabase, AWholeDesignIsSavedAndReadInOneCallAsItsSidesStoreIt)
{
    const TCardDesign design = TwoSidedDesign(QStringLiteral("whole"));
    Connected([&] {
        // Called without a transaction around it; the call covers the card, both sides and their
        // fields by itself, and creates the card if it is new.
        ddbb.CardDesignSave(design);
        QStringList failures;
        const TCardDesign read = ddbb.CardDesignRead(design.name, failures);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
        EXPECT_EQ(read.name, design.name);
        ExpectSameSide(read.front, design.front);
        ExpectSameSide(read.back, design.back);
        EXPECT_EQ(read.front.background.pixel(3, 3), 0xFFFF0000);
        EXPECT_TRUE(IsDefaultBackground(read.back.background));
        // Saved again as it was read, the file stays as it is.
        const int count = ddbb.CardsRead().size();
        // The design just read has a white image for its back but an empty stored text, and it is
        // the text that counts. Writing the image would turn "no picture" into a stored white one.
        ddbb.CardDesignSave(read);
        EXPECT_EQ(ddbb.CardsRead().size(), count);
    });
    const QString whole = TemplateFile::Dump(Path());

    // The same design stored side by side, as a save has always stored it.
    QFile::remove(Path());
    Connected([&] {
        TdmDDBB::Transaction save(ddbb);
        ASSERT_TRUE(ddbb.CardInsert(design.name));
        // Pointers to the sides, so that pairing them with their names copies neither the pictures
        // nor the field lists.
        for (const auto &[side, stored] : {std::pair{Front, &design.front}, std::pair{Back, &design.back}})
            ASSERT_TRUE(ddbb.CardSideSave(design.name, side, stored->storedBackground, stored->orientation,
                                          stored->fields));
        save.Commit();
    });
    // Equal dumps mean that the single call adds nothing of its own and stores the same as the
    // separate steps do.
    EXPECT_EQ(TemplateFile::Dump(Path()), whole);
}

TEST_F(TemplateDatabase, AWholeDesignSaveThatFailsOnTheBackChangesNothing)
{
    Connected([] {});
    // Refuses fields on the back only. The seed fields are on the front, so connecting still
    // works, and so does the front half of the design.
    TemplateFile::Exec(Path(), QStringLiteral("create trigger no_back before insert on card_field "
                                              "when new.side = 'back' begin select raise(abort, 'no back'); "
                                              "end;"));
    const QString before = TemplateFile::Dump(Path());
    // An existing template, whose old front must come back, and a new one, whose card row must
    // disappear again.
    for (const QString &name : {QStringLiteral("template-1"), QStringLiteral("new one")}) {
        SCOPED_TRACE(name.toStdString());
        Connected([&] {
            const QString message = MessageOf([&] { ddbb.CardDesignSave(TwoSidedDesign(name)); });
            EXPECT_TRUE(message.contains(QStringLiteral("cannot be saved"))) << message.toStdString();
            // The database's own reason has to reach the user within the message of the save.
            EXPECT_TRUE(message.contains(QStringLiteral("no back"))) << message.toStdString();
        });
        EXPECT_EQ(TemplateFile::Dump(Path()), before);
    }
}

// CardSideRead raises on an unreadable picture. The whole-design read carries on instead and
// collects what failed, so the rest of the template can still be shown.
TEST_F(TemplateDatabase, AWholeDesignReadTellsWhatItCouldNotReadAndKeepsTheStoredPicture)
{
    Connected([] {});
    // The orientation is changed as well, to tell a value read from this row from the Landscape
    // that a missing side gives.
    TemplateFile::Exec(Path(), QStringLiteral("update card_side set background = 'QUJD', orientation = "
                                              "'Portait' where card_name = 'template-2' and side = 'back'"));
    const struct
    {
        const char *name;
        int failures;
        int frontFields;
        const char *backStored;
        // A template that does not exist counts as empty, not as a failure: no messages, no
        // fields, default sides.
        const char *backOrientation;
    } cases[] = {{"template-2", 1, 3, "QUJD", "Portait"}, {"missing", 0, 0, "", "Landscape"}};
    Connected([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            QStringList failures;
            const TCardDesign read = ddbb.CardDesignRead(QLatin1String(c.name), failures);
            // Fatal, because the checks below take the first element of the list.
            ASSERT_EQ(failures.size(), c.failures) << failures.join(' ').toStdString();
            if (!failures.isEmpty()) {
                EXPECT_TRUE(failures[0].contains(QStringLiteral("\"back\""))) << failures[0].toStdString();
                EXPECT_TRUE(failures[0].contains(QStringLiteral("picture"))) << failures[0].toStdString();
            }
            EXPECT_EQ(read.front.fields.size(), c.frontFields);
            // The unreadable text is handed back unchanged, so saving the design again does not
            // replace it with the white picture shown in its place.
            EXPECT_EQ(read.back.storedBackground, QLatin1String(c.backStored));
            EXPECT_EQ(read.back.orientation, QLatin1String(c.backOrientation));
            EXPECT_TRUE(IsDefaultBackground(read.back.background));
            // The read ends its own transaction: a save can begin.
            TdmDDBB::Transaction save(ddbb);
            save.Commit();
        }
    });
}
