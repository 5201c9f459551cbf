/*
 * Arrived bytes join the end of a queue, and reads take them from its front.
 */
#include "QueueDevice.h"

#include <cstring>

namespace rdw125sim {

QueueDevice::QueueDevice()
{
    // Unbuffered, so that reads are served straight from FIncoming.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void QueueDevice::Deliver(const QByteArray &bytes)
{
    FIncoming.append(bytes);
    emit readyRead();
}

qint64 QueueDevice::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, FIncoming.size());
    std::memcpy(data, FIncoming.constData(), size_t(count));
    FIncoming.remove(0, count);
    return count;
}

} // namespace rdw125sim
