#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <deque>

class QIODevice;

namespace rdw125sim {

// The card lying on the simulated reader.
struct Card
{
    bool present = true;
    bool writeProtected = false;
    qint64 number = 0;
};

// How the simulated reader misbehaves.
struct Switches
{
    int answerPieces = 1;         // each answer written in this many separate writes
    int answerDelayMs = 0;        // each answer held back this long
    bool garbage = false;         // noise and a broken frame before each answer
    QByteArray firmware = "0102"; // the data of the firmware answer: V01.02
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

private:
    void Receive();
    void Command(const QByteArray &frame);
    void Answer(const QByteArray &text);
    void Queue(const QByteArray &bytes);
    void WriteNext();

    QPointer<QIODevice> FDevice;
    Card &FCard;
    Switches FSwitches;
    QByteArray FPending;
    std::deque<QByteArray> FOutgoing; // pieces not written yet
    int FAnswered = 0;
};

// The frame the reader sends: STX, text, the two hex digits of its checksum, ETX.
QByteArray Frame(const QByteArray &text);

} // namespace rdw125sim
