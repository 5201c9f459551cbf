/*
 * Runs whole batches of cards against a simulated server and checks the files, the result and the
 * card log they leave. The fixture logs in, reads the users and prepares a card printer on one
 * template while a card screen stays open on another. Its Print helper sends a batch to a PDF
 * printer, so pages can be counted and drawn again. Faults are added to the simulator or the disk
 * before a batch or from its progress callback, which runs ahead of each card. Further tests press
 * the buttons of the card log page to register cards and to export the log.
 */
#include "card_screen/BatchPrint.h"
#include "Bs2Simulator.h"
#include "FileSizeCap.h"
#include "FreshProfile.h"
#include "PictureBytes.h"
#include "WriteProtected.h"
#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "base/SettingNames.h"
#include "canvas/Dialogs.h"
#include "canvas/Msg.h"
#include "card/Symbol.h"
#include "card_screen/CardLogPage.h"
#include "card_screen/CardOutput.h"
#include "card_screen/UserPhoto.h"
#include "designer/CardGadgets.h"
#include "designer/PopupGadgets.h"
#include "encoder/CardRegistration.h"
#include "server_api/BS2_API.h"
#include "template_store/Base64.h"
#include "template_store/CardLog.h"
#include "template_store/DDBB.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

bs2sim::Options Site(int users)
{
    bs2sim::Options options;
    options.users = users;
    return options;
}

int PdfPages(const QString &file)
{
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly))
        return -1;
    // The bytes are read as Latin-1, which maps each one to a character, so binary parts of the
    // file do no harm. The word boundary keeps /Type /Pages, the node that groups the pages, out
    // of the count.
    return int(QString::fromLatin1(pdf.readAll()).count(QRegularExpression("/Type\\s*/Page\\b")));
}

// The first page of a PDF as the printer would get it.
QImage Page(const QString &pdf)
{
    const QString picture = pdf + ".page";
    QProcess pdftoppm;
    // With -singlefile pdftoppm draws one page and adds just .png to the name it is given, without
    // a page number. If it fails, the picture returned is null and the failure is already
    // reported.
    pdftoppm.start("pdftoppm", {"-r", "50", "-png", "-singlefile", pdf, picture});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0)
        ADD_FAILURE() << "pdftoppm (poppler-utils) could not draw " << pdf.toStdString();
    return QImage(picture + ".png");
}

QStringList Outcomes(const QList<TCardLogEntry> &oldestLast)
{
    QStringList outcomes;
    // The log lists its newest row first. Walking it backwards gives the order in which the cards
    // were handled, so the outcomes can be compared with the list of users.
    for (auto entry = oldestLast.crbegin(); entry != oldestLast.crend(); ++entry)
        outcomes << entry->user_id + ":" + entry->outcome;
    return outcomes;
}

// The simulator's users in the list's order, a card screen showing one of them with a template of
// its own and unsaved changes, and the batch's card printer on the same template file.
class BatchPrintTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base class returns only from the base's own SetUp. The macro
        // makes this one stop as well.
        ASSERT_NO_FATAL_FAILURE(FreshProfileTest::SetUp());
        ASSERT_TRUE(dir.isValid());
        TResponse response;
        // Starting the simulator gives the port to connect to, so it runs before the login is
        // sent.
        api.Login(response, false, "127.0.0.1", QString::number(sim.start()), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);
        TUsers list;
        api.getUsersList(response, list, 1, QString());
        ASSERT_TRUE(response.ok);
        for (const auto &user : list.user)
            users << TBatchUser{user->UserId(), user->Name(), user->PhotoExist() == "true"};
        // The template's name is stored before the screen starts, as that is where the screen
        // learns which template to open.
        TAPIRegistry::SetString(SettingsFolder, Setting::LastCard.Name, "template-1");
        screen.Inicialitza(&api, Db());
        screen.NewUser(users[0].id, users[0].photoExist);
        // Turning the card is the unsaved change that ExpectCardScreenUntouched looks for later.
        screen.cardFields()->Document().SetOrientation(CardLayout::Portrait);
        // The batch uses another template than the screen. If they shared state, the screen's card
        // name or the stored last card would change, and the checks would show it.
        cards.Prepare(&api, Db(), "template-2");
    }

    QString Db() const { return dir.filePath("cards.db"); }
    QString Out(const QString &name) const { return dir.filePath("out/" + name); }

    TBatchResult Print(const QList<TBatchUser> &batchUsers, TBatchJobs jobs, const QString &file,
                       TBatchPrint::TProgress progress = nullptr)
    {
        QDir().mkpath(QFileInfo(file).path());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // A new batch is made for each call, but the card printer and the log are the fixture's.
        // The template prepared last is therefore the one printed, and rows from earlier calls
        // stay in the log.
        TBatchPrint batch(cards, log, jobs);
        batch.SetProgress(std::move(progress));
        return batch.Run(batchUsers, printer);
    }

    // The user is the only one whose id begins with its id, so a fault on its path hits it alone.
    int LoneUserFrom(int index) const
    {
        // With the ids 1 and 12, a fault on users/1 would hit both, so 1 is passed over and 12 can
        // be taken. The result is -1 when no such user is left from the index on.
        for (int i = index; i < users.size(); ++i)
            if (std::count_if(users.begin(), users.end(),
                              [&](const TBatchUser &u) { return u.id.startsWith(users[i].id); }) == 1)
                return i;
        return -1;
    }

    void ExpectCardScreenUntouched()
    {
        EXPECT_EQ(screen.cardFields()->CardName(), "template-1");
        EXPECT_TRUE(screen.Modified());
        EXPECT_EQ(screen.cardFields()->User().UserId(), users[0].id);
        EXPECT_EQ(TAPIRegistry::GetString(SettingsFolder, Setting::LastCard.Name), "template-1");
        EXPECT_TRUE(ddbb.Connected());
    }

    // Members are built in this order and destroyed in reverse. The log, the screen and the card
    // printer are constructed from ddbb, and the screen also from the log and gadgets, so those
    // have to come first.
    TDM_PopupGadgets gadgets;
    bs2sim::Simulator sim{Site(50)};
    TDM_BS2API api{nullptr};
    QTemporaryDir dir;
    TdmDDBB ddbb;
    TCardLog log{ddbb};
    TFUserPhoto screen{ddbb, log, gadgets};
    TCardPrinter cards{ddbb};
    QList<TBatchUser> users;
};

