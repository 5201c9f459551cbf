#pragma once

#include "encoder/RDW125.h"
#include "encoder/WinSerialLine.h"

#include <QByteArray>
#include <QIODevice>
#include <QWinEventNotifier>
#include <memory>

// The reader's serial port on Windows: a QIODevice over TWinSerialLine, whose bytes are announced
// with readyRead when its read event is signalled.
class TWinSerialPort : public QIODevice
{
    Q_OBJECT
public:
    // Opened for reading and writing; throws std::runtime_error whose text follows the port's name.
    explicit TWinSerialPort(const TRDW125SerialSettings &settings);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FReceived.size() + QIODevice::bytesAvailable(); }
    void close() override;

signals:
    // The line failed after opening (unplugged); the port is closed already.
    void Failed(const QString &reason);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void ReadArrived();

    std::unique_ptr<TWinSerialLine> FLine;
    std::unique_ptr<QWinEventNotifier> FNotifier;
    QByteArray FReceived;
};
