// The assign-card dialog against the simulated reader through the real serial port code.
#include "Bs2Simulator.h"
#include "FreshProfile.h"
#include "PtyMaster.h"
#include "Rdw125Simulator.h"
#include "SimulatorCards.h"
#include "base/Exception.h"
#include "canvas/Msg.h"
#include "encoder/AssignCard_RDW125.h"
#include "encoder/CardRegistrationPanel.h"
#include "encoder/CardWriteReport.h"
#include "server_api/BS2_API.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Puts a simulated reader on one end of a pseudo-terminal and the real driver on the other, so a
// button press travels through the dialog, the driver and the serial line before it touches
// `card`. Tests change `card` and the reader's switches directly, then wait for the dialog to show
// the result. Members are destroyed in reverse order: the dialog goes first, then the driver, the
// reader, the pty and the card.
class AssignCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Messages outlive a single test, and several tests check that the last one is empty or
        // starts with "Error:", so one left from an earlier test would mislead them.
        TMsg::reset();
        // A failed ASSERT here makes gtest skip the test body, so the tests can take an open port
        // for granted.
        ASSERT_TRUE(driver.ConnectarSerial({pty->slavePath(), 9600, 8, 10, 0}));
    }

    // The defaults give the numbers used throughout: pattern 12XXXY and user 42 make "12" + "042"
    // + sub-id, so 120420 for sub-id 0 and 120423 for sub-id 3.
    void Open(const QString &userId = "42", const QString &cardType = "Q5", const QString &format = "12XXXY")
    {
        // The assignment below builds the new dialog before it drops the old one, so without this
        // reset both would exist for a moment.
        dialog.reset(); // one dialog on the driver at a time
        dialog =
            std::make_unique<TFAssignCard_RDW125>(nullptr, driver, cardType, TCardFormat(format), userId);
        dialog->show();
    }

    // Finds a control by its Qt object name and exact kind of widget. findChild gives null when
    // nothing matches, so a control renamed in the dialog has to be renamed in these tests too.
    template <typename T> T *Control(const char *name) const { return dialog->findChild<T *>(name); }
    QString Shown() const { return Control<QLineEdit>("E_card_read")->text(); }
    QComboBox *SubId() const { return Control<QComboBox>("CB_card_subid"); }
    void Click(const char *button) { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }

    // Waits until the card field shows `text`, with a bound that only catches hangs.
    bool Shows(const QString &text)
    {
        // qWaitFor keeps processing events between its checks, which lets the dialog take in the
        // reader's answer. It returns as soon as the text matches, so the ten seconds are spent
        // only on a failure.
        return QTest::qWaitFor([&] { return Shown() == text; }, 10000);
    }

    // Shared by the test and the simulated reader: setting a field here changes what the next
    // command meets, and a successful write shows up in `number`.
    rdw125sim::Card card;
    // Held by pointer so that a test can destroy it in mid-run, which looks to the driver like a
    // reader being unplugged.
    std::unique_ptr<rdw125sim::PtyMaster> pty = std::make_unique<rdw125sim::PtyMaster>();
    rdw125sim::Reader reader{*pty, card};
    TRDW125K driver;
    std::unique_ptr<TFAssignCard_RDW125> dialog;
};

// Writes twice on one dialog, so the second round also shows that a finished write leaves the
// dialog ready for another one.
TEST_F(AssignCardTest, WriteThenReadBackShowsTheNumberAndItsSubId)
{
    Open();
    EXPECT_EQ(Control<QLineEdit>("E_card_header")->text(), "12");
    EXPECT_EQ(Control<QLineEdit>("E_card_id")->text(), "042");
    EXPECT_EQ(SubId()->currentText(), "0");
    EXPECT_EQ(dialog->windowTitle(), "Assign Card Id.");
    Click("btnWriteCard");
    EXPECT_EQ(Shown(), "") << "nothing is shown before the answer";
    ASSERT_TRUE(Shows("Card Id.: 120420"));
    EXPECT_EQ(card.number, 120420);

    // The index in the list equals the sub-id, so index 3 turns the last digit of 120420 into 3.
    SubId()->setCurrentIndex(3);
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("Card Id.: 120423"));
    EXPECT_EQ(card.number, 120423);
    EXPECT_FALSE(card.writeProtected);
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << TMsg::lastMessage().toStdString();
}