TEST_F(BatchPrintTest, FiftyUsersWithTwoFailingAtTheServerGiveFortyEightCardsAndFiftyLogRows)
{
    ASSERT_EQ(users.size(), 50);
    const int failing[] = {LoneUserFrom(10), LoneUserFrom(30)};
    ASSERT_GE(failing[0], 0);
    // The first search may run past index 30 and find the same user as the second. This check
    // makes sure that two different users fail.
    ASSERT_GT(failing[1], failing[0]);
    sim.addFault({bs2sim::FaultKind::Status, 500, "users/" + users[failing[0]].id.toStdString(), -1});
    sim.addFault({bs2sim::FaultKind::Status, 404, "users/" + users[failing[1]].id.toStdString(), -1});

    const TBatchResult result = Print(users, TBatchJobs::PerUser, Out("cards.pdf"));

    EXPECT_EQ(result.total, 50);
    EXPECT_EQ(result.printed, 48);
    EXPECT_EQ(result.cancelled, 0);
    EXPECT_EQ(result.unlogged, 0) << result.logFailure.toStdString();
    ASSERT_EQ(result.skipped.size(), 2);
    for (int k = 0; k < 2; ++k) {
        const TBatchUser &user = users[failing[k]];
        EXPECT_TRUE(result.skipped[k].startsWith(user.name + " (" + user.id + "): "))
            << result.skipped[k].toStdString();
        // The brackets, colon and spaces around name and id take 5 characters, so more than 10
        // beyond them leaves at least 6 for the reason.
        EXPECT_GT(result.skipped[k].size(), user.name.size() + user.id.size() + 10);
    }
    const QStringList files = QDir(Out(QString())).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 48);
    EXPECT_EQ(files.first(), "cards-01.pdf");
    // A file is numbered by the user's place in the batch, not by the cards printed so far, so a
    // skipped user leaves a gap. Index 10 of 50 would be cards-11.pdf.
    EXPECT_FALSE(files.contains(QString("cards-%1.pdf").arg(failing[0] + 1, 2, 10, QChar('0'))));
    for (const QString &file : files)
        EXPECT_EQ(PdfPages(Out(file)), 1) << file.toStdString();

    const QList<TCardLogEntry> rows = log.Read();
    ASSERT_EQ(rows.size(), 50);
    QStringList expected;
    for (int i = 0; i < users.size(); ++i)
        expected << users[i].id + ":" + (i == failing[0] || i == failing[1] ? "failed" : "printed");
    EXPECT_EQ(Outcomes(rows), expected);
    for (const TCardLogEntry &row : rows) {
        EXPECT_EQ(row.template_name, "template-2");
        EXPECT_LE(qAbs(row.time.secsTo(QDateTime::currentDateTimeUtc())), 600);
        if (row.outcome == CardLogOutcome::Printed) {
            EXPECT_EQ(row.sides, 1);
            // For a PDF the log's printer column holds the path of the file written, which is how
            // the reprint test finds the first print again.
            EXPECT_TRUE(QFile::exists(row.printer)) << row.printer.toStdString();
            EXPECT_TRUE(row.reason.isEmpty());
        } else {
            EXPECT_EQ(row.sides, 0);
            EXPECT_FALSE(row.reason.isEmpty());
        }
    }
    EXPECT_TRUE(result.Summary("template-2").startsWith("48 of 50 cards printed"));
    ExpectCardScreenUntouched();
}

