/*
 * Drives TRDW125K from its public commands down to the bytes and back, without a real serial port.
 * The driver is given an opener that makes its link: a simulated reader in the same process, a raw
 * pipe on which the test writes the reader's bytes itself, or one that fails or records its
 * settings. Commands return before their answers, which arrive through the event loop and are
 * logged in order by TReaderEvents, so tests wait for a running count of events. The last tests
 * cover UDP on the local host and the session that pairs answers with commands.
 */
#include "encoder/RDW125.h"
#include "Loopback.h"
#include "ReaderEvents.h"
#include "base/Exception.h"
#include "encoder/CardWriteSession.h"
#include "encoder/RDW125Frame.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// The driver on the in-process simulated reader.
class RDW125SimulatedTest : public ::testing::Test
{
protected:
    // The driver calls the opener while connecting, and the settings it passes are ignored here.
    // The recorder is attached before Connectar so that the ready message is caught. `reader`
    // points into the link handed over to the driver, so it is usable only after this call and
    // while that link lives.
    bool Connect(rdw125sim::Switches switches = {})
    {
        driver = std::make_unique<TRDW125K>([this, switches](const TRDW125SerialSettings &) {
            auto link = std::make_unique<rdw125sim::InProcessLink>(card, switches);
            reader = &link->reader();
            return link;
        });
        events = std::make_unique<TReaderEvents>(*driver);
        return driver->Connectar(1, 9600, 8, 10, 0);
    }

    // Declared first and so destroyed last, because the link held by the driver works on this
    // card.
    rdw125sim::Card card;
    rdw125sim::Reader *reader = nullptr;
    std::unique_ptr<TRDW125K> driver;
    std::unique_ptr<TReaderEvents> events;
};

TEST_F(RDW125SimulatedTest, EachCommandIsAnsweredThroughItsEvent)
{
    // The top byte 0x12 is 18, and 18 x 2^32 + 0x345678AB = 78187493547.
    card.number = 0x12345678AB;
    ASSERT_TRUE(Connect());
    EXPECT_EQ(events->messages, QStringList({"<vcomm serial: ready>"}));
    EXPECT_TRUE(driver->TestLink());
    EXPECT_TRUE(driver->GetFirmwareVersion());
    EXPECT_TRUE(driver->Read125());
    EXPECT_TRUE(events->log.isEmpty()) << "commands do not wait for their answers";
    ASSERT_TRUE(events->WaitFor(4));
    EXPECT_EQ(events->log, QStringList({"link 1", "firmware V01.02", "read 1 78187493547",
                                        QString("biostar 1 18 %1").arg(0x345678AB)}));
}

TEST_F(RDW125SimulatedTest, AWrittenNumberIsReadBack)
{
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(driver->Write125(RDW125_V1, false, 1234567));
    ASSERT_TRUE(events->WaitFor(1));
    EXPECT_EQ(card.number, 1234567);
    driver->Read125();
    ASSERT_TRUE(events->WaitFor(3));
    EXPECT_EQ(events->log, QStringList({"write 1", "read 1 1234567", "biostar 1 0 1234567"}));

    // The split form writes msb1 x 2^32 + lsb4.
    driver->Write125(RDW125_V0, false, 0xFE, 0x00000002);
    ASSERT_TRUE(events->WaitFor(4));
    EXPECT_EQ(card.number, 0xFE00000002);
    // Each half has its own range: 0x100 is too large for the single high byte, and 2^32 for the
    // low four bytes, although 2^32 as a whole number would fit in 40 bits.
    EXPECT_THROW(driver->Write125(RDW125_V0, false, 0x100, 0), Exception);
    EXPECT_THROW(driver->Write125(RDW125_V0, false, 0, 0x100000000), Exception);
}

TEST_F(RDW125SimulatedTest, MissingAndProtectedCardsFail)
{
    card.writeProtected = true;
    card.number = 77;
    ASSERT_TRUE(Connect());
    driver->Write125(RDW125_V0, false, 5);
    ASSERT_TRUE(events->WaitFor(1));
    EXPECT_EQ(card.number, 77);
    card.present = false;
    driver->Read125();
    // The count runs on: one event for the write and two for the read, which reports zeros when no
    // card is there.
    ASSERT_TRUE(events->WaitFor(3));
    EXPECT_EQ(events->log, QStringList({"write 0", "read 0 0", "biostar 0 0 0"}));
}

