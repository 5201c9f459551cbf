/*
 * Builds command frames and decodes answer frames. TRDW125Receiver cuts the incoming stream into
 * pieces from STX to ETX without judging their content; TRDW125Frame::Parse then tests digits,
 * length and checksum before it reads the data. HexValue does no check of its own, so Parse must
 * run AllHex first.
 */
#include "encoder/RDW125Frame.h"

#include "base/Exception.h"

namespace {

// Data starts after STX, "01", the operation code and the length.
const int DataStart = 7;
// STX, "01", code, length, checksum and ETX.
const int FrameOverhead = 10;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of `count` hex digits from `at`; the frame is known to hold them.
qint64 HexValue(const QByteArray &frame, int at, int count)
{
    qint64 value = 0;
    for (int i = at; i < at + count; ++i)
        value = value * 16 + HexDigit(frame.at(i));
    return value;
}

bool AllHex(const QByteArray &frame, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (HexDigit(frame.at(i)) < 0)
            return false;
    return true;
}

// Pads but never cuts: 300 in two digits gives "12C", so callers must keep the value in range.
QByteArray Hex(qint64 value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

} // namespace

QByteArray TRDW125Frame::Checksum(const QByteArray &text)
{
    unsigned sum = 0;
    // The cast keeps bytes above 0x7F positive where char is signed. "011200" sums to 292, and 292
    // - 256 = 36 gives "24".
    for (const char c : text)
        sum += static_cast<unsigned char>(c);
    return Hex(sum % 256, 2);
}

QByteArray TRDW125Frame::Command(const QByteArray &text)
{
    return STX + text + Checksum(text) + ETX;
}

QByteArray TRDW125Frame::WriteText(TRDW125K_TipusTarja tipus, bool proteccioContraEscriptura, qint64 id)
{
    if (id < 0 || id >= CardNumberLimit)
        throw Exception("The card number " + QString::number(id) +
                        " does not fit on the card: it takes at most 40 bits (0 to " +
                        QString::number(CardNumberLimit - 1) + "). Use a shorter card format.");
    // The 07 counts the data bytes: kind, protection and five for the number. Number 1 on a
    // protected RDW125_V1 gives "01130701FF0000000001".
    return QByteArray("011307") + (tipus == RDW125_V1 ? "01" : "00") +
           (proteccioContraEscriptura ? "FF" : "00") + Hex(id, 10);
}

std::optional<TRDW125Answer> TRDW125Frame::Parse(const QByteArray &frame)
{
    const int size = int(frame.size());
    // The size test comes first, as front and back need a non-empty array.
    if (size < FrameOverhead || frame.front() != STX || frame.back() != ETX)
        return std::nullopt;
    if (!AllHex(frame, 1, size - 1))
        return std::nullopt;
    const int dataBytes = int(HexValue(frame, 5, 2));
    // Six data bytes make 10 + 12 = 22 characters; the checksum then sits at 19 and 20 and covers
    // 1 to 18.
    if (size != FrameOverhead + 2 * dataBytes)
        return std::nullopt;
    if (Checksum(frame.mid(1, size - 4)).compare(frame.mid(size - 3, 2), Qt::CaseInsensitive) != 0)
        return std::nullopt;

    TRDW125Answer answer;
    answer.opcode = int(HexValue(frame, 3, 2));
    switch (answer.opcode) {
    case opAnswer + opFirmware:
        if (dataBytes < 2)
            return std::nullopt;
        answer.firmware = "V" + frame.mid(DataStart, 2) + "." + frame.mid(DataStart + 2, 2);
        break;
    case opAnswer + opRead:
        // Any other length is a failed read, still returned as an answer. Data starting with
        // 0A00000001 gives id 42949672961, msb1 10 and lsb4 1.
        answer.correcte = dataBytes == 6;
        if (answer.correcte) {
            answer.id = HexValue(frame, DataStart, 10);
            answer.msb1 = HexValue(frame, DataStart, 2);
            answer.lsb4 = HexValue(frame, DataStart + 2, 8);
        }
        break;
    case opAnswer + opWrite:
        if (dataBytes < 1)
            return std::nullopt;
        answer.correcte = HexValue(frame, DataStart, 2) == 0;
        break;
    default:
        break;
    }
    return answer;
}

std::vector<QByteArray> TRDW125Receiver::Feed(const QByteArray &bytes)
{
    std::vector<QByteArray> frames;
    for (const char c : bytes) {
        if (c == TRDW125Frame::STX) {
            cRebut = QByteArray(1, c); // a new frame: whatever came before it is lost
            continue;
        }
        if (cRebut.isEmpty())
            continue; // noise between frames
        cRebut.append(c);
        if (c == TRDW125Frame::ETX) {
            frames.push_back(cRebut);
            cRebut.clear();
        } else if (cRebut.size() >= Cap) {
            // The longest frame Parse accepts has 10 + 2 * 255 = 520 characters, so no valid frame
            // is lost here. The bytes that follow are skipped until the next STX.
            cRebut.clear();
        }
    }
    return frames;
}
