// The driver through the real serial port code, on a pseudo-terminal served by the simulated reader.
#include "PtyMaster.h"
#include "Rdw125Simulator.h"
#include "ReaderEvents.h"
#include "base/Exception.h"
#include "encoder/QtSerialPort.h"
#include "encoder/RDW125.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Members are built in the order declared, and the order matters: the reader needs the
// pseudo-terminal and the card, the recorder needs the driver. The terminal sits behind a pointer
// so that a test can cut the line midway.
class RDW125SerialTest : public ::testing::Test
{
protected:
    bool Connect(int baudrate = 9600)
    {
        // Stop bits are given in tenths, so 10 is one stop bit; parity 0 is none.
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
    // One read raises two events, OnRead and OnRead_BioStar, so the total goes from 3 to 5.
    ASSERT_TRUE(events.WaitFor(5));
    EXPECT_EQ(events.log,
              QStringList({"link 1", "firmware V01.02", "write 1", "read 1 120423", "biostar 1 0 120423"}));
    EXPECT_EQ(card.number, 120423);
}

TEST_F(RDW125SerialTest, SplitAndNoisyAnswersAreJoined)
{
    reader.switches().answerPieces = 7;
    reader.switches().garbage = true;
    // Reported whole and split: the top byte 0xAB is 171, and 171 x 2^32 + 0xCDEF0123 =
    // 737894400291.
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
    // The status comes first, then the reason with the port's name; the failure is returned, not
    // thrown.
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
            // Each poll sends a command. Until the driver has noticed the loss, TestLink returns
            // normally and the wait goes on; afterwards it throws.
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

// What a pseudo-terminal cannot carry (1.5 stop bits, 14400 and 56000 baud) is checked here.
TEST(QtSerialLine, TheReadersSettingsMapToTheSerialPortsValues)
{
    // Stop bits 10 and 15 give one and one and a half, and the other values here (20, 0, 11) give
    // two. Nine data bits fall back to 8, and parities 4 and 7 both become space parity.
    const struct
    {
        TRDW125SerialSettings settings;
        TQtSerialLine line;
    } cases[] = {
        {{"p", 9600, 8, 10, 0}, {9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoParity}},
        {{"p", 14400, 7, 15, 1},
         {14400, QSerialPort::Data7, QSerialPort::OneAndHalfStop, QSerialPort::OddParity}},
        {{"p", 56000, 6, 20, 2}, {56000, QSerialPort::Data6, QSerialPort::TwoStop, QSerialPort::EvenParity}},
        {{"p", 1200, 5, 0, 3}, {1200, QSerialPort::Data5, QSerialPort::TwoStop, QSerialPort::MarkParity}},
        {{"p", 57600, 9, 11, 4}, {57600, QSerialPort::Data8, QSerialPort::TwoStop, QSerialPort::SpaceParity}},
        {{"p", 2400, 8, 10, 7}, {2400, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::SpaceParity}},
    };
    for (const auto &c : cases) {
        const TQtSerialLine line = QtSerialLineOf(c.settings);
        const QString title = QString("%1 baud, %2 data bits, stop bits %3, parity %4")
                                  .arg(c.settings.baudrate)
                                  .arg(c.settings.databits)
                                  .arg(c.settings.stopbits)
                                  .arg(c.settings.parity);
        EXPECT_EQ(line.baudRate, c.line.baudRate) << title.toStdString();
        EXPECT_EQ(line.dataBits, c.line.dataBits) << title.toStdString();
        EXPECT_EQ(line.stopBits, c.line.stopBits) << title.toStdString();
        EXPECT_EQ(line.parity, c.line.parity) << title.toStdString();
    }
}

// A reader set to 9600 baud, odd parity and one stop bit hears a line set otherwise only as noise,
// and answers nothing. (A pseudo-terminal refuses even parity outright and carries no data bits.)
TEST_F(RDW125SerialTest, TheReaderAnswersOnlyALineSetAsItIs)
{
    const rdw125sim::LineSettings expected{9600, 8, 'O', 1};
    // The check looks at the pseudo-terminal's own settings, so it tests what the driver really
    // set on the line and not what it was asked for.
    reader.SetLineCheck([&] { return pty->LineIs(expected); });
    // The first case matches the reader; each of the others changes one setting, so a silent
    // reader can be put down to that setting.
    const struct
    {
        const char *title;
        TRDW125SerialSettings settings;
        bool answered;
    } cases[] = {
        {"as the reader is set", {pty->slavePath(), 9600, 8, 10, 1}, true},
        {"no parity", {pty->slavePath(), 9600, 8, 10, 0}, false},
        {"mark parity", {pty->slavePath(), 9600, 8, 10, 3}, false},
        {"space parity", {pty->slavePath(), 9600, 8, 10, 4}, false},
        {"two stop bits", {pty->slavePath(), 9600, 8, 20, 1}, false},
        {"another rate", {pty->slavePath(), 19200, 8, 10, 1}, false},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(driver.ConnectarSerial(c.settings))
            << c.title << events.messages.join("; ").toStdString();
        // The counters run on through all the cases, so each case compares with the values from
        // before its own command.
        const int heard = reader.commandsHeard(), answered = reader.commandsAnswered();
        driver.TestLink();
        // Waits until the command is heard, not answered: the silent cases get no answer and would
        // run into the timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.commandsHeard() > heard; }, 10000)) << c.title;
        EXPECT_EQ(reader.commandsAnswered() > answered, c.answered) << c.title;
    }
}

TEST_F(RDW125SerialTest, AVanishedDeviceClosesThePortOnceAndSaysSo)
{
    ASSERT_TRUE(Connect());
    QStringList lost;
    // TReaderEvents does not set this handler. Collecting the reasons in a list, and not in a
    // flag, makes a second call visible.
    driver.OnLinkLost = [&](const QString &reason) { lost << reason; };
    pty.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 10000));
    // A port left open reports its failure again on every turn of the event loop.
    for (int turn = 0; turn < 1000; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(lost.size(), 1);
    // One message is taken by the successful connection, which leaves room for one about the loss.
    EXPECT_LE(events.messages.size(), 2) << events.messages.mid(0, 5).join("; ").toStdString();
    // After a loss a command throws, whereas a driver that had no link to begin with returns
    // false.
    EXPECT_THROW(driver.TestLink(), Exception);
}

} // namespace
