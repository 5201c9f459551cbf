// The driver through the real serial port code, on a pseudo-terminal served by the simulated reader.
#include "PtyMaster.h"
#include "Rdw125Simulator.h"
#include "ReaderEvents.h"
#include "base/Exception.h"
#include "encoder/RDW125.h"

#include <gtest/gtest.h>

namespace {

class RDW125SerialTest : public ::testing::Test
{
protected:
    bool Connect(int baudrate = 9600)
    {
        return driver.ConnectarSerial({pty->slavePath(), baudrate, 8, 10, 0});
    }

    rdw125sim::Card card;
    std::unique_ptr<rdw125sim::PtyMaster> pty = std::make_unique<rdw125sim::PtyMaster>();
    rdw125sim::Reader reader{*pty, card};
    TRDW125K driver;
    TReaderEvents events{driver};
};

TEST_F(RDW125SerialTest, WriteThenReadBackThroughTheSerialPort)
{
    ASSERT_TRUE(Connect(19200)) << events.messages.join("; ").toStdString();
    driver.TestLink();
    driver.GetFirmwareVersion();
    driver.Write125(RDW125_V1, false, 120423);
    ASSERT_TRUE(events.WaitFor(3));
    driver.Read125();
    ASSERT_TRUE(events.WaitFor(5));
    EXPECT_EQ(events.log,
              QStringList({"link 1", "firmware V01.02", "write 1", "read 1 120423", "biostar 1 0 120423"}));
    EXPECT_EQ(card.number, 120423);
}

TEST_F(RDW125SerialTest, SplitAndNoisyAnswersAreJoined)
{
    reader.switches().answerPieces = 7;
    reader.switches().garbage = true;
    card.number = 0xABCDEF0123;
    ASSERT_TRUE(Connect());
    driver.Read125();
    driver.TestLink();
    ASSERT_TRUE(events.WaitFor(3));
    EXPECT_EQ(events.log,
              QStringList({"read 1 737894400291", QString("biostar 1 171 %1").arg(0xCDEF0123LL), "link 1"}));
}

TEST_F(RDW125SerialTest, AMissingPortGivesNoConnection)
{
    EXPECT_FALSE(driver.ConnectarSerial({pty->slavePath() + "-gone", 9600, 8, 10, 0}));
    ASSERT_EQ(events.messages.size(), 2);
    EXPECT_EQ(events.messages[0], "<vcomm serial: no connection>");
    EXPECT_TRUE(events.messages[1].contains("-gone")) << events.messages[1].toStdString();
}

TEST_F(RDW125SerialTest, AReaderUnpluggedMidwayMakesCommandsFailWithAReason)
{
    ASSERT_TRUE(Connect());
    driver.TestLink();
    ASSERT_TRUE(events.WaitFor(1));
    pty.reset(); // the reader goes away with the line
    // The port reports the loss; the next command then says what is wrong instead of vanishing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                driver.TestLink();
                return false;
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().contains("plugged in")) << e.Message().toStdString();
                return true;
            }
        },
        10000));
}

} // namespace
