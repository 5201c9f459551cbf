/*
 * Plays a card reader at the far end of a byte device. Receive gathers bytes into frames, Command
 * checks a frame and picks the answer, and Write changes the card. Replies pass through Answer,
 * which frames them and adds noise or a delay, to Queue and WriteNext, which send them in pieces.
 * A frame that fails a check is dropped without an answer, so the sender just hears nothing.
 */
#include "Rdw125Simulator.h"

#include <QIODevice>
#include <QTimer>

namespace rdw125sim {

namespace {

const char Stx = 0x02;
const char Etx = 0x03;
const int Cap = 4096;

// The low byte of the sum of the characters, as two hex digits: "019000" sums to 0x12A and gives
// "2A".
QByteArray ChecksumOf(const QByteArray &text)
{
    int sum = 0;
    for (const char c : text)
        sum = (sum + static_cast<unsigned char>(c)) & 0xFF;
    return QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

bool IsUpperHex(const QByteArray &text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Noise with an ETX in it, then the start of a frame that never ends.
const QByteArray Noise = QByteArray("\xFFnoise\x03", 7) + Stx + "0192zz";

} // namespace

QByteArray Frame(const QByteArray &text)
{
    return Stx + text + ChecksumOf(text) + Etx;
}

Reader::Reader(QIODevice &device, Card &card, Switches switches)
    : FDevice(&device), FCard(card), FSwitches(std::move(switches))
{
    connect(&device, &QIODevice::readyRead, this, &Reader::Receive);
}

void Reader::Receive()
{
    while (FDevice && FDevice->bytesAvailable() > 0) {
        for (const char c : FDevice->read(Cap)) {
            // An STX starts afresh, so a frame that was cut short does not spoil the next one.
            if (c == Stx)
                FPending.clear();
            FPending.append(c);
            if (c == Etx) {
                Command(FPending);
                FPending.clear();
            } else if (FPending.size() > Cap) {
                // Without this limit, bytes that hold no ETX would pile up for ever.
                FPending.clear();
            }
        }
    }
}

void Reader::Command(const QByteArray &frame)
{
    // STX, "01", code, length, data, checksum, ETX
    if (frame.size() < 10 || frame.front() != Stx)
        return;
    const QByteArray text = frame.mid(1, frame.size() - 4);
    if (!IsUpperHex(text) || frame.mid(frame.size() - 3, 2) != ChecksumOf(text) || !text.startsWith("01"))
        return;
    const QByteArray code = text.mid(2, 2);
    const QByteArray data = text.mid(6);
    // The length counts bytes, each written as two hex digits: "07" goes with the 14 digits of a
    // write.
    if (data.size() != 2 * text.mid(4, 2).toInt(nullptr, 16))
        return;
    // Counts valid frames, even those that the next test leaves unanswered.
    ++FHeard;
    if (FSwitches.silent || (FLineOk && !FLineOk()))
        return;
    if (code == "10") {
        Answer("019000");
    } else if (code == "11") {
        Answer("019102" + FSwitches.firmware);
    } else if (code == "12") {
        if (FCard.present)
            Answer("019206" + QByteArray::number(FCard.number, 16).toUpper().rightJustified(10, '0') + "00");
        else
            Answer("01920101");
    } else if (code == "13" && data.size() == 14) {
        Write(data);
    }
}

// data is two digits of kind, two that protect the card when they are FF, and ten of number. The
// kind is noted even if the write is then refused.
void Reader::Write(const QByteArray &data)
{
    const QByteArray kind = data.left(2);
    FLastWriteKind = kind;
    if (!FCard.present || FCard.writeProtected || FCard.kind == CardKind::ReadOnly) {
        Answer("01930101");
        return;
    }
    if (FCard.liftedOnWrite) {
        FCard.present = false; // gone before the chip was programmed: the write is not confirmed
        Answer("01930102");
        return;
    }
    // A Q5 chip programmed as another kind keeps its number, though the reader saw nothing wrong.
    if (FCard.kind != CardKind::Q5 || kind == "01") {
        FCard.number = data.mid(4).toLongLong(nullptr, 16);
        FCard.writeProtected = data.mid(2, 2) == "FF";
    }
    Answer(FSwitches.bareWriteAnswer ? "019300" : "01930100");
}

void Reader::Answer(const QByteArray &text)
{
    ++FAnswered;
    const QByteArray bytes = (FSwitches.garbage ? Noise : QByteArray()) + Frame(text);
    if (FSwitches.answerDelayMs > 0)
        QTimer::singleShot(FSwitches.answerDelayMs, this, [this, bytes] { Queue(bytes); });
    else
        Queue(bytes);
}

void Reader::Queue(const QByteArray &bytes)
{
    const int pieces = qMax(1, FSwitches.answerPieces);
    // Rounded up, so there are at most that many pieces: 13 bytes in 4 pieces go as 4, 4, 4 and 1.
    const qsizetype size = (bytes.size() + pieces - 1) / pieces;
    // Taken before the new pieces are added: if older ones are waiting, a timer for WriteNext is
    // already set and will reach these too.
    const bool idle = FOutgoing.empty();
    for (qsizetype at = 0; at < bytes.size(); at += size)
        FOutgoing.push_back(bytes.mid(at, size));
    if (idle)
        WriteNext();
}

void Reader::WriteNext()
{
    if (FOutgoing.empty() || !FDevice)
        return;
    FDevice->write(FOutgoing.front());
    FOutgoing.pop_front();
    // Each piece on a later turn of the event loop, as a separate write; answers never interleave.
    if (!FOutgoing.empty())
        QTimer::singleShot(0, this, [this] { WriteNext(); });
}

} // namespace rdw125sim
