#pragma once

#include "QueueDevice.h"
#include "Rdw125Simulator.h"

#include <QPointer>

namespace rdw125sim {

// One end of an in-process byte pipe. What one end writes the other reads on a
// later turn of the event loop, as a serial line delivers it.
class PipeEnd : public QueueDevice
{
public:
    static void Join(PipeEnd &a, PipeEnd &b);

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    QPointer<PipeEnd> FPeer;
};

// The program's end of a link to a simulated reader that lives in this process: the
// reader and its end of the pipe go with it. The card outlives the link.
class InProcessLink : public PipeEnd
{
public:
    InProcessLink(Card &card, Switches switches = {});

    Reader &reader() { return FReader; }

private:
    PipeEnd FReaderEnd;
    Reader FReader;
};

} // namespace rdw125sim