TEST_F(BatchPrintTest, CancelStopsAfterTheCardUnderWayAndTheRestIsLoggedCancelled)
{
    QStringList progress;
    const auto cancelAtEleven = [&](int number, int total, const QString &name) {
        progress << QString("%1/%2 %3").arg(number).arg(total).arg(name);
        // The callback gets a number that starts at 1 and is asked before the card is made.
        // Refusing number 11 leaves 10 cards printed, and the eleventh user is the first of the 40
        // cancelled.
        return number <= 10;
    };
    const TBatchResult result = Print(users, TBatchJobs::OneForAll, Out("all.pdf"), cancelAtEleven);

    ASSERT_EQ(progress.size(), 11);
    EXPECT_EQ(progress.first(), "1/50 " + users[0].name);
    EXPECT_EQ(progress.last(), "11/50 " + users[10].name);
    EXPECT_EQ(result.printed, 10);
    EXPECT_EQ(result.cancelled, 40);
    EXPECT_TRUE(result.skipped.isEmpty());
    EXPECT_EQ(PdfPages(Out("all.pdf")), 10);
    const QList<TCardLogEntry> rows = log.Read();
    ASSERT_EQ(rows.size(), 50);
    // The last row read is the oldest, which is the first card of the batch.
    EXPECT_EQ(rows.last().outcome, CardLogOutcome::Printed);
    EXPECT_EQ(rows.last().printer, QDir::toNativeSeparators(Out("all.pdf")));
    const QStringList outcomes = Outcomes(rows);
    EXPECT_EQ(outcomes.filter(":printed").size(), 10);
    EXPECT_EQ(outcomes.filter(":cancelled").size(), 40);
    EXPECT_EQ(outcomes[10], users[10].id + ":cancelled");
    EXPECT_TRUE(result.Summary("template-2").contains("Cancelled: the cards of 40 users"));
    ExpectCardScreenUntouched();
}

TEST_F(BatchPrintTest, APrinterAndThenTheServerFailingHalfwayEndWithEveryUserLogged)
{
    const QList<TBatchUser> twenty = users.mid(0, 20);
    const auto failures = [&](int number, int, const QString &) {
        // Cards 1 to 5 are printed before the folder goes. Cards 6 to 10 then fail at the printer,
        // and from 11 on the server drops the connection, so skipped holds 5 printer reasons
        // followed by 10 others.
        if (number == 6)
            QDir(Out(QString())).removeRecursively(); // the printer cannot start another job
        if (number == 11)
            sim.addFault({bs2sim::FaultKind::Drop, 0, "", -1});
        // The callback goes on returning true, so the batch is not cancelled and all 20 users are
        // tried.
        return true;
    };
    const TBatchResult result = Print(twenty, TBatchJobs::PerUser, Out("cards.pdf"), failures);

    EXPECT_EQ(result.printed, 5);
    ASSERT_EQ(result.skipped.size(), 15);
    EXPECT_TRUE(result.skipped[0].contains("the printer did not start the job"))
        << result.skipped[0].toStdString();
    EXPECT_TRUE(result.skipped[4].contains("the printer did not start the job"));
    EXPECT_FALSE(result.skipped[5].contains("printer")) << result.skipped[5].toStdString();
    const QStringList outcomes = Outcomes(log.Read());
    ASSERT_EQ(outcomes.size(), 20);
    EXPECT_EQ(outcomes.filter(":printed"), outcomes.mid(0, 5));
    EXPECT_EQ(outcomes.filter(":failed").size(), 15);
    EXPECT_TRUE(result.Summary("template-2").startsWith("5 of 20 cards printed"));
}

TEST_F(BatchPrintTest, AServerSilentForTwoUsersInARowEndsTheBatchInEitherJobMode)
{
    // The short timeout makes the delay added below count as silence from the server, without a
    // long wait in the test.
    api.SetTransferTimeout(1);
    const QList<TBatchUser> twenty = users.mid(0, 20);
    for (const TBatchJobs jobs : {TBatchJobs::PerUser, TBatchJobs::OneForAll}) {
        SCOPED_TRACE(jobs == TBatchJobs::PerUser ? "per user" : "one for all");
        // Both modes share one simulator. Without this the delay left from the first mode would
        // already hold up the first user of the second.
        sim.clearFaults();
        // The log is shared as well. The number of rows before the batch is used below to cut off
        // those of the earlier mode.
        const int rowsBefore = int(log.Read().size());
        const auto silentFromTheSixth = [&](int number, int, const QString &) {
            if (number == 6)
                sim.addFault({bs2sim::FaultKind::Delay, 2500, "", -1});
            return true;
        };
        const TBatchResult result = Print(twenty, jobs, Out("silent.pdf"), silentFromTheSixth);
        EXPECT_EQ(result.printed, 5);
        ASSERT_EQ(result.skipped.size(), 2);
        EXPECT_TRUE(result.skipped[1].contains("did not answer")) << result.skipped[1].toStdString();
        // The counts add up to the whole batch: 5 printed, 2 skipped after no answer and 13 not
        // tried make 20.
        EXPECT_EQ(result.notTried, 13);
        EXPECT_TRUE(result.Summary("template-2").contains("the cards of 13 users were not tried"));
        const QStringList outcomes = Outcomes(log.Read()).mid(rowsBefore);
        ASSERT_EQ(outcomes.size(), 20);
        EXPECT_EQ(outcomes.filter(":printed").size(), 5);
        // Users who were not tried are logged as failed too, so the 15 rows are the 2 skipped and
        // the 13 left over.
        EXPECT_EQ(outcomes.filter(":failed").size(), 15);
    }
}

