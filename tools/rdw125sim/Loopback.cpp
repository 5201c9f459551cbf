/*
 * Joins two devices into a pipe: a write on one is delivered to the other by a zero timer, after
 * the writer has returned.
 */
#include "Loopback.h"

#include <QTimer>

namespace rdw125sim {

void PipeEnd::Join(PipeEnd &a, PipeEnd &b)
{
    a.FPeer = &b;
    b.FPeer = &a;
}

qint64 PipeEnd::writeData(const char *data, qint64 size)
{
    if (!FPeer)
        return -1; // the other end is gone: as an unplugged cable
    // A copy, as the caller's buffer may be gone when the timer fires.
    const QByteArray bytes(data, size);
    QPointer<PipeEnd> peer = FPeer;
    QTimer::singleShot(0, peer, [peer, bytes] {
        if (peer)
            peer->Deliver(bytes);
    });
    return size;
}

InProcessLink::InProcessLink(Card &card, Switches switches) : FReader(FReaderEnd, card, std::move(switches))
{
    Join(*this, FReaderEnd);
}

} // namespace rdw125sim