// A number that was read moves the sub-id list only when the rest of it belongs to the user of the
// dialog. 120427 is 12042 plus 7, so 7 is selected; 990421 does not start with 12042, so the list
// stays as it was.
TEST_F(AssignCardTest, ReadingFindsTheSubIdOfThisUsersCardOnly)
{
    Open();
    card.number = 120427;
    Click("btnReadCard");
    ASSERT_TRUE(Shows("Card Id.: 120427"));
    EXPECT_EQ(SubId()->currentText(), "7");

    // 5 differs both from the 7 found before and from the last digit of 990421, so neither a
    // leftover nor a wrongly taken digit could pass.
    SubId()->setCurrentIndex(5);
    card.number = 990421; // another user's card
    Click("btnReadCard");
    ASSERT_TRUE(Shows("Card Id.: 990421"));
    EXPECT_EQ(SubId()->currentText(), "5");
}

TEST_F(AssignCardTest, FailedWriteAndFailedReadSayWhich)
{
    Open();
    card.writeProtected = true;
    // Any number other than the 120420 about to be written will do; it shows afterwards that the
    // protected card was left alone.
    card.number = 5;
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("<Card Write ERROR>"));
    EXPECT_EQ(card.number, 5);
    card.present = false;
    Click("btnReadCard");
    ASSERT_TRUE(Shows("<Card Read ERROR>"));
}

// Collects one line for each report: the bare number when `Failure()` is empty, otherwise the
// number with the reason.
TEST_F(AssignCardTest, EveryWriteIsReportedWithItsNumberAndWhetherTheCardTookIt)
{
    Open();
    QStringList written;
    // The callback keeps a reference to the local `written`, while the dialog lives on until the
    // fixture is destroyed. Both writes must therefore have ended before this body returns.
    dialog->SetOnWritten([&](const TCardWriteReport &report) {
        const QString failure = report.write.Failure();
        written << QString::number(report.write.number) +
                       (failure.isEmpty() ? QString() : " failed: " + failure);
    });
    SubId()->setCurrentIndex(2);
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("Card Id.: 120422"));
    card.writeProtected = true;
    SubId()->setCurrentIndex(4);
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("<Card Write ERROR>"));
    // Checked without another wait, so a write's report has to arrive no later than the text in
    // the card field. The failed write is listed with the number that was attempted, not the one
    // on the card.
    EXPECT_EQ(written, (QStringList{"120422", "120424 failed: the card did not take the number"}));
}

// The three X give a minimum width, not a limit: 12 + 12345 + 0 becomes 12123450, with no digit of
// the id cut off.
TEST_F(AssignCardTest, ALongerIdIsShownAndWrittenWhole)
{
    Open("12345", "q5");
    EXPECT_EQ(Control<QLineEdit>("E_card_id")->text(), "12345");
    EXPECT_EQ(dialog->card_type(), RDW125_V0); // only "Q5" exactly is the Q5 kind
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("Card Id.: 12123450"));
    EXPECT_EQ(SubId()->currentText(), "0");
}

// 999 + 9999999999 + 0 makes 99999999999990, far above 1099511627775, the largest value that fits
// in forty bits.
TEST_F(AssignCardTest, ANumberBeyondFortyBitsIsRefusedWithAMessage)
{
    Open("9999999999", "Q5", "999XXXY");
    EXPECT_EQ(dialog->card_type(), RDW125_V1);
    Click("btnWriteCard");
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error:")) << TMsg::lastMessage().toStdString();
    EXPECT_TRUE(TMsg::lastMessage().contains("1099511627775")) << TMsg::lastMessage().toStdString();
    // Zero answered commands, together with the untouched card, show that the number was refused
    // before anything was sent to the reader.
    EXPECT_EQ(reader.commandsAnswered(), 0);
    EXPECT_EQ(card.number, 0);
}