TEST_F(RDW125SimulatedTest, SplitSlowAndNoisyAnswersRaiseEachEventOnce)
{
    rdw125sim::Switches switches;
    switches.answerPieces = 5;
    switches.answerDelayMs = 50;
    switches.garbage = true;
    card.number = 42;
    ASSERT_TRUE(Connect(switches));
    driver->TestLink();
    driver->Read125();
    driver->Write125(RDW125_V0, true, 43);
    ASSERT_TRUE(events->WaitFor(4));
    driver->TestLink(); // a last answer after which nothing else may have come
    ASSERT_TRUE(events->WaitFor(5));
    EXPECT_EQ(events->log, QStringList({"link 1", "read 1 42", "biostar 1 0 42", "write 1", "link 1"}));
    EXPECT_TRUE(card.writeProtected);
    // Four commands made five events, as the read counts twice. The closing link 1 shows that no
    // repeated event came before it.
    EXPECT_EQ(reader->commandsAnswered(), 4);
}

TEST_F(RDW125SimulatedTest, ANumberBeyondFortyBitsIsNotSent)
{
    ASSERT_TRUE(Connect());
    EXPECT_THROW(driver->Write125(RDW125_V0, false, TRDW125Frame::CardNumberLimit), Exception);
    // Serves as a marker: had the refused write gone out, its answer would stand before this one
    // in the log.
    driver->TestLink();
    ASSERT_TRUE(events->WaitFor(1));
    EXPECT_EQ(events->log, QStringList({"link 1"}));
    EXPECT_EQ(reader->commandsAnswered(), 1);
    EXPECT_EQ(card.number, 0);
}

// The driver on a raw pipe whose far end the test writes, byte by byte if need be.
class RDW125RawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver = std::make_unique<TRDW125K>([this](const TRDW125SerialSettings &) {
            // The near end is joined to `far` before the driver takes it over. `far` is declared
            // before the driver, so it outlives the end it is joined to.
            auto near = std::make_unique<rdw125sim::PipeEnd>();
            rdw125sim::PipeEnd::Join(*near, far);
            return near;
        });
        events = std::make_unique<TReaderEvents>(*driver);
        ASSERT_TRUE(driver->Connectar(1, 9600, 8, 10, 0));
    }

    // Sends bytes from the reader's side and lets the event loop deliver them.
    void FromReader(const QByteArray &bytes)
    {
        far.write(bytes);
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    rdw125sim::PipeEnd far;
    std::unique_ptr<TRDW125K> driver;
    std::unique_ptr<TReaderEvents> events;
};

TEST_F(RDW125RawTest, CommandsGoOutAsOneFrameEach)
{
    QByteArray sent;
    // Bytes may arrive over several turns, so they are collected until both frames are there: 10
    // bytes for the link test and 24 for the write (STX, 20 digits, 2 checksum digits, ETX).
    QObject::connect(&far, &QIODevice::readyRead, [&] { sent += far.readAll(); });
    driver->TestLink();
    driver->Write125(RDW125_V1, false, 1234567);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 10 + 24; }, 10000));
    EXPECT_EQ(sent, QByteArray::fromHex("02303131303030323203") + "\x02"
                                                                  "0113070100000012D687F9\x03");
}

TEST_F(RDW125RawTest, AnAnswerInPiecesIsProcessedOnceItsEtxArrives)
{
    // The five number bytes are 00 00 00 00 FF, hence 255; the closing 00 is not part of the
    // number.
    const QByteArray answer = TRDW125Frame::Command("01920600000000FF00");
    for (qsizetype at = 0; at + 1 < answer.size(); ++at)
        FromReader(answer.mid(at, 1));
    EXPECT_TRUE(events->log.isEmpty());
    // Unfinished input can be read through cRebut, STX included, and is gone once the frame is
    // complete.
    EXPECT_EQ(driver->cRebut(), answer.chopped(1));
    FromReader(answer.right(1));
    ASSERT_TRUE(events->WaitFor(2));
    EXPECT_EQ(events->log, QStringList({"read 1 255", "biostar 1 0 255"}));
    EXPECT_TRUE(driver->cRebut().isEmpty());
}