TEST_F(BatchPrintTest, OneUnansweredUserIsSkippedAndTheBatchGoesOn)
{
    api.SetTransferTimeout(1);
    const int slow = LoneUserFrom(3);
    ASSERT_GE(slow, 0);
    // The delay is meant for a single user, so the next one is answered again. That breaks the row
    // of silent users, and the batch goes on instead of ending as in the test above.
    sim.addFault({bs2sim::FaultKind::Delay, 2500, "users/" + users[slow].id.toStdString(), 1});
    const TBatchResult result = Print(users.mid(0, 10), TBatchJobs::PerUser, Out("slow.pdf"));
    EXPECT_EQ(result.printed, 9);
    EXPECT_EQ(result.skipped.size(), 1);
    EXPECT_EQ(result.notTried, 0);
}

// Print cannot create the folder because cards.db is a file, so the one job for all cards does not
// start. The 4 users share that job and have to be reported and logged one by one.
TEST_F(BatchPrintTest, AJobForAllThatThePrinterCannotStartFailsEveryCardOfIt)
{
    // A folder that cannot exist: the template file stands where it should be.
    const TBatchResult result =
        Print(users.mid(0, 4), TBatchJobs::OneForAll, dir.filePath("cards.db/all.pdf"));
    EXPECT_EQ(result.printed, 0);
    ASSERT_EQ(result.skipped.size(), 4);
    for (const QString &skipped : result.skipped)
        EXPECT_TRUE(skipped.contains("the printer did not start the job")) << skipped.toStdString();
    EXPECT_EQ(Outcomes(log.Read()).filter(":failed").size(), 4);
}

TEST_F(BatchPrintTest, ABrokenPhotoSkipsItsUserAndAMissingOneStillPrints)
{
    sim.addUserJson(
        R"({"user_id":"90001","name":"Broken Photo","photo_exists":"true","photo":"bm90IGEgcGljdHVyZQ=="})");
    sim.addUserJson(R"({"user_id":"90002","name":"No Photo","photo_exists":"false"})");
    // The last value says whether a photo is expected. For the first user it is, and the photo
    // sent cannot be used, so the card is skipped; the second is known to have none and gets a
    // card without it.
    const TBatchResult result = Print({{"90001", "Broken Photo", true}, {"90002", "No Photo", false}},
                                      TBatchJobs::PerUser, Out("p.pdf"));
    EXPECT_EQ(result.printed, 1);
    ASSERT_EQ(result.skipped.size(), 1);
    EXPECT_TRUE(result.skipped[0].startsWith("Broken Photo (90001): ")) << result.skipped[0].toStdString();
    EXPECT_TRUE(result.skipped[0].contains("photo")) << result.skipped[0].toStdString();
    EXPECT_EQ(Outcomes(log.Read()), (QStringList{"90001:failed", "90002:printed"}));
}

TEST_F(BatchPrintTest, ACutOffJpegPhotoSkipsItsUserAsDamaged)
{
    const QByteArray jpeg = PictureBytes(SkinFace(), "JPEG", 90);
    // The first two thirds of the bytes keep the start of the JPEG intact and lose only its end. A
    // check of the first bytes alone would take it for a whole picture.
    sim.addUserJson(R"({"user_id":"90003","name":"Cut Photo","photo_exists":"true","photo":")" +
                    jpeg.left(jpeg.size() * 2 / 3).toBase64().toStdString() + R"("})");
    const TBatchResult result = Print({{"90003", "Cut Photo", true}}, TBatchJobs::PerUser, Out("cut.pdf"));
    EXPECT_EQ(result.printed, 0);
    ASSERT_EQ(result.skipped.size(), 1);
    EXPECT_TRUE(result.skipped[0].contains("not a picture")) << result.skipped[0].toStdString();
    EXPECT_TRUE(result.skipped[0].contains("damaged")) << result.skipped[0].toStdString();
    EXPECT_EQ(Outcomes(log.Read()), QStringList{"90003:failed"});
}