TEST_F(AssignCardTest, SlowAndChatteringReaderStillAnswersOnce)
{
    // The three switches together make the answer late, split into four pieces and mixed with
    // stray bytes, so the driver has to assemble it across several reads.
    reader.switches().answerDelayMs = 300;
    reader.switches().answerPieces = 4;
    reader.switches().garbage = true;
    Open();
    Click("btnWriteCard");
    // The dialog stays usable while the answer is on its way.
    SubId()->setCurrentIndex(2);
    // The number is fixed at the moment of the click: sub-id 2, chosen while the write was under
    // way, must not turn it into 120422.
    ASSERT_TRUE(Shows("Card Id.: 120420"));
    EXPECT_EQ(reader.commandsAnswered(), 2); // the write and its read-back
}

TEST_F(AssignCardTest, AReaderUnpluggedMidDialogShowsAnErrorInsteadOfFreezing)
{
    Open();
    pty.reset();
    // The click is part of the condition, so it is repeated until a press reports the error; the
    // loss of the line need not be noticed on the first try. SetUp cleared the messages, so the
    // one found here comes from this test.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Click("btnReadCard");
            return TMsg::lastMessage().startsWith("Error:");
        },
        10000));
    EXPECT_TRUE(TMsg::lastMessage().contains("plugged in")) << TMsg::lastMessage().toStdString();
    EXPECT_TRUE(dialog->isVisible());
}

// The card log's rows of the writes, as the main window keeps them.
class AssignCardLogTest : public AssignCardTest
{
protected:
    // Hides the base version to add a short timeout and a callback that turns each report into a
    // log row. Both belong to the dialog, so they have to be set again for each new one.
    void Open(const QString &cardType = "Q5")
    {
        AssignCardTest::Open("42", cardType);
        dialog->SetAnswerTimeout(300); // a silent reader is found out quickly
        dialog->SetOnWritten(
            [this](const TCardWriteReport &report) { rows << CardWrittenEntry("42", "Ana Puig", report); });
    }

    // Writes the sub-id and waits for its row.
    bool Write(int subId)
    {
        // Waiting for one more row is more reliable than waiting for a text: after two failures in
        // a row the field would already show "<Card Write ERROR>" from the first, and the wait
        // would end too early.
        const int before = int(rows.size());
        SubId()->setCurrentIndex(subId);
        Click("btnWriteCard");
        return QTest::qWaitFor([&] { return rows.size() > before; }, 10000);
    }

    // Flattens a row into one comparable string, such as "120421 failed holds 77". A dash stands
    // for an empty `card_holds`, when it is not known what the card holds.
    static QString Row(const TCardLogEntry &row)
    {
        return row.card_number + " " + row.outcome + " holds " +
               (row.card_holds.isEmpty() ? "-" : row.card_holds);
    }

    QList<TCardLogEntry> rows;
};

