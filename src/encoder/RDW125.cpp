/*
 * Drives the card reader over a serial device or a UDP socket. A Connectar call picks the link,
 * and Fcomunicacio tells Send which one to use; each command builds its text in TRDW125Frame and
 * returns once the bytes are handed over. Answers arrive through readyRead, are checked by
 * TRDW125Frame::Parse and end in ProcessAnswer, which raises the matching event. Serial bytes pass
 * through FReceiver first, since a frame may come in pieces, while a datagram is parsed as a
 * whole.
 */
#include "encoder/RDW125.h"

#include "base/Exception.h"
#include "encoder/SystemSerialPort.h"
#include "encoder/UIniFiles.h"

#include <QHostAddress>
#include <QUdpSocket>

namespace {

const int BufferSize = 2048;

bool RateInTable(int rate)
{
    for (const int known : {1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600})
        if (rate == known)
            return true;
    return false;
}

} // namespace

QString TRDW125K::SerialPortName(int portNum)
{
#ifdef Q_OS_WIN
    return "COM" + QString::number(portNum);
#else
    return "/dev/ttyS" + QString::number(portNum - 1);
#endif
}

std::unique_ptr<QIODevice> TRDW125K::OpenSerialPort(const TRDW125SerialSettings &settings)
{
    const QString where = "The card reader/writer port \"" + settings.portName + "\"";
    // Rates outside the table stop here, before the device is touched: 115200 throws. Reached
    // through ConnectarSerial, the exception becomes two messages and a false result.
    if (!RateInTable(settings.baudrate))
        throw Exception(where + " cannot use " + QString::number(settings.baudrate) +
                        " bits per second: use 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000 or 57600.");
    return OpenSystemSerialPort(settings, where);
}

TRDW125K::TRDW125K(TRDW125SerialOpener opener) : FOpener(std::move(opener)) {}

TRDW125K::~TRDW125K() = default;

bool TRDW125K::Connectar(const QString &ini_file, const QString &etiqueta)
{
    // A missing file reads as empty, so the result is false with no message. "Serial" and "Udp"
    // must match exactly, though section and key names match in any case.
    const TTavIni ini(ini_file);
    const QString comm = ini.getStr(etiqueta, "Comm", QString());
    if (comm == "Serial")
        return Connectar(ini.getInt(etiqueta, "PortNum", 1), ini.getInt(etiqueta, "Baudrate", 9600),
                         ini.getInt(etiqueta, "Databits", 8), ini.getInt(etiqueta, "Stopbits", 10),
                         ini.getInt(etiqueta, "Parity", 0));
    if (comm == "Udp")
        return Connectar(ini.getStr(etiqueta, "IP", "127.0.0.1"), ini.getInt(etiqueta, "PortSend", 1001),
                         ini.getInt(etiqueta, "PortRecv", 1002));
    return false;
}

bool TRDW125K::Connectar(int t_PortNum, int t_Baudrate, int t_Databits, int t_Stopbits, int t_Parity)
{
    return ConnectarSerial({SerialPortName(t_PortNum), t_Baudrate, t_Databits, t_Stopbits, t_Parity});
}

bool TRDW125K::ConnectarSerial(const TRDW125SerialSettings &settings)
{
    // Set before opening, so that after a failure Send looks at the empty VComm and returns false
    // instead of using an older UDP socket.
    Fcomunicacio = CommSerie;
    // Half a frame left from the earlier link would otherwise be joined to the first bytes of this
    // one.
    FReceiver.Clear();
    VComm.reset(); // closes the port of an earlier connection
    try {
        VComm = FOpener(settings);
    } catch (const Exception &e) {
        Missatge("<vcomm serial: no connection>");
        Missatge(e.Message());
        return false;
    }
    if (!VComm || !VComm->isOpen()) {
        VComm.reset();
        Missatge("<vcomm serial: no connection>");
        return false;
    }
    connect(VComm.get(), &QIODevice::readyRead, this, &TRDW125K::VCommRxChar);
    // After a loss VComm stays set but closed, so the next command throws with advice instead of
    // returning false.
    WatchSystemSerialPort(*VComm, this, [this](const QString &reason) {
        Missatge("RDW125K: " + reason);
        if (OnLinkLost)
            OnLinkLost(reason);
    });
    Missatge("<vcomm serial: ready>");
    return true;
}

bool TRDW125K::Connectar(const QString &t_ip, int t_port_send, int t_port_recv)
{
    Fcomunicacio = CommUdp;
    udpSendIP = t_ip;
    udpSendPort = t_port_send;
    // The assignment destroys the earlier socket before bind runs, so the same receiving port can
    // be taken again.
    VUdp = std::make_unique<QUdpSocket>();
    VUdp->setReadBufferSize(BufferSize);
    if (!VUdp->bind(QHostAddress(QHostAddress::AnyIPv4), quint16(t_port_recv))) {
        Missatge("<vcomm udp: no connection>");
        return false;
    }
    connect(VUdp.get(), &QUdpSocket::readyRead, this, &TRDW125K::VUdpRead);
    Missatge("<vcomm udp: ready>");
    return true;
}