TEST_F(BatchPrintTest, AReprintOfALoggedCardIsTheSamePictureAsItsFirstPrint)
{
    QList<TBatchUser> withPhotos;
    for (const TBatchUser &user : users)
        if (user.photoExist && withPhotos.size() < 3)
            withPhotos << user;
    ASSERT_EQ(withPhotos.size(), 3);
    ASSERT_EQ(Print(withPhotos, TBatchJobs::PerUser, Out("first.pdf")).printed, 3);
    // The printer draws other cards in between.
    cards.Prepare(&api, Db(), "template-1");
    // Another template and another user are loaded on purpose. Anything left over from them would
    // show up as a difference in the reprint.
    cards.LoadUser(users.last());

    const QList<TCardLogEntry> rows = log.Read();
    ASSERT_EQ(rows.size(), 3);
    // With three rows the middle one is the second card whether the log is read from the newest or
    // the oldest end.
    const TCardLogEntry &second = rows[1];
    ASSERT_EQ(second.user_id, withPhotos[1].id);
    // The template is taken from the log row and not from the test, since a reprint has just the
    // row to go by.
    cards.Prepare(&api, Db(), second.template_name);
    ASSERT_EQ(Print({withPhotos[1]}, TBatchJobs::PerUser, Out("reprint.pdf")).printed, 1);

    const QImage first = Page(second.printer);
    // A batch of one user keeps the file name as given, so the reprint has no number in its name.
    const QImage again = Page(Out("reprint.pdf"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, Page(rows[0].printer)); // another user's card differs
    EXPECT_EQ(log.Read().size(), 4);
    EXPECT_EQ(log.Read().first().printer, QDir::toNativeSeparators(Out("reprint.pdf")));

    EXPECT_THROW(cards.Prepare(nullptr, Db(), "template-2"), Exception);
    // The template is added and then deleted, so the name was once in the file but is no longer
    // there when it is asked for.
    ASSERT_TRUE(ddbb.CardInsert("Lobby"));
    ASSERT_TRUE(ddbb.CardDelete("Lobby"));
    try {
        cards.Prepare(&api, Db(), "Lobby");
        // Reaching this line means that nothing was thrown. The catch block below looks at the
        // message, which EXPECT_THROW alone would not do.
        ADD_FAILURE() << "a deleted template was prepared";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("\"Lobby\" is not in the template file"))
            << e.Message().toStdString();
    }
}

TEST_F(BatchPrintTest, AReadOnlyTemplateFilePrintsAndTellsThatTheLogWasNotWritten)
{
    screen.Tancar();
    const TWriteProtected readOnly(Db());
    // The template is prepared again after the file became read-only, so reading it from such a
    // file is tested as well.
    cards.Prepare(&api, Db(), "template-2");
    const TBatchResult result = Print(users.mid(0, 3), TBatchJobs::OneForAll, Out("ro.pdf"));
    EXPECT_EQ(result.printed, 3);
    EXPECT_EQ(PdfPages(Out("ro.pdf")), 3);
    // Cards that came out but could not be logged still count as printed; they are counted a
    // second time as unlogged.
    EXPECT_EQ(result.unlogged, 3);
    EXPECT_TRUE(result.logFailure.contains("read-only")) << result.logFailure.toStdString();
    EXPECT_TRUE(result.Summary("template-2").contains("3 cards are missing from the card log"));
    EXPECT_TRUE(log.Read().isEmpty());
}

TEST(BatchJobFiles, EachJobOfABatchHasAFileNumberedInTheBatchOrder)
{
    struct Case
    {
        QString file;
        int number, total;
        QString expected;
    };
    // The number is padded to the digits of the total, so 7 of 120 becomes 007 and the files sort
    // in batch order. It goes before the last suffix of the file name; the dot in the folder a.b
    // is not taken for one. A single job keeps its name, and an empty name stays empty.
    const Case cases[] = {
        {"/tmp/cards.pdf", 1, 1, "/tmp/cards.pdf"},         {"/tmp/cards.pdf", 3, 9, "/tmp/cards-3.pdf"},
        {"/tmp/cards.pdf", 7, 120, "/tmp/cards-007.pdf"},   {"/tmp/a.b/cards", 2, 10, "/tmp/a.b/cards-02"},
        {"/tmp/cards.v2.pdf", 2, 2, "/tmp/cards.v2-2.pdf"}, {"", 2, 5, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TBatchPrint::JobFileName(c.file, c.number, c.total), c.expected) << c.file.toStdString();
}

} // namespace

namespace {

// A template of its own in the file: the name on the front and, when given, a field on the back.
void StoreTemplate(TdmDDBB &ddbb, const QString &name, const TCardFieldSettings &front,
                   const std::optional<TCardFieldSettings> &back = std::nullopt)
{
    ASSERT_TRUE(ddbb.CardInsert(name));
    ASSERT_TRUE(ddbb.CardFieldsInsert(name, CardLayout::Front, front.camp, front.text, front.rec, front.txt));
    // Without a back only the front's field is stored in the template.
    if (back) {
        ASSERT_TRUE(
            ddbb.CardFieldsInsert(name, CardLayout::Back, back->camp, back->text, back->rec, back->txt));
    }
}

} // namespace