// Each answer belongs to the command it answers: a write is judged by what the card reads back.
TEST_F(AssignCardLogTest, TheLogSaysWhatTheCardHoldsAfterTheReadBack)
{
    // The cases run in order on one card and one dialog, so each builds on the one before. The
    // write-protected case expects 120420 because the first case put it there, and the fourth
    // resets the card to undo the read-only one. Reordering them changes the expected rows.
    const struct
    {
        const char *title;
        // Runs just before the write of its own case, so it sees the state that the earlier cases
        // left.
        std::function<void()> arrange;
        int subId;
        QString row;
        QString shown;
    } cases[] = {
        {"written", [] {}, 0, "120420 written holds 120420", "Card Id.: 120420"},
        {"write-protected", [&] { card.writeProtected = true; }, 3, "120423 failed holds 120420",
         "<Card Write ERROR>"},
        {"read-only card",
         [&] {
             card = {true, false, 77, rdw125sim::CardKind::ReadOnly};
         },
         1, "120421 failed holds 77", "<Card Write ERROR>"},
        {"acknowledged without a status",
         [&] {
             card = {};
             reader.switches().bareWriteAnswer = true;
         },
         4, "120424 written holds 120424", "Card Id.: 120424"},
        {"lifted mid-write",
         [&] {
             // Switches last for the whole test, so the bare answer of the previous case has to be
             // turned off by hand.
             reader.switches().bareWriteAnswer = false;
             card.liftedOnWrite = true;
         },
         5, "120425 failed holds -", "<Card Write ERROR>"},
    };
    Open();
    for (const auto &c : cases) {
        c.arrange();
        // An ASSERT, because without a new row `rows.back()` would be the previous case's row, or
        // would not exist at all in the first case.
        ASSERT_TRUE(Write(c.subId)) << c.title;
        EXPECT_EQ(Row(rows.back()).toStdString(), c.row.toStdString())
            << c.title << ": " << rows.back().reason.toStdString();
        EXPECT_EQ(Shown().toStdString(), c.shown.toStdString()) << c.title;
        // The wording of the reason is left open here; the rule is only that a failed row gives
        // one.
        if (rows.back().outcome == CardLogOutcome::Failed) {
            EXPECT_FALSE(rows.back().reason.isEmpty()) << c.title;
        }
    }
}

// Presses Write three times but expects two rows: the press made while the first write waits for
// its answer adds none.
TEST_F(AssignCardLogTest, ASecondWriteWaitsUntilTheFirstHasEnded)
{
    reader.switches().answerDelayMs = 400;
    Open();
    // `Open` sets 300 ms, which is less than the 400 ms this reader takes, so the first write
    // would end as unanswered. The longer limit has to come after `Open`, on the new dialog.
    dialog->SetAnswerTimeout(2000);
    SubId()->setCurrentIndex(0);
    Click("btnWriteCard");
    // A different sub-id makes a write that slipped through recognisable, since it would put
    // 120423 on the card instead of 120420.
    SubId()->setCurrentIndex(3);
    Click("btnWriteCard"); // while the first waits for its answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows.isEmpty(); }, 10000));
    card.writeProtected = true; // the operator swaps in a protected card
    // The same sub-id again, now that the first write has ended. The protected card refuses it,
    // and the read-back finds the 120420 of the first write.
    ASSERT_TRUE(Write(3));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(Row(rows[0]).toStdString(), "120420 written holds 120420");
    EXPECT_EQ(Row(rows[1]).toStdString(), "120423 failed holds 120420");
    EXPECT_EQ(card.number, 120420);
}

// The write command carries a kind byte chosen from the card type: "01" for exactly "Q5", "00" for
// the others tried here, the lower-case "q5" included. The byte and the resulting row are both
// checked, because a wrong kind is noticed only at the read-back.
TEST_F(AssignCardLogTest, TheCardKindByteFollowsTheCardType)
{
    const struct
    {
        QString cardType;
        QByteArray kindByte;
        rdw125sim::CardKind kind;
        QString row;
    } cases[] = {
        {"Q5", "01", rdw125sim::CardKind::Q5, "120420 written holds 120420"},
        // The reader takes the write, yet a Q5 chip programmed as another kind keeps its number.
        {"T5577", "00", rdw125sim::CardKind::Q5, "120420 failed holds 5"},
        {"q5", "00", rdw125sim::CardKind::Rewritable, "120420 written holds 120420"},
    };
    for (const auto &c : cases) {
        // Each case starts from a card that holds 5, so a chip that ignored the write is reported
        // as "holds 5" and not with a number from the case before.
        card = {true, false, 5, c.kind};
        Open(c.cardType);
        ASSERT_TRUE(Write(0)) << c.cardType.toStdString();
        EXPECT_EQ(reader.lastWriteKind(), c.kindByte) << c.cardType.toStdString();
        EXPECT_EQ(Row(rows.back()).toStdString(), c.row.toStdString()) << c.cardType.toStdString();
    }
}

