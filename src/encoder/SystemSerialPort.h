#pragma once

#include "encoder/RDW125.h"

#include <QString>
#include <functional>
#include <memory>

class QIODevice;
class QObject;

// The system's serial port behind TRDW125K::OpenSerialPort, one source per system: QSerialPort off
// Windows; on Windows our own device over the Win32 communications API, as Qt's serial module is not
// built there. `where` names the port in the operator's messages.

// Opens the port with settings that passed the reader's tables; throws Exception saying what to do.
std::unique_ptr<QIODevice> OpenSystemSerialPort(const TRDW125SerialSettings &settings, const QString &where);

// Calls `report` once with the reason when an opened system port fails later (an unplugged reader):
// the port is closed first, so it reports no more and later commands say so. Other devices are left
// alone.
void WatchSystemSerialPort(QIODevice &device, QObject *context,
                           const std::function<void(const QString &)> &report);
