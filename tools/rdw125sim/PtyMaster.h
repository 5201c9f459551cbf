#pragma once

#include "QueueDevice.h"

#include <QString>
#include <memory>

class QSocketNotifier;

namespace rdw125sim {

// A serial line's settings: bits per second, data bits, parity ('N', 'O', 'E', 'M' or 'S') and
// stop bits (1 or 2).
struct LineSettings
{
    int baudrate = 9600;
    int databits = 8;
    char parity = 'N';
    int stopbits = 1;
};

// The master side of a new pseudo-terminal as a device the reader talks through;
// the program opens slavePath() as its serial port. The slave is kept raw and open
// here, so the master reads nothing but the program's bytes and never sees a hang-up
// while the program reopens the port.
class PtyMaster : public QueueDevice
{
public:
    // Throws std::runtime_error when the system gives no pseudo-terminal.
    PtyMaster();
    ~PtyMaster() override;

    const QString &slavePath() const { return FSlavePath; }
    // How the program has set its end of the line. A pseudo-terminal keeps the rate, the stop bits
    // and the kind of parity, but forces 8 data bits and drops the parity switch: data bits read as
    // 8, and even parity reads as none.
    LineSettings line() const;
    // Whether the program set its end as `expected`, as far as a pseudo-terminal can tell: so a reader
    // that checks this hears a wrong rate, wrong stop bits or a swapped parity as noise, as a real one.
    bool LineIs(const LineSettings &expected) const;

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    void ReadMaster();

    int FMaster = -1;
    int FSlave = -1;
    QString FSlavePath;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

} // namespace rdw125sim
