/*
 * Checks the wire format of the reader's frames byte by byte, and the receiver that cuts frames
 * out of a stream. Command wraps a text in STX, checksum and ETX; Parse undoes this and gives an
 * empty optional for a frame it refuses. The receiver is fed pieces, noise and cut frames, and
 * what it hands out is compared with whole frames. It all runs on plain byte arrays, with no port
 * or event loop.
 */
#include "encoder/RDW125Frame.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

namespace {

QByteArray Answer(const QByteArray &text)
{
    return TRDW125Frame::Command(text);
}

TEST(RDW125Frame, CommandsAreTheReadersExactBytes)
{
    EXPECT_EQ(TRDW125Frame::Command(TRDW125Frame::TestLinkText()),
              QByteArray::fromHex("02303131303030323203"));
    // Address 01, code 13, length 07, then version 01, flag 00 and five number bytes: 1234567 is
    // 0x12D687, padded to 000012D687. The literal is split after \x02 because a hex escape takes
    // in all the hex digits that follow it.
    EXPECT_EQ(TRDW125Frame::Command(TRDW125Frame::WriteText(RDW125_V1, false, 1234567)),
              "\x02"
              "0113070100000012D687"
              "F9"
              "\x03");
    EXPECT_EQ(TRDW125Frame::WriteText(RDW125_V0, true, 0x12345678AB), "01130700FF12345678AB");
    EXPECT_EQ(TRDW125Frame::WriteText(RDW125_V0, false, TRDW125Frame::CardNumberLimit - 1),
              "0113070000FFFFFFFFFF");
    // The sum is over the characters, not the bytes they spell: 4 x 0x30 + 2 x 0x31 = 290 = 0x122,
    // of which 22 is kept.
    EXPECT_EQ(TRDW125Frame::Checksum("011000"), "22");
    // Large sums wrap at 256 and keep two digits.
    EXPECT_EQ(TRDW125Frame::Checksum(QByteArray(3, '\x80') + "\x7F"), "FF");
    EXPECT_EQ(TRDW125Frame::Checksum(QByteArray(2, '\x80')), "00");
}

TEST(RDW125Frame, NumbersThatDoNotFitFortyBitsAreRefused)
{
    // The limit is 2^40, the first number that needs more than five bytes.
    for (const qint64 id : {TRDW125Frame::CardNumberLimit, TRDW125Frame::CardNumberLimit * 16, qint64(-1)}) {
        try {
            TRDW125Frame::WriteText(RDW125_V1, false, id);
            ADD_FAILURE() << id << " was written";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::number(id))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("40 bits")) << e.Message().toStdString();
        }
    }
}

struct GoodAnswerCase
{
    const char *title;
    QByteArray frame;
    int opcode;
    QByteArray firmware;
    bool correcte;
    qint64 id, msb1, lsb4;
};

