#pragma once

#include "encoder/RDW125.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <functional>

// Records every event of a driver; tests wait on it with a bound.
struct TReaderEvents
{
    explicit TReaderEvents(TRDW125K &driver)
    {
        driver.OnLecturaMissatge = [this](const QString &text) { messages << text; };
        driver.OnTestLink = [this](bool correcte) { log << QString("link %1").arg(correcte); };
        driver.OnGetFirmwareVersion = [this](const QString &version) { log << "firmware " + version; };
        driver.OnRead = [this](bool correcte, qint64 id) {
            log << QString("read %1 %2").arg(correcte).arg(id);
        };
        driver.OnRead_BioStar = [this](bool correcte, qint64 msb1, qint64 lsb4) {
            log << QString("biostar %1 %2 %3").arg(correcte).arg(msb1).arg(lsb4);
        };
        driver.OnWrite = [this](bool correcte) { log << QString("write %1").arg(correcte); };
    }

    // Runs the event loop until `count` events came, or a generous bound that only catches hangs.
    bool WaitFor(int count)
    {
        return QTest::qWaitFor([&] { return log.size() >= count; }, 10000);
    }

    QStringList log;
    QStringList messages;
};
