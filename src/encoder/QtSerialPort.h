#pragma once

#include "encoder/RDW125.h"

#include <QSerialPort>

// The reader's serial settings as Qt's serial port takes them (off Windows).
struct TQtSerialLine
{
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
};

// Maps the settings as the reader's table says: stop bits in tenths (10 one, 15 one and a half,
// anything else two), parity 0 none, 1 odd, 2 even, 3 mark, anything else space.
TQtSerialLine QtSerialLineOf(const TRDW125SerialSettings &settings);