TEST_F(BatchPrintTest, TwoSidedCardsTakeTwoPagesEachAndAreLoggedWithBothSides)
{
    StoreTemplate(ddbb, "two-sided", {"name", "", QRectF(10, 10, 300, 40), {}},
                  TCardFieldSettings{"<free>", "Back of {name}", QRectF(10, 10, 300, 40), {}});
    cards.Prepare(&api, Db(), "two-sided");
    const QString pdf = Out("two-sided.pdf");
    const TBatchResult result = Print(users.mid(0, 3), TBatchJobs::OneForAll, pdf);
    EXPECT_EQ(result.printed, 3);
    // With 3 users and 2 sides a card, the single job has 6 pages.
    EXPECT_EQ(PdfPages(pdf), 6);
    EXPECT_TRUE(result.Summary("two-sided").contains("each back came out as a card of its own"));
    for (const TCardLogEntry &row : log.Read())
        EXPECT_EQ(row.sides, 2) << row.user_id.toStdString();
}

TEST_F(BatchPrintTest, ABatchDrawsItsCardsWithoutBuildingAWidget)
{
    StoreTemplate(ddbb, "two-sided", {"name", "", QRectF(10, 10, 300, 40), {}},
                  TCardFieldSettings{CardKind::Qr, "{user_id}", QRectF(10, 10, 100, 100), {}});
    // The widgets are counted before Prepare, so one made while the template is loaded and kept
    // afterwards would be noticed too. The template has a text and a QR code, so both ways of
    // drawing are covered.
    const qsizetype widgets = QApplication::allWidgets().size();
    cards.Prepare(&api, Db(), "two-sided");
    const TBatchResult result = Print(users.mid(0, 3), TBatchJobs::OneForAll, Out("no-widgets.pdf"));
    EXPECT_EQ(result.printed, 3);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    ExpectCardScreenUntouched();
}

TEST_F(BatchPrintTest, ACardWhoseCodeCannotBeEncodedIsSkippedNotPrintedWrong)
{
    TTextSettings ean;
    ean.Symbology = Symbology::Ean13; // a name is no EAN-13 number
    StoreTemplate(ddbb, "bad-code", {CardKind::Barcode, "{name}", QRectF(10, 10, 300, 100), ean});
    cards.Prepare(&api, Db(), "bad-code");
    const TBatchResult result = Print(users.mid(0, 2), TBatchJobs::PerUser, Out("bad.pdf"));
    EXPECT_EQ(result.printed, 0);
    ASSERT_EQ(result.skipped.size(), 2);
    EXPECT_TRUE(result.skipped[0].contains("cannot be encoded")) << result.skipped[0].toStdString();
    // The file would be numbered 1 of 2. It must not exist, because the code has to be checked
    // before a job is started for the card.
    EXPECT_FALSE(QFile::exists(Out("bad-1.pdf")));
}