// Two ways out of a silent reader: a write that ends by its timeout, and a read that is still
// waiting when the dialog is closed.
TEST_F(AssignCardLogTest, AReaderThatNeverAnswersIsSaidToAndExitStillCloses)
{
    reader.switches().silent = true;
    Open();
    // The row arrives although no answer does, because the 300 ms limit ends the write as a
    // failure.
    ASSERT_TRUE(Write(0));
    const QString status = Control<QLabel>("L_status")->text();
    EXPECT_TRUE(status.contains("did not answer")) << status.toStdString();
    for (const char *check : {"port", "cable", "baud rate"})
        EXPECT_TRUE(status.contains(check)) << check;
    // With no read-back there is nothing to say about the card, hence the dash.
    EXPECT_EQ(Row(rows.back()).toStdString(), "120420 failed holds -");
    // The timeout has to release the buttons again, otherwise one silent reader would block the
    // dialog for good.
    EXPECT_TRUE(Control<QPushButton>("btnWriteCard")->isEnabled());

    Click("btnReadCard");
    EXPECT_FALSE(Control<QPushButton>("btnWriteCard")->isEnabled()) << "busy while the read waits";
    // Pressed while the read is still unanswered: closing must not wait for the reader.
    Click("btnOk");
    EXPECT_FALSE(dialog->isVisible());
}

// Written cards registered on the simulated server, with the option switched on.
class AssignCardRegistrationTest : public FreshProfileTest
{
protected:
    void SetUp() override
    {
        // An override replaces the base version, so it has to be called by hand, and before
        // `Write` below stores the registration settings.
        FreshProfileTest::SetUp();
        bs2sim::Options options;
        // The test with a hundred cards goes through users 2 to 101, so the server needs at least
        // that many.
        options.users = 120;
        sim = std::make_unique<bs2sim::Simulator>(options);
        const int port = sim->start();
        TResponse response;
        api.Login(response, false, "127.0.0.1", QString::number(port), "admin", "admin", "1");
        ASSERT_TRUE(response.ok);
        TCardRegistrationSettings{true, "0", "0", "0"}.Write();
        ASSERT_TRUE(driver.ConnectarSerial({pty->slavePath(), 9600, 8, 10, 0}));
    }

    // Unlike the other fixtures, this one also hands the dialog the port name and the logged-in
    // server connection, which it needs to register what it writes.
    void Open(const QString &userId)
    {
        dialog.reset();
        dialog = std::make_unique<TFAssignCard_RDW125>(nullptr, driver, "Q5", TCardFormat("12XXXY"), userId,
                                                       pty->slavePath(), &api);
        dialog->SetOnWritten([this](const TCardWriteReport &report) { reports << report; });
        dialog->show();
    }

    template <typename T> T *Control(const char *name) const { return dialog->findChild<T *>(name); }
    QString Status() const { return Control<QLabel>("L_status")->text(); }

