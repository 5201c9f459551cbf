/*
 * Opens a system serial port through QSerialPort and watches it for failure. QtSerialLineOf
 * translates the reader's settings into Qt's values, and OpenSystemSerialPort applies them to the
 * opened port or throws with advice for the operator. WatchSystemSerialPort is then called on the
 * open device and reports a failure after closing the port.
 */
#include "encoder/QtSerialPort.h"

#include "base/Exception.h"
#include "encoder/SystemSerialPort.h"

namespace {

const int BufferSize = 2048;

QSerialPort::DataBits DataBitsOf(int databits)
{
    switch (databits) {
    case 5:
        return QSerialPort::Data5;
    case 6:
        return QSerialPort::Data6;
    case 7:
        return QSerialPort::Data7;
    default:
        return QSerialPort::Data8;
    }
}

QSerialPort::StopBits StopBitsOf(int tenths)
{
    // Stop bits come in tenths: 10 is one, 15 is one and a half, and other values count as two.
    return tenths == 10   ? QSerialPort::OneStop
           : tenths == 15 ? QSerialPort::OneAndHalfStop
                          : QSerialPort::TwoStop;
}

QSerialPort::Parity ParityOf(int parity)
{
    switch (parity) {
    case 0:
        return QSerialPort::NoParity;
    case 1:
        return QSerialPort::OddParity;
    case 2:
        return QSerialPort::EvenParity;
    case 3:
        return QSerialPort::MarkParity;
    default:
        return QSerialPort::SpaceParity;
    }
}

} // namespace

TQtSerialLine QtSerialLineOf(const TRDW125SerialSettings &settings)
{
    return {settings.baudrate, DataBitsOf(settings.databits), StopBitsOf(settings.stopbits),
            ParityOf(settings.parity)};
}

std::unique_ptr<QIODevice> OpenSystemSerialPort(const TRDW125SerialSettings &settings, const QString &where)
{
    // Must come before the translation, as DataBitsOf would quietly turn 4 into 8 data bits.
    if (settings.databits == 4)
        throw Exception(where + " cannot use 4 data bits on this serial port: use 5, 6, 7 or 8.");
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(settings.portName);
    port->setReadBufferSize(BufferSize);
    if (!port->open(QIODevice::ReadWrite))
        throw Exception(where + " cannot be opened: " + port->errorString() +
                        ". Check that the reader is plugged in and that no other program uses the port.");
    const TQtSerialLine line = QtSerialLineOf(settings);
    // Set on the open port, so each call shows whether the device takes the value. On a throw the
    // unique_ptr destroys the port, which closes it.
    if (!port->setBaudRate(line.baudRate) || !port->setDataBits(line.dataBits) ||
        !port->setStopBits(line.stopBits) || !port->setParity(line.parity))
        throw Exception(where + " does not take the serial settings: " + port->errorString() +
                        ". Check the baud rate, data bits, stop bits and parity.");
    return port;
}

void WatchSystemSerialPort(QIODevice &device, QObject *context,
                           const std::function<void(const QString &)> &report)
{
    // The caller may pass some other QIODevice; one that is not a QSerialPort is left unwatched.
    auto *port = qobject_cast<QSerialPort *>(&device);
    if (!port)
        return;
    // With context as the receiver, Qt drops the connection when that object is destroyed, so
    // report is not called after it.
    QObject::connect(port, &QSerialPort::errorOccurred, context,
                     [port, report](QSerialPort::SerialPortError error) {
                         // A time-out does not mean the line is lost, and errors on a port that is
                         // not open are no loss either.
                         if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
                             error == QSerialPort::NotOpenError || !port->isOpen())
                             return;
                         // A line that fails once it is open is gone (an unplugged reader): left open,
                         // it would report the same failure on every turn of the event loop.
                         const QString reason = port->errorString();
                         // The reason is copied first because closing resets the error string;
                         // report runs last and finds the port closed.
                         port->close();
                         report(reason);
                     });
}