TEST(RDW125Frame, EachAnswerCodeIsDecoded)
{
    // The frame ends in two checksum digits and ETX, so size - 3 is the first digit. This text
    // sums to 398 = 0x18E; its checksum 8E has a letter, without which lower case would change
    // nothing.
    QByteArray lowerChecksum = Answer("01930100");
    lowerChecksum.replace(lowerChecksum.size() - 3, 2,
                          lowerChecksum.mid(lowerChecksum.size() - 3, 2).toLower());
    // A read is good when it has six data bytes: five for the number and one whose value (00 or 7f
    // here) does not decide. A well-framed read of another length still parses, with correcte
    // false and zero numbers.
    const GoodAnswerCase cases[] = {
        {"link test", Answer("019000"), 0x90, "", false, 0, 0, 0},
        {"firmware", Answer("0191020102"), 0x91, "V01.02", false, 0, 0, 0},
        {"read, six bytes", Answer("01920612345678AB00"), 0x92, "", true, 0x12345678AB, 0x12, 0x345678AB},
        {"read, lower-case digits", Answer("019206ff000000017f"), 0x92, "", true, 0xFF00000001, 0xFF, 1},
        {"read failed, one byte", Answer("01920101"), 0x92, "", false, 0, 0, 0},
        {"read of another length", Answer("0192051234567890"), 0x92, "", false, 0, 0, 0},
        {"written", Answer("01930100"), 0x93, "", true, 0, 0, 0},
        {"checksum in lower case", lowerChecksum, 0x93, "", true, 0, 0, 0},
        {"write failed", Answer("01930101"), 0x93, "", false, 0, 0, 0},
        {"unknown code", Answer("01A500"), 0xA5, "", false, 0, 0, 0},
        {"other address field", Answer("FF9000"), 0x90, "", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const auto answer = TRDW125Frame::Parse(c.frame);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(answer.has_value()) << c.title;
        EXPECT_EQ(answer->opcode, c.opcode) << c.title;
        EXPECT_EQ(answer->firmware, c.firmware) << c.title;
        EXPECT_EQ(answer->correcte, c.correcte) << c.title;
        EXPECT_EQ(answer->id, c.id) << c.title;
        EXPECT_EQ(answer->msb1, c.msb1) << c.title;
        EXPECT_EQ(answer->lsb4, c.lsb4) << c.title;
    }
}

TEST(RDW125Frame, BrokenAnswersAreRefused)
{
    QByteArray badChecksum = Answer("01930100");
    badChecksum[badChecksum.size() - 2] = badChecksum.at(badChecksum.size() - 2) == '0' ? '1' : '0';
    // A non-hex digit whose checksum still adds up: the sum alone must not let it through.
    const QByteArray nonHex = Answer("01920612345G78AB00");
    const QByteArray noEtx = Answer("019000").chopped(1);
    // The two length cases carry right checksums, so the length field itself must be checked: 06
    // announces six bytes where four follow, and 00 denies six that are there. Codes 91 and 93
    // also need enough data, two bytes and one.
    const struct
    {
        const char *title;
        QByteArray frame;
    } cases[] = {
        {"wrong checksum", badChecksum},
        {"non-hex data", nonHex},
        {"non-hex code", Answer("019X00")},
        {"non-hex checksum", QByteArray("\x02"
                                        "019000G2\x03")},
        {"no ETX", noEtx},
        {"no STX", Answer("019000").mid(1)},
        {"empty", QByteArray()},
        {"STX and ETX only", QByteArray("\x02\x03")},
        {"too short for a length", Answer("0190")},
        {"length beyond the frame", Answer("01920612345678")},
        {"length short of the frame", Answer("01920012345678AB00")},
        {"firmware without its data", Answer("01910101")},
        {"write without its status", Answer("019300")},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(TRDW125Frame::Parse(c.frame).has_value()) << c.title;
}

TEST(RDW125Receiver, JoinsPiecesAndHandsOutEachFrameOnceItsEtxHasArrived)
{
    const QByteArray frame = Answer("01920612345678AB00");
    TRDW125Receiver receiver;
    // Stops one byte short, so the ETX is held back and nothing may come out yet.
    for (qsizetype at = 0; at + 1 < frame.size(); ++at)
        EXPECT_TRUE(receiver.Feed(frame.mid(at, 1)).empty()) << "byte " << at;
    const auto frames = receiver.Feed(frame.right(1));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.front(), frame);
    EXPECT_TRUE(receiver.Pending().isEmpty());

    // Two answers and the start of a third in one piece.
    const auto both = receiver.Feed(Answer("019000") + Answer("01930100") +
                                    "\x02"
                                    "01");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both.at(1), Answer("01930100"));
    EXPECT_EQ(receiver.Pending(), "\x02"
                                  "01");
}

// Bytes outside a frame are dropped, and an STX inside an unfinished frame starts a new one: 0192
// is given up when the good frame's STX comes. The stray ETX and the tail leave nothing pending.
TEST(RDW125Receiver, ResynchronisesOnTheNextStx)
{
    TRDW125Receiver receiver;
    const QByteArray good = Answer("019000");
    // Noise with an ETX, then a frame cut short by the next one's STX.
    const auto frames = receiver.Feed(QByteArray("\xFFzz\x03", 4) +
                                      "\x02"
                                      "0192" +
                                      good + "\x03tail");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.front(), good);
    EXPECT_TRUE(receiver.Pending().isEmpty());
}

TEST(RDW125Receiver, AFrameThatNeverEndsIsCapped)
{
    TRDW125Receiver receiver;
    // Three times the cap without an ETX, so the receiver has to discard bytes instead of growing
    // with its input.
    receiver.Feed("\x02" + QByteArray(TRDW125Receiver::Cap * 3, '0'));
    EXPECT_LT(receiver.Pending().size(), TRDW125Receiver::Cap);
    // The noise is gone: a frame after it comes through whole.
    const auto frames = receiver.Feed(Answer("019000"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.front(), Answer("019000"));
}

} // namespace
