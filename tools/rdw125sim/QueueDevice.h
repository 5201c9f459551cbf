#pragma once

#include <QByteArray>
#include <QIODevice>

namespace rdw125sim {

// A sequential device whose incoming bytes are queued by the subclass and read
// from the queue; the subclass says how bytes go out.
class QueueDevice : public QIODevice
{
public:
    QueueDevice();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FIncoming.size() + QIODevice::bytesAvailable(); }

protected:
    // Queues bytes that arrived and tells the readers.
    void Deliver(const QByteArray &bytes);
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QByteArray FIncoming;
};

} // namespace rdw125sim