TEST_F(RDW125RawTest, BadFramesRaiseNothingAndUnknownCodesAreReported)
{
    QByteArray badChecksum = TRDW125Frame::Command("019000");
    // Index 7 is the first checksum digit, after STX and six characters: 2A becomes FA.
    badChecksum[7] = 'F';
    FromReader(badChecksum);
    FromReader("\x02"
               "0192061234567890\x03"); // too short for its length
    FromReader("\x02"
               "01920612345678zz00EA\x03");                 // not hex
    FromReader(QByteArray(TRDW125Receiver::Cap + 10, 'x')); // chatter
    FromReader(TRDW125Frame::Command("01A500"));
    // The one answer here that raises an event. It comes last, so once it is logged the bad input
    // before it has been dealt with.
    FromReader(TRDW125Frame::Command("01930101"));
    ASSERT_TRUE(events->WaitFor(1));
    EXPECT_EQ(events->log, QStringList({"write 0"}));
    EXPECT_EQ(events->messages, QStringList({"<vcomm serial: ready>", "RDW125K: UNKNOWN A5 ANSWER"}));
}

TEST(RDW125Connection, AnOpenerThatFailsGivesNoLinkAndNoCommand)
{
    // The return type is spelled out because a body that just throws would be deduced as void,
    // which does not fit the opener.
    TRDW125K driver([](const TRDW125SerialSettings &settings) -> std::unique_ptr<QIODevice> {
        throw Exception("cannot open " + settings.portName);
    });
    TReaderEvents events(driver);
    EXPECT_FALSE(driver.Connectar(7, 9600, 8, 10, 0));
    EXPECT_EQ(events.messages,
              QStringList({"<vcomm serial: no connection>", "cannot open " + TRDW125K::SerialPortName(7)}));
    EXPECT_FALSE(driver.TestLink());
    EXPECT_FALSE(driver.Read125());
}

TEST(RDW125Connection, PortNumbersNameTheSystemsSerialPorts)
{
#ifdef Q_OS_WIN
    EXPECT_EQ(TRDW125K::SerialPortName(3), "COM3");
#else
    // Port numbers start at 1 but the ttyS devices at 0, hence the shift by one.
    EXPECT_EQ(TRDW125K::SerialPortName(1), "/dev/ttyS0");
    EXPECT_EQ(TRDW125K::SerialPortName(3), "/dev/ttyS2");
#endif
}

TEST(RDW125Connection, SerialSettingsOutsideTheTablesAreRefused)
{
    for (const TRDW125SerialSettings &settings :
         {TRDW125SerialSettings{"x", 115200, 8, 10, 0}, TRDW125SerialSettings{"x", 0, 8, 10, 0},
          TRDW125SerialSettings{"x", 9600, 4, 10, 0}}) {
        try {
            TRDW125K::OpenSerialPort(settings);
            ADD_FAILURE() << settings.baudrate << " " << settings.databits << " accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains("\"x\"")) << e.Message().toStdString();
        }
    }
}

