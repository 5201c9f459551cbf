#pragma once

#include "encoder/RDW125Frame.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;
class QUdpSocket;

enum TRDW125KComunicacio
{
    CommSerie,
    CommUdp
};

using TEventMissatge = std::function<void(const QString &sMissatge)>;
using TEventCorrecte = std::function<void(bool correcte)>;
using TEventCorrecte_i_ID = std::function<void(bool correcte, qint64 id)>;
using TEventCorrecte_i_MSB1_LSB4 = std::function<void(bool correcte, qint64 msb1, qint64 lsb4)>;

// The serial settings of the reader, as the command line and the ini file give them.
struct TRDW125SerialSettings
{
    QString portName; // "COM3", "/dev/ttyUSB0"
    int baudrate = 9600;
    int databits = 8;
    int stopbits = 10; // tenths
    int parity = 0;
};

// Opens the device a serial link talks through; throws Exception when it cannot.
using TRDW125SerialOpener = std::function<std::unique_ptr<QIODevice>(const TRDW125SerialSettings &)>;

// The RDW125 125 kHz reader/writer. Commands never wait: each answer arrives later
// through its event, raised on the thread of this object; an event without a
// handler is skipped.
class TRDW125K : public QObject
{
    Q_OBJECT
public:
    // "COMn" on Windows; elsewhere /dev/ttyS(n-1), so port 1 is the first serial port.
    static QString SerialPortName(int portNum);
    // The system's serial port with the settings mapped as the reader's table says.
    static std::unique_ptr<QIODevice> OpenSerialPort(const TRDW125SerialSettings &settings);

    explicit TRDW125K(TRDW125SerialOpener opener = OpenSerialPort);
    ~TRDW125K() override;

    bool Connectar(const QString &ini_file, const QString &etiqueta);
    bool Connectar(int t_PortNum, int t_Baudrate, int t_Databits, int t_Stopbits, int t_Parity);
    bool Connectar(const QString &t_ip, int t_port_send, int t_port_recv);
    // The serial link on a named port; the form with the number comes here.
    bool ConnectarSerial(const TRDW125SerialSettings &settings);

    // Each throws Exception when the link fails while writing; false without a link.
    bool TestLink();
    bool GetFirmwareVersion();
    bool Read125();
    // Throws Exception for a number that does not fit 40 bits.
    bool Write125(TRDW125K_TipusTarja tipus, bool proteccioContraEscriptura, qint64 id);
    bool Write125(TRDW125K_TipusTarja tipus, bool proteccioContraEscriptura, qint64 msb1, qint64 lsb4);

    TRDW125KComunicacio comunicacio() const { return Fcomunicacio; }
    const QByteArray &cRebut() const { return FReceiver.Pending(); }

    TEventMissatge OnLecturaMissatge;
    TEventCorrecte OnTestLink;
    TEventMissatge OnGetFirmwareVersion;
    TEventCorrecte_i_ID OnRead;
    TEventCorrecte_i_MSB1_LSB4 OnRead_BioStar;
    TEventCorrecte OnWrite;
    // The serial device vanished (an unplugged reader): raised once, after the port was closed.
    TEventMissatge OnLinkLost;

private:
    bool Send(const QByteArray &text);
    void VCommRxChar();
    void VUdpRead();
    void ProcessAnswer(const TRDW125Answer &answer);
    void Missatge(const QString &text);

    TRDW125SerialOpener FOpener;
    std::unique_ptr<QIODevice> VComm;
    std::unique_ptr<QUdpSocket> VUdp;
    TRDW125KComunicacio Fcomunicacio = CommSerie;
    QString udpSendIP;
    int udpSendPort = 0;
    TRDW125Receiver FReceiver;
};