    // Clicks the button and waits for the write's report.
    bool Press(const char *button)
    {
        const int before = int(reports.size());
        QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton);
        return QTest::qWaitFor([&] { return reports.size() > before; }, 10000);
    }

    QStringList CardsOf(const QString &userId) const { return CardNumbersOf(*sim, userId); }

    // Gathers the card numbers from the bodies of the recorded requests to /api/cards. It lists
    // what was asked for, whatever the server replied, so a number sent twice appears twice.
    QStringList RegisteredNumbers() const
    {
        QStringList numbers;
        for (const bs2sim::RecordedRequest &request : sim->requests())
            if (request.method == "POST" && request.path == "/api/cards") {
                const QJsonObject body =
                    QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
                for (const QJsonValue row : body["CardCollection"].toObject()["rows"].toArray())
                    numbers << row["card_id"].toString();
            }
        return numbers;
    }

    std::unique_ptr<bs2sim::Simulator> sim;
    TDM_BS2API api{nullptr};
    rdw125sim::Card card;
    std::unique_ptr<rdw125sim::PtyMaster> pty = std::make_unique<rdw125sim::PtyMaster>();
    rdw125sim::Reader reader{*pty, card};
    TRDW125K driver;
    // Declared after `api` and `driver`, which it works with, so it is destroyed before them.
    std::unique_ptr<TFAssignCard_RDW125> dialog;
    QList<TCardWriteReport> reports;
};

// Follows one user through three outcomes, each relying on the state before it: 120420 is
// registered, 120421 turns out to be taken, and a write with the server stopped still reaches the
// card.
TEST_F(AssignCardRegistrationTest, EachOutcomeIsSaidAndATakenNumberOffersAFreshSubId)
{
    Open("42");
    ASSERT_TRUE(Press("btnWriteCard"));
    // `registration` is optional and empty when the server was not asked, so it is checked before
    // it is dereferenced.
    ASSERT_TRUE(reports.back().registration);
    EXPECT_EQ(reports.back().registration->state, CardServerState::Registered);
    EXPECT_TRUE(Status().contains("registered on the server")) << Status().toStdString();
    EXPECT_TRUE(CardsOf("42").contains("120420"));

    // Sub-id 1 is another user's already; 2 is free.
    ASSERT_EQ(TCardRegistration(api, TCardRegistrationSettings::Read()).Register("6", "120421").state,
              CardServerState::Registered);
    // Taken after 120420 was registered, so the comparison below shows that the refused number
    // changed nothing.
    const QStringList cardsBefore = CardsOf("42");
    Control<QComboBox>("CB_card_subid")->setCurrentIndex(1);
    ASSERT_TRUE(Press("btnWriteCard"));
    EXPECT_EQ(reports.back().registration->state, CardServerState::Taken);
    EXPECT_TRUE(Status().contains("(Id.6)")) << Status().toStdString();
    EXPECT_EQ(CardsOf("42"), cardsBefore);
    auto *fresh = Control<QPushButton>("btnFreshSubId");
    ASSERT_TRUE(fresh->isVisible());
    // Sub-id 0 is already this user's own and 1 belongs to user 6, which makes 2 the next free
    // one.
    EXPECT_EQ(fresh->text().toStdString(), "Write sub-id 2");
    // The button does a complete new write, card included: the report carries 120422, and the
    // offer disappears once that number is registered.
    ASSERT_TRUE(Press("btnFreshSubId"));
    EXPECT_EQ(reports.back().write.number, 120422);
    EXPECT_EQ(reports.back().registration->state, CardServerState::Registered);
    EXPECT_FALSE(fresh->isVisible());

    // Only the server goes away; the reader keeps working, so the card is still written and
    // verified.
    sim->stop();
    Control<QComboBox>("CB_card_subid")->setCurrentIndex(5);
    ASSERT_TRUE(Press("btnWriteCard"));
    EXPECT_EQ(reports.back().registration->state, CardServerState::Unreachable);
    EXPECT_TRUE(Status().contains("written but not registered")) << Status().toStdString();
    const TCardLogEntry row = CardWrittenEntry("42", "x", reports.back());
    // The outcome speaks of the card alone, so it stays "written" although the registration
    // failed; that part is kept in `server_state` and in the reason.
    EXPECT_EQ(row.outcome.toStdString(), "written");
    EXPECT_EQ(row.server_state, CardServerState::Unreachable);
    EXPECT_TRUE(row.reason.contains("press Register")) << row.reason.toStdString();
}