class RDW125IniTest : public ::testing::Test
{
protected:
    QString Ini(const QByteArray &text)
    {
        EXPECT_TRUE(folder.isValid());
        QFile file(folder.filePath("rdw.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // The QFile closes as it goes out of scope, so the text is on disk before the driver opens
        // the path. A further call replaces the earlier content.
        return file.fileName();
    }

    QTemporaryDir folder;
    std::vector<TRDW125SerialSettings> opened;
    TRDW125K driver{[this](const TRDW125SerialSettings &settings) -> std::unique_ptr<QIODevice> {
        opened.push_back(settings);
        return std::make_unique<rdw125sim::PipeEnd>();
    }};
};

TEST_F(RDW125IniTest, TheSectionChoosesTheLinkWithItsDefaults)
{
    EXPECT_TRUE(driver.Connectar(Ini("[r]\nComm=Serial\nPortNum=2\nParity=2\n"), "r"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].portName, TRDW125K::SerialPortName(2));
    // The section gives just the port and the parity; these three values are the defaults.
    EXPECT_EQ(opened[0].baudrate, 9600);
    EXPECT_EQ(opened[0].databits, 8);
    EXPECT_EQ(opened[0].stopbits, 10);
    EXPECT_EQ(opened[0].parity, 2);
    EXPECT_EQ(driver.comunicacio(), CommSerie);

    EXPECT_TRUE(driver.Connectar(Ini("[r]\nComm=Udp\nPortRecv=0\n"), "r"));
    EXPECT_EQ(driver.comunicacio(), CommUdp);
    // The value of Comm is compared with its case, so `serial` is refused, as are a missing key
    // and a missing section.
    for (const QByteArray &text :
         {QByteArray("[r]\nComm=serial\n"), QByteArray("[r]\n"), QByteArray("[s]\nComm=Serial\n")})
        EXPECT_FALSE(driver.Connectar(Ini(text), "r")) << text.constData();
    // Neither UDP nor the refused sections reach the serial opener.
    EXPECT_EQ(opened.size(), 1u);
}

TEST(RDW125Udp, FramesGoAsDatagramsAndAnswersComeBack)
{
    QUdpSocket reader;
    ASSERT_TRUE(reader.bind(QHostAddress::LocalHost, 0));
    QUdpSocket probe; // a free port for the driver to listen on
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 listen = probe.localPort();
    // Released before Connectar, so that the driver can bind the same port.
    probe.close();

    TRDW125K driver;
    TReaderEvents events(driver);
    ASSERT_TRUE(driver.Connectar("127.0.0.1", reader.localPort(), listen));
    EXPECT_EQ(events.messages, QStringList({"<vcomm udp: ready>"}));
    EXPECT_TRUE(driver.TestLink());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.hasPendingDatagrams(); }, 10000));
    EXPECT_EQ(reader.receiveDatagram().data(), TRDW125Frame::Command("011000"));
    reader.writeDatagram(TRDW125Frame::Command("019000"), QHostAddress::LocalHost, listen);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.log, QStringList({"link 1"}));
}

// One command at a time: a second one waits until the first has ended, and an answer that comes
// after its command timed out is taken for no other.
TEST_F(RDW125SimulatedTest, TheSessionMatchesEachAnswerToItsCommand)
{
    rdw125sim::Switches switches;
    switches.answerDelayMs = 200;
    ASSERT_TRUE(Connect(switches));
    TCardWriteSession session(*driver, RDW125_V1, "COM9");
    QList<TCardWriteResult> written;
    QStringList said;
    session.OnWritten = [&](const TCardWriteResult &result) { written << result; };
    session.OnRead = [&](std::optional<qint64> number) {
        said << "read " + QString::number(number.value_or(-1));
    };
    session.OnNoAnswer = [&](const QString &message) { said << message; };
    int readsArrived = 0; // every read answer the driver takes in, whether the session wants it or not
    // Replaces the recorder's handler. Reading back the written number makes 1, and the late
    // answer of the read that timed out makes 2.
    driver->OnRead_BioStar = [&](bool, qint64, qint64) { ++readsArrived; };

    ASSERT_TRUE(session.Write(120420));
    EXPECT_FALSE(session.Write(120423)) << "refused while the first waits";
    EXPECT_FALSE(session.Read());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written.isEmpty(); }, 10000));
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].number, 120420);
    EXPECT_TRUE(written[0].Verified());
    EXPECT_EQ(card.number, 120420);

    // Shorter than the reader's delay of 200 ms, so this read times out before its answer comes.
    session.SetAnswerTimeout(50);
    ASSERT_TRUE(session.Read());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 10000));
    EXPECT_TRUE(said[0].contains("\"COM9\" did not answer")) << said[0].toStdString();
    // The late answer arrives while nothing waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readsArrived == 2; }, 10000));
    EXPECT_EQ(said.size(), 1);
    session.SetAnswerTimeout(2000);
    // A new number tells this answer from the late one, read while the card still held 120420. The
    // timeout of 2000 ms now leaves room for the delay.
    card.number = 7;
    ASSERT_TRUE(session.Read());
    ASSERT_TRUE(QTest::qWaitFor([&] { return said.size() == 2; }, 10000));
    EXPECT_EQ(said[1].toStdString(), "read 7");
}

} // namespace
