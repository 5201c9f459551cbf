/*
 * Presents a Windows serial line as a QIODevice, together with the two functions that open the
 * port and pass on its failure. When the line's read event wakes the notifier, ReadArrived() takes
 * the bytes, appends them to FReceived and emits readyRead; readData() hands them out from there.
 * Writes go straight to the line. FLine is null once the port is closed, so writeData() and
 * ReadArrived() test it first.
 */
#include "encoder/WinSerialPort.h"

#include "base/Exception.h"
#include "encoder/SystemSerialPort.h"

#include <QStringList>
#include <cstring>
#include <stdexcept>

namespace {

// The ports Windows knows, so an operator who gave the wrong number sees the right one.
QString PortsOfThisComputer()
{
    QStringList names;
    for (const std::string &name : TWinSerialLine::PortNames())
        names << QString::fromStdString(name);
    return names.isEmpty() ? " This computer lists no serial port."
                           : " Serial ports of this computer: " + names.join(", ") + ".";
}

} // namespace

TWinSerialPort::TWinSerialPort(const TRDW125SerialSettings &settings)
    : FLine(std::make_unique<TWinSerialLine>(
          settings.portName.toStdString(),
          TSerialLineSettings{settings.baudrate, settings.databits, settings.stopbits, settings.parity}))
{
    FNotifier = std::make_unique<QWinEventNotifier>(FLine->ReadEvent());
    connect(FNotifier.get(), &QWinEventNotifier::activated, this, &TWinSerialPort::ReadArrived);
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void TWinSerialPort::close()
{
    // The notifier waits on an event handle that belongs to the line, so it has to go before the
    // line does.
    FNotifier.reset();
    FLine.reset();
    FReceived.clear();
    QIODevice::close();
}

qint64 TWinSerialPort::readData(char *data, qint64 maxSize)
{
    // With nothing received this is 0, which a sequential device reports as no data for now, not
    // as an error.
    const qint64 size = qMin<qint64>(maxSize, FReceived.size());
    std::memcpy(data, FReceived.constData(), size_t(size));
    FReceived.remove(0, int(size));
    return size;
}

qint64 TWinSerialPort::writeData(const char *data, qint64 size)
{
    if (!FLine)
        return -1;
    try {
        FLine->Write(data, size_t(size));
    } catch (const std::runtime_error &e) {
        setErrorString("its port " + QString::fromStdString(e.what()));
        return -1;
    }
    return size;
}

void TWinSerialPort::ReadArrived()
{
    if (!FLine)
        return;
    std::string bytes;
    try {
        bytes = FLine->TakeRead();
    } catch (const std::runtime_error &e) {
        const QString reason = "The reader's port " + QString::fromStdString(e.what()) +
                               ". Check that the reader is still plugged in, then open the dialog again.";
        close();
        emit Failed(reason);
        return;
    }
    // An empty read does not mean the end of the line: the next read is already started, so
    // nothing is announced.
    if (bytes.empty())
        return;
    FReceived.append(bytes.data(), int(bytes.size()));
    emit readyRead();
}

std::unique_ptr<QIODevice> OpenSystemSerialPort(const TRDW125SerialSettings &settings, const QString &where)
{
    try {
        return std::make_unique<TWinSerialPort>(settings);
    } catch (const std::runtime_error &e) {
        throw Exception(where + " " + QString::fromStdString(e.what()) + PortsOfThisComputer());
    }
}

void WatchSystemSerialPort(QIODevice &device, QObject *context,
                           const std::function<void(const QString &)> &report)
{
    if (auto *port = qobject_cast<TWinSerialPort *>(&device))
        QObject::connect(port, &TWinSerialPort::Failed, context, report);
}