TEST_F(AssignCardRegistrationTest, WithTheOptionOffTheServerIsNotAsked)
{
    TCardRegistrationSettings{false, "0", "0", "0"}.Write();
    // The login in SetUp was recorded as well, so the list is emptied to count only what the write
    // causes.
    sim->clearRequests();
    Open("42");
    ASSERT_TRUE(Press("btnWriteCard"));
    EXPECT_TRUE(reports.back().write.Verified());
    // Switched off means no result at all, not a result with some special state.
    EXPECT_FALSE(reports.back().registration);
    EXPECT_TRUE(sim->requests().empty());
}

// A hundred cards in a row: none lost, none registered twice, each on the server once.
TEST_F(AssignCardRegistrationTest, AHundredCardsInARow)
{
    sim->clearRequests();
    QElapsedTimer clock;
    qint64 slowest = 0;
    // Users 2 to 101 make a hundred different numbers, from 120020 to 121010, so any duplicate
    // would come from the code and not from the data.
    for (int user = 2; user < 102; ++user) {
        Open(QString::number(user));
        // Started after `Open`, so the time to build the dialog is not counted.
        clock.start();
        ASSERT_TRUE(Press("btnWriteCard")) << user;
        slowest = qMax(slowest, clock.elapsed());
        ASSERT_TRUE(reports.back().registration) << user;
        EXPECT_EQ(reports.back().registration->state, CardServerState::Registered)
            << user << ": " << reports.back().registration->sentence.toStdString();
        EXPECT_EQ(CardsOf(QString::number(user)).count(QString::number(reports.back().write.number)), 1)
            << user;
    }
    ASSERT_EQ(reports.size(), 100);
    const QStringList registered = RegisteredNumbers();
    // The size of the list shows that no card was left out or sent again, and the size of the set
    // that the hundred numbers are all different.
    EXPECT_EQ(registered.size(), 100);
    EXPECT_EQ(QSet<QString>(registered.cbegin(), registered.cend()).size(), 100);
    // From the press to the outcome on screen, reader and server answers included.
    EXPECT_LT(slowest, 500) << slowest << " ms";
    std::printf("slowest write + read-back + registration: %lld ms\n", static_cast<long long>(slowest));
}

TEST_F(AssignCardRegistrationTest, TheConfigurationPageListsTheServersChoicesAndStoresThem)
{
    TCardRegistrationSettings{false, "", "", ""}.Write();
    // The panel's callback reads this variable at each call, so setting it later lets the same
    // panel find a server.
    TDM_BS2API *server = nullptr;
    TCardRegistrationPanel panel([&] { return server; }, nullptr);
    auto *types = panel.findChild<QComboBox *>("CB_register_card_type");
    auto *formats = panel.findChild<QComboBox *>("CB_register_wiegand");
    // Without a server the button must only point to the login test and leave the lists empty.
    panel.findChild<QPushButton *>("btnRegisterList")->click();
    EXPECT_TRUE(panel.findChild<QLabel *>("L_register_status")->text().contains("login test"));
    EXPECT_EQ(types->count(), 0);

    server = &api;
    panel.findChild<QPushButton *>("btnRegisterList")->click();
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(1).toStdString(), "Wiegand");
    ASSERT_EQ(formats->count(), 2);
    types->setCurrentIndex(1);
    // Qt sends `activated` only when a user picks an entry, not on setCurrentIndex, so the test
    // sends it by hand after moving the index.
    emit types->activated(1);
    formats->setCurrentIndex(1);
    emit formats->activated(1);
    panel.findChild<QCheckBox *>("cbRegisterCards")->setChecked(true);
    // Read back without any further step: the panel stores each choice as it is made.
    const TCardRegistrationSettings stored = TCardRegistrationSettings::Read();
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.cardTypeId.toStdString(), "1");
    EXPECT_EQ(stored.cardTypeType.toStdString(), "1");
    EXPECT_EQ(stored.wiegandFormatId.toStdString(), "1");

    // Shown again, the stored choice stands until the server is asked.
    TCardRegistrationPanel again([] { return nullptr; }, nullptr);
    EXPECT_TRUE(again.findChild<QComboBox *>("CB_register_card_type")->currentText().startsWith("1/1"));
    EXPECT_TRUE(again.findChild<QCheckBox *>("cbRegisterCards")->isChecked());
}

