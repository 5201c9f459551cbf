#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <deque>
#include <functional>

class QIODevice;

namespace rdw125sim {

// What chip the card carries, which decides what a write does to it.
enum class CardKind
{
    Rewritable, // takes a write of either card kind
    Q5,      // takes a write of the Q5 kind (01) only; another kind is acknowledged but leaves it as it was
    ReadOnly // a plain read-only card: refuses every write
};

// The card lying on the simulated reader.
struct Card
{
    bool present = true;
    bool writeProtected = false;
    qint64 number = 0;
    CardKind kind = CardKind::Rewritable;
    bool liftedOnWrite = false; // taken off the reader while a write is under way
};

// How the simulated reader misbehaves.
struct Switches
{
    int answerPieces = 1;         // each answer written in this many separate writes
    int answerDelayMs = 0;        // each answer held back this long
    bool garbage = false;         // noise and a broken frame before each answer
    QByteArray firmware = "0102"; // the data of the firmware answer: V01.02
    bool silent = false;          // reads every command and answers none
    bool bareWriteAnswer = false; // acknowledges a write with no status byte
};

// The RDW125 side of the link: reads command frames from a device and answers the
// link test, firmware, read and write commands for the card it holds. Frames it
// cannot read are ignored, as a reader stays silent on them.
class Reader : public QObject
{
public:
    Reader(QIODevice &device, Card &card, Switches switches = {});

    Switches &switches() { return FSwitches; }
    int commandsAnswered() const { return FAnswered; }
    // Whole command frames read, answered or not.
    int commandsHeard() const { return FHeard; }
    // The card kind byte ("00", "01") of the last write command, empty before one.
    const QByteArray &lastWriteKind() const { return FLastWriteKind; }
    // Asked before each answer: false when the line is set otherwise than the reader's, so the
    // command came garbled and the reader stays silent, as a real one does.
    void SetLineCheck(std::function<bool()> lineOk) { FLineOk = std::move(lineOk); }

private:
    void Receive();
    void Command(const QByteArray &frame);
    void Write(const QByteArray &data);
    void Answer(const QByteArray &text);
    void Queue(const QByteArray &bytes);
    void WriteNext();

    QPointer<QIODevice> FDevice;
    Card &FCard;
    Switches FSwitches;
    QByteArray FPending;
    std::deque<QByteArray> FOutgoing; // pieces not written yet
    int FAnswered = 0;
    int FHeard = 0;
    QByteArray FLastWriteKind;
    std::function<bool()> FLineOk;
};

// The frame the reader sends: STX, text, the two hex digits of its checksum, ETX.
QByteArray Frame(const QByteArray &text);

} // namespace rdw125sim