namespace {

// A photo no compression makes small, so a card with it makes a large PDF.
QString NoisePhoto()
{
    QImage image(800, 1000, QImage::Format_RGB32);
    // The fixed seed gives the same noise in each run, so the size of the PDF does not vary from
    // one run to the next.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    return ImageToBase64(image);
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty contents, so comparing it with the expected text
    // fails as it should.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(BatchPrintTest, ADiskThatFillsUpKeepsTheFilesThereAndLogsTheCardsAsFailed)
{
    if (!TFileSizeCap::Supported())
        GTEST_SKIP() << "no file size limits here";
    const QString photo = NoisePhoto();
    QList<TBatchUser> large;
    for (const char *id : {"90011", "90012"}) {
        sim.addUserJson(std::string(R"({"user_id":")") + id +
                        R"(","name":"Núñez 김민준","photo_exists":"true",)" + R"("photo":")" +
                        photo.toStdString() + "\"}");
        large << TBatchUser{id, QStringLiteral("Núñez 김민준"), true};
    }
    // The first batch runs without a limit. It shows that these cards can be printed and leaves
    // files whose size is compared with the limit below.
    ASSERT_EQ(Print(large, TBatchJobs::PerUser, Out("measure.pdf")).printed, 2);
    // Room for the log to grow, not for a card.
    const qint64 cap = QFileInfo(Db()).size() + 256 * 1024;
    // If a card's PDF fitted under the limit, the batches below would succeed and the test would
    // prove nothing.
    ASSERT_GT(QFileInfo(Out("measure-1.pdf")).size(), cap);

    // These are the names the two batches will write to: cards-1.pdf and cards-2.pdf for a job per
    // user, and all.pdf for the single job.
    const QStringList before{"cards-1.pdf", "cards-2.pdf", "all.pdf"};
    for (const QString &name : before) {
        QFile file(Out(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a good file of before: " + name.toUtf8());
    }
    const QStringList filesBefore = QDir(Out(QString())).entryList(QDir::Files);
    const std::pair<TBatchJobs, const char *> jobs[] = {{TBatchJobs::PerUser, "cards.pdf"},
                                                        {TBatchJobs::OneForAll, "all.pdf"}};
    for (const auto &[mode, file] : jobs) {
        TBatchResult result;
        {
            // The limit ends with this block, so reading the log and the checks that follow run
            // without it. That is why result is declared outside.
            const TFileSizeCap full(cap);
            result = Print(large, mode, Out(file));
        }
        EXPECT_EQ(result.printed, 0) << file;
        ASSERT_EQ(result.skipped.size(), 2) << file;
        for (const QString &skipped : result.skipped)
            EXPECT_TRUE(skipped.contains("could not be written whole")) << skipped.toStdString();
        // The two newest rows belong to the batch just run. They are sorted because the test asks
        // which users were logged and not in which order.
        QStringList logged = Outcomes(log.Read().mid(0, 2));
        logged.sort();
        EXPECT_EQ(logged, (QStringList{"90011:failed", "90012:failed"})) << file;
    }
    for (const QString &name : before)
        EXPECT_EQ(Contents(Out(name)), "a good file of before: " + name.toUtf8());
    // The list was taken before the two batches, so a temporary file left behind would show up as
    // an extra name.
    EXPECT_EQ(QDir(Out(QString())).entryList(QDir::Files), filesBefore) << "no file left half written";
}

// A written card the server could not take is registered later from its row; every attempt is a row
// of its own, and rows that record no written card are refused with a reason.
TEST_F(BatchPrintTest, RegisterOnACardLogRowRetriesAndAddsARow)
{
    TCardRegistrationSettings{false, "0", "0", "0"}
        .Write(); // the types as chosen; the dialog's option is off
    // A row without a template stands for a card that was written, and gets a number. A row with a
    // template stands for a printed card and has none.
    const auto add = [this](const QString &outcome, const QString &templateName, const QString &state) {
        TCardLogEntry entry;
        entry.time = QDateTime::currentDateTimeUtc();
        entry.user_id = users[1].id;
        entry.user_name = users[1].name;
        entry.template_name = templateName;
        entry.card_number = templateName.isEmpty() ? QStringLiteral("990001") : QString();
        entry.card_holds = entry.card_number;
        entry.outcome = outcome;
        entry.server_state = state;
        log.Add(entry);
    };
    // The page shows the newest row first, so these three appear in reverse: written in row 0,
    // failed in row 1 and printed in row 2.
    add(CardLogOutcome::Printed, "template-2", QString());
    add(CardLogOutcome::Failed, QString(), QString());
    add(CardLogOutcome::Written, QString(), CardServerState::Unreachable);
    TFCardLog page(
        log,
        [this] {
            return TCardPrinting{cards, log, &api, Db()};
        },
        [](const QString &) { return std::nullopt; });
    page.Refresh();
    auto *table = page.findChild<QTableView *>("tblCardLog");
    // The button works on the table's current row, so the row is chosen before the click.
    const auto press = [&](int row) {
        table->setCurrentIndex(table->model()->index(row, 0));
        page.findChild<QPushButton *>("btnLogRegister")->click();
    };

    press(0); // the card written while the server was away
    ASSERT_EQ(page.Shown().size(), 4);
    const TCardLogEntry &attempt = page.Shown()[0];
    EXPECT_EQ(attempt.outcome, CardLogOutcome::Registration);
    EXPECT_EQ(attempt.server_state, CardServerState::Registered);
    EXPECT_EQ(attempt.card_number, QStringLiteral("990001"));
    EXPECT_EQ(attempt.card_holds, QStringLiteral("990001"));
    EXPECT_TRUE(TMsg::lastMessage().contains("registered on the server"))
        << TMsg::lastMessage().toStdString();
    // The simulator's own data for the user is searched, so the card is known to have arrived and
    // not just to have been reported as registered.
    EXPECT_NE(sim.userJson(users[1].id.toStdString()).find("990001"), std::string::npos);

    // The first attempt added a row at the top, so the written card has moved from row 0 to row 1.
    press(1); // the same row again: the server has it now
    ASSERT_EQ(page.Shown().size(), 5);
    EXPECT_EQ(page.Shown()[0].server_state, CardServerState::AlreadyOwn);

    // Two attempts have been added by now, so the failed row has moved from 1 to 3 and the printed
    // one from 2 to 4. A refused press adds no row, so these numbers hold for both cases and the
    // count stays 5.
    const struct
    {
        int row;
        const char *says;
    } refused[] = {{3, "not written"}, {4, "printed card"}};
    for (const auto &c : refused) {
        press(c.row);
        EXPECT_EQ(page.Shown().size(), 5) << c.says;
        EXPECT_TRUE(TMsg::lastMessage().contains(c.says)) << TMsg::lastMessage().toStdString();
    }
}

TEST_F(BatchPrintTest, ACardLogExportTheDiskTakesOnlyInPartIsToldAndKeepsTheFileThere)
{
    if (!TFileSizeCap::Supported())
        GTEST_SKIP() << "no file size limits here";
    // The rows have to need more room than the limit set below. Twenty names of 16 characters are
    // 320 characters already, against 300 bytes.
    for (int i = 0; i < 20; ++i) {
        TCardLogEntry entry;
        entry.time = QDateTime::currentDateTimeUtc();
        entry.user_id = QString::number(i);
        entry.user_name = QStringLiteral("Àngels Núñez 김민준");
        entry.outcome = CardLogOutcome::Printed;
        log.Add(entry);
    }
    TFCardLog page(
        log,
        [this] {
            return TCardPrinting{cards, log, &api, Db()};
        },
        [](const QString &) { return std::nullopt; });
    page.Refresh();
    const QString csv = dir.filePath("log.csv");
    QFile existing(csv);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier");
    existing.close();
    // The export asks for a file name in a dialog; this sets the answer in advance so that the
    // test does not wait for one.
    TDialogs::setNextFileName(csv);
    {
        // Only the click runs under the limit. The checks after the block read the message and the
        // files without it.
        const TFileSizeCap full(300);
        page.findChild<QPushButton *>("btnLogExport")->click();
    }
    EXPECT_TRUE(TMsg::lastMessage().contains("could not be exported to \"" + csv + "\""))
        << TMsg::lastMessage().toStdString();
    EXPECT_TRUE(TMsg::lastMessage().contains("free some space")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(Contents(csv), "earlier");
    // The pattern also matches names that begin with log.csv and go on, so a partly written file
    // beside the old one would be found.
    EXPECT_EQ(QDir(dir.path()).entryList({"log.csv*"}, QDir::Files), QStringList{"log.csv"});
}

namespace {

// The bounds of what is not white on a picture.
QRect Inked(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 245)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST_F(BatchPrintTest, OnSheetPaperEveryCardOfABatchHasItsTrueSizeAndACardPageIsCovered)
{
    const qreal perMm = 50 / 25.4; // Page() draws at 50 dpi
    // A card of 85.60 by 53.98 mm is about 168.5 by 106.3 pixels at 50 dpi. The checks below allow
    // a few pixels for rounding.
    const QSizeF card(85.60 * perMm, 53.98 * perMm);
    struct Case
    {
        const char *label;
        std::optional<QPageSize> page; // none: the print dialog's own paper
        TBatchJobs jobs;
    };
    const Case cases[] = {{"sheet paper, one job", std::nullopt, TBatchJobs::OneForAll},
                          {"sheet paper, a job per card", std::nullopt, TBatchJobs::PerUser},
                          {"card page", CardOutput::CardPageSize(), TBatchJobs::OneForAll}};
    for (const Case &c : cases) {
        const QString file = Out(QString(c.label).replace(' ', '_') + ".pdf");
        QDir().mkpath(Out(QString()));
        // The printer is set up here and not through Print, because the paper and its margins
        // differ from case to case.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        if (c.page) {
            // A card printer prints to the card's edges.
            printer.setPageSize(*c.page);
            printer.setPageMargins(QMarginsF());
        }
        TBatchPrint batch(cards, log, c.jobs);
        ASSERT_EQ(batch.Run(users.mid(0, 2), printer).printed, 2) << c.label;
        // With a job per card the first of the two files has -1 before its suffix; a single job
        // writes to the name itself.
        const QString first = c.jobs == TBatchJobs::PerUser ? TBatchPrint::JobFileName(file, 1, 2) : file;
        const QImage page = Page(first);
        ASSERT_FALSE(page.isNull()) << c.label;
        const QRect inked = Inked(page);
        // On a page of the card's own size the ink has to reach all four edges, so it is compared
        // with the page and the checks for sheet paper are passed over.
        if (c.page) {
            EXPECT_NEAR(inked.width(), page.width(), 2) << c.label;
            EXPECT_NEAR(inked.height(), page.height(), 2) << c.label;
            continue;
        }
        // Twice the card is about 337 pixels. An A4 sheet is about 413 wide at this resolution, so
        // the check tells a sheet from a page cut to the card.
        EXPECT_GT(page.width(), card.width() * 2) << c.label << ": the page is the paper's";
        EXPECT_NEAR(inked.width(), card.width(), 3) << c.label;
        EXPECT_NEAR(inked.height(), card.height(), 3) << c.label;
        // The 20 pixels allowed here are about 10 mm on paper, so the card has to lie near the
        // middle of the sheet but not exactly there.
        EXPECT_NEAR(inked.center().x(), page.width() / 2.0, 20) << c.label;
    }
}
