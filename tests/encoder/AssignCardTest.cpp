// The assign-card dialog against the simulated reader through the real serial port code.
#include "PtyMaster.h"
#include "Rdw125Simulator.h"
#include "base/Exception.h"
#include "canvas/Msg.h"
#include "encoder/AssignCard_RDW125.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class AssignCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TMsg::reset();
        ASSERT_TRUE(driver.ConnectarSerial({pty->slavePath(), 9600, 8, 10, 0}));
    }

    void Open(const QString &userId = "42", const QString &cardType = "Q5", const QString &format = "12XXXY")
    {
        dialog =
            std::make_unique<TFAssignCard_RDW125>(nullptr, driver, cardType, TCardFormat(format), userId);
        dialog->show();
    }

    template <typename T> T *Control(const char *name) const { return dialog->findChild<T *>(name); }
    QString Shown() const { return Control<QLineEdit>("E_card_read")->text(); }
    QComboBox *SubId() const { return Control<QComboBox>("CB_card_subid"); }
    void Click(const char *button) { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }

    // Waits until the card field shows `text`, with a bound that only catches hangs.
    bool Shows(const QString &text)
    {
        return QTest::qWaitFor([&] { return Shown() == text; }, 10000);
    }

    rdw125sim::Card card;
    std::unique_ptr<rdw125sim::PtyMaster> pty = std::make_unique<rdw125sim::PtyMaster>();
    rdw125sim::Reader reader{*pty, card};
    TRDW125K driver;
    std::unique_ptr<TFAssignCard_RDW125> dialog;
};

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

    SubId()->setCurrentIndex(3);
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("Card Id.: 120423"));
    EXPECT_EQ(card.number, 120423);
    EXPECT_FALSE(card.writeProtected);
    EXPECT_TRUE(TMsg::lastMessage().isEmpty()) << TMsg::lastMessage().toStdString();
}

TEST_F(AssignCardTest, ReadingFindsTheSubIdOfThisUsersCardOnly)
{
    Open();
    card.number = 120427;
    Click("btnReadCard");
    ASSERT_TRUE(Shows("Card Id.: 120427"));
    EXPECT_EQ(SubId()->currentText(), "7");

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
    card.number = 5;
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("<Card Write ERROR>"));
    EXPECT_EQ(card.number, 5);
    card.present = false;
    Click("btnReadCard");
    ASSERT_TRUE(Shows("<Card Read ERROR>"));
}

TEST_F(AssignCardTest, EveryWriteIsReportedWithItsNumberAndWhetherTheCardTookIt)
{
    Open();
    QStringList written;
    dialog->SetOnWritten([&](const QString &number, const QString &failure) {
        written << number + (failure.isEmpty() ? QString() : " failed: " + failure);
    });
    SubId()->setCurrentIndex(2);
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("Card Id.: 120422"));
    card.writeProtected = true;
    SubId()->setCurrentIndex(4);
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("<Card Write ERROR>"));
    EXPECT_EQ(written, (QStringList{"120422", "120424 failed: the card did not take the number"}));
}

TEST_F(AssignCardTest, ALongerIdIsShownAndWrittenWhole)
{
    Open("12345", "q5");
    EXPECT_EQ(Control<QLineEdit>("E_card_id")->text(), "12345");
    EXPECT_EQ(dialog->card_type(), RDW125_V0); // only "Q5" exactly is the Q5 kind
    Click("btnWriteCard");
    ASSERT_TRUE(Shows("Card Id.: 12123450"));
    EXPECT_EQ(SubId()->currentText(), "0");
}

TEST_F(AssignCardTest, ANumberBeyondFortyBitsIsRefusedWithAMessage)
{
    Open("9999999999", "Q5", "999XXXY");
    EXPECT_EQ(dialog->card_type(), RDW125_V1);
    Click("btnWriteCard");
    EXPECT_TRUE(TMsg::lastMessage().startsWith("Error:")) << TMsg::lastMessage().toStdString();
    EXPECT_TRUE(TMsg::lastMessage().contains("1099511627775")) << TMsg::lastMessage().toStdString();
    EXPECT_EQ(reader.commandsAnswered(), 0);
    EXPECT_EQ(card.number, 0);
}

TEST_F(AssignCardTest, SlowAndChatteringReaderStillAnswersOnce)
{
    reader.switches().answerDelayMs = 300;
    reader.switches().answerPieces = 4;
    reader.switches().garbage = true;
    Open();
    Click("btnWriteCard");
    // The dialog stays usable while the answer is on its way.
    SubId()->setCurrentIndex(2);
    ASSERT_TRUE(Shows("Card Id.: 120420"));
    EXPECT_EQ(reader.commandsAnswered(), 2); // the write and its read-back
}

TEST_F(AssignCardTest, AReaderUnpluggedMidDialogShowsAnErrorInsteadOfFreezing)
{
    Open();
    pty.reset();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Click("btnReadCard");
            return TMsg::lastMessage().startsWith("Error:");
        },
        10000));
    EXPECT_TRUE(TMsg::lastMessage().contains("plugged in")) << TMsg::lastMessage().toStdString();
    EXPECT_TRUE(dialog->isVisible());
}

TEST(AssignCardExecute, AMissingReaderIsAConnectionError)
{
    TMsg::reset();
    EXPECT_FALSE(TFAssignCard_RDW125::Execute(nullptr, "", "42", "Q5", "12XXXY", 3, 9600, 8, 10, 0,
                                              "/nonexistent/rdw125"));
    EXPECT_TRUE(TMsg::lastMessage().startsWith("RDW125 Connnection Error"))
        << TMsg::lastMessage().toStdString();
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0);
}

TEST(AssignCardExecute, AFormatOrIdThatMakesNoNumberIsRefusedBeforeThePortOpens)
{
    bool opened = false;
    const TRDW125SerialOpener opener = [&](const TRDW125SerialSettings &) -> std::unique_ptr<QIODevice> {
        opened = true;
        return nullptr;
    };
    EXPECT_THROW(TFAssignCard_RDW125::Execute(nullptr, "", "42", "Q5", "12XXX", 3, 9600, 8, 10, 0, {},
                                              nullptr, opener),
                 Exception);
    EXPECT_THROW(TFAssignCard_RDW125::Execute(nullptr, "", "ana", "Q5", "12XXXY", 3, 9600, 8, 10, 0, {},
                                              nullptr, opener),
                 Exception);
    EXPECT_FALSE(opened);
}

TEST(AssignCardExecute, ShowsTheDialogModallyWithItsTitleAndAnswersTrueOnExit)
{
    rdw125sim::Card card;
    rdw125sim::PtyMaster pty;
    rdw125sim::Reader reader(pty, card);
    QString title, shown;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFAssignCard_RDW125 *>(QApplication::activeModalWidget());
        if (!dialog)
            return; // the test fails below on the empty title, and the dialog is closed by hand there
        title = dialog->windowTitle();
        QTest::mouseClick(dialog->findChild<QPushButton *>("btnWriteCard"), Qt::LeftButton);
        auto *read = dialog->findChild<QLineEdit *>("E_card_read");
        if (!QTest::qWaitFor([&] { return !read->text().isEmpty(); }, 10000))
            ADD_FAILURE() << "no answer shown";
        shown = read->text();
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
                                             "12XXXY", 3, 9600, 8, 10, 0, pty.slavePath()));
    EXPECT_EQ(title, "Assign Card Id. to \"Ana Puig (Id.42)\"");
    EXPECT_EQ(shown, "Card Id.: 120420");
    EXPECT_EQ(card.number, 120420);
}

} // namespace