TEST(AssignCardExecute, AMissingReaderIsAConnectionError)
{
    TMsg::reset();
    EXPECT_FALSE(TFAssignCard_RDW125::Execute(nullptr, "", "42", "Q5", "12XXXY",
                                              {"/nonexistent/rdw125", 9600, 8, 10, 0}));
    EXPECT_TRUE(TMsg::lastMessage().startsWith("RDW125 Connnection Error"))
        << TMsg::lastMessage().toStdString();
    // No window may remain, neither shown nor hidden, after a failed connection.
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0);
}

TEST(AssignCardExecute, AFormatOrIdThatMakesNoNumberIsRefusedBeforeThePortOpens)
{
    bool opened = false;
    // Takes the place of the real port and only notes that it was called, so the test can tell
    // whether the input was checked first.
    const TRDW125SerialOpener opener = [&](const TRDW125SerialSettings &) -> std::unique_ptr<QIODevice> {
        opened = true;
        return nullptr;
    };
    // 12XXX has no Y and so no place for the sub-id; the second call has a valid pattern but an id
    // that is no number.
    EXPECT_THROW(TFAssignCard_RDW125::Execute(nullptr, "", "42", "Q5", "12XXX", {"p", 9600, 8, 10, 0},
                                              nullptr, nullptr, opener),
                 Exception);
    EXPECT_THROW(TFAssignCard_RDW125::Execute(nullptr, "", "ana", "Q5", "12XXXY", {"p", 9600, 8, 10, 0},
                                              nullptr, nullptr, opener),
                 Exception);
    EXPECT_FALSE(opened);
}

TEST(AssignCardExecute, ShowsTheDialogModallyWithItsTitleAndAnswersTrueOnExit)
{
    rdw125sim::Card card;
    rdw125sim::PtyMaster pty;
    rdw125sim::Reader reader(pty, card);
    QString title, shown;
    // Execute blocks until the dialog closes, so the clicks are queued beforehand and run inside
    // its event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFAssignCard_RDW125 *>(QApplication::activeModalWidget());
        if (!dialog)
            return; // the test fails below on the empty title, and the dialog is closed by hand there
        title = dialog->windowTitle();
        QTest::mouseClick(dialog->findChild<QPushButton *>("btnWriteCard"), Qt::LeftButton);
        auto *read = dialog->findChild<QLineEdit *>("E_card_read");
        if (!QTest::qWaitFor([&] { return !read->text().isEmpty(); }, 10000))
            ADD_FAILURE() << "no answer shown";
        // Copied out here because the dialog is gone by the time Execute returns; the checks below
        // work on the copies.
        shown = read->text();
        // Ends the modal loop, which lets Execute return true.
        QTest::mouseClick(dialog->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    QTimer failsafe; // closes a dialog the first timer missed, so a failure cannot hang the run
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    failsafe.start(20000);
    EXPECT_TRUE(TFAssignCard_RDW125::Execute(nullptr, "Assign Card Id. to \"Ana Puig (Id.42)\"", "42", "Q5",
                                             "12XXXY", {pty.slavePath(), 9600, 8, 10, 0}));
    EXPECT_EQ(title, "Assign Card Id. to \"Ana Puig (Id.42)\"");
    EXPECT_EQ(shown, "Card Id.: 120420");
    EXPECT_EQ(card.number, 120420);
}

} // namespace