bool TRDW125K::TestLink()
{
    return Send(TRDW125Frame::TestLinkText());
}

bool TRDW125K::GetFirmwareVersion()
{
    return Send(TRDW125Frame::FirmwareText());
}

bool TRDW125K::Read125()
{
    return Send(TRDW125Frame::ReadText());
}

bool TRDW125K::Write125(TRDW125K_TipusTarja tipus, bool proteccioContraEscriptura, qint64 id)
{
    // WriteText checks the number before Send looks for a link, so a number out of range throws
    // even when nothing is connected.
    return Send(TRDW125Frame::WriteText(tipus, proteccioContraEscriptura, id));
}

bool TRDW125K::Write125(TRDW125K_TipusTarja tipus, bool proteccioContraEscriptura, qint64 msb1, qint64 lsb4)
{
    if (msb1 < 0 || msb1 > 0xFF || lsb4 < 0 || lsb4 > 0xFFFFFFFFLL)
        throw Exception("The card number parts " + QString::number(msb1) + " and " + QString::number(lsb4) +
                        " do not fit on the card: the first takes one byte, the second four.");
    // The first part becomes bits 32 to 39: 1 and 5 give 4294967296 + 5 = 4294967301. Without the
    // range check, a larger second part would carry into the first.
    return Write125(tipus, proteccioContraEscriptura, (msb1 << 32) + lsb4);
}

bool TRDW125K::Send(const QByteArray &text)
{
    // The links fail differently from here on: a datagram not fully sent gives false, while a
    // closed serial port or a short write throws.
    const QByteArray frame = TRDW125Frame::Command(text);
    if (Fcomunicacio == CommUdp) {
        if (!VUdp)
            return false;
        // The reader of the UDP link gets each frame as one datagram.
        return VUdp->writeDatagram(frame, QHostAddress(udpSendIP), quint16(udpSendPort)) == frame.size();
    }
    if (!VComm)
        return false;
    if (!VComm->isOpen() || VComm->write(frame) != frame.size())
        throw Exception("The command could not be sent to the card reader/writer: " + VComm->errorString() +
                        ". Check that the reader is still plugged in, then open the dialog again.");
    return true;
}

void TRDW125K::VCommRxChar()
{
    // A handler may close the link: the device is looked up again for each piece.
    while (VComm && VComm->bytesAvailable() > 0) {
        // Feed returns its own list, so a handler that reconnects and clears FReceiver does not
        // disturb the frames being walked. Frames that Parse rejects are dropped without a
        // message.
        for (const QByteArray &frame : FReceiver.Feed(VComm->read(BufferSize))) {
            if (const auto answer = TRDW125Frame::Parse(frame))
                ProcessAnswer(*answer);
        }
    }
}

void TRDW125K::VUdpRead()
{
    while (VUdp && VUdp->hasPendingDatagrams()) {
        QByteArray datagram(int(qMax<qint64>(VUdp->pendingDatagramSize(), 0)), '\0');
        VUdp->readDatagram(datagram.data(), datagram.size());
        if (const auto answer = TRDW125Frame::Parse(datagram))
            ProcessAnswer(*answer);
    }
}

void TRDW125K::ProcessAnswer(const TRDW125Answer &answer)
{
    // An answer carries the command's code plus 0x80: a read, 0x12, comes back as 0x92.
    switch (answer.opcode) {
    case TRDW125Frame::opAnswer + TRDW125Frame::opTestLink:
        if (OnTestLink)
            OnTestLink(true);
        break;
    case TRDW125Frame::opAnswer + TRDW125Frame::opFirmware:
        if (OnGetFirmwareVersion)
            OnGetFirmwareVersion(QString::fromLatin1(answer.firmware));
        break;
    case TRDW125Frame::opAnswer + TRDW125Frame::opRead:
        // Both read events are raised for one answer, this one first; after a failed read the
        // numbers are 0.
        if (OnRead)
            OnRead(answer.correcte, answer.id);
        if (OnRead_BioStar)
            OnRead_BioStar(answer.correcte, answer.msb1, answer.lsb4);
        break;
    case TRDW125Frame::opAnswer + TRDW125Frame::opWrite:
        if (OnWrite)
            OnWrite(answer.correcte);
        break;
    default:
        Missatge("RDW125K: UNKNOWN " + QString::number(answer.opcode, 16).toUpper().rightJustified(2, '0') +
                 " ANSWER");
    }
}

void TRDW125K::Missatge(const QString &text)
{
    if (OnLecturaMissatge)
        OnLecturaMissatge(text);
}
