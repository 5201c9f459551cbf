#pragma once

#include "QueueDevice.h"

#include <QString>
#include <memory>

class QSocketNotifier;

namespace rdw125sim {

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
