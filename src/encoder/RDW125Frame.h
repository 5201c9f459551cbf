#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <vector>

// Card kind sent with a write.
enum TRDW125K_TipusTarja
{
    RDW125_V0,
    RDW125_V1
};

// One decoded answer of the RDW125.
struct TRDW125Answer
{
    int opcode = 0;
    QByteArray firmware; // 0x91: "V01.02"
    bool correcte = false;
    qint64 id = 0;   // 0x92: the card number (first five data bytes)
    qint64 msb1 = 0; // 0x92: its first byte
    qint64 lsb4 = 0; // 0x92: its last four bytes
};

// The RDW125 frames: STX, "01", operation code, data length, data, checksum, ETX,
// every number in hex digits. Works on bytes only, so it is tested without a port.
class TRDW125Frame
{
public:
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr qint64 CardNumberLimit = qint64(1) << 40; // five bytes on the wire

    enum TOpcode
    {
        opTestLink = 0x10,
        opFirmware = 0x11,
        opRead = 0x12,
        opWrite = 0x13,
        opAnswer = 0x80
    };

    // The sum of the character codes modulo 256, as two upper-case hex digits.
    static QByteArray Checksum(const QByteArray &text);
    // STX + text + checksum + ETX.
    static QByteArray Command(const QByteArray &text);
    static QByteArray TestLinkText() { return "011000"; }
    static QByteArray FirmwareText() { return "011100"; }
    static QByteArray ReadText() { return "011200"; }
    // Throws Exception for a number below 0 or of 2^40 or more: it would not fit the frame.
    static QByteArray WriteText(TRDW125K_TipusTarja tipus, bool proteccioContraEscriptura, qint64 id);

    // A whole frame from STX to ETX; nothing when it is too short for the fields read,
    // holds a non-hex digit, declares another length than it has, or fails its checksum.
    static std::optional<TRDW125Answer> Parse(const QByteArray &frame);
};

// Gathers the bytes of the answers as they arrive in pieces, and hands out each
// whole frame once its ETX is in. Bytes before an STX are dropped, a new STX starts
// the frame afresh, and a frame that grows past the cap is dropped.
class TRDW125Receiver
{
public:
    static constexpr int Cap = 2048;

    std::vector<QByteArray> Feed(const QByteArray &bytes);
    const QByteArray &Pending() const { return cRebut; }
    void Clear() { cRebut.clear(); }

private:
    QByteArray cRebut;
};
