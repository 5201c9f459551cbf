#pragma once

#include "config/ServiceControl.h"

#include <QString>
#include <QThread>

// Runs one action of the companion-service panel ("start", "stop" or "create") on its own manager,
// away from the window. It touches no control: its end (finished) lets the panel show the outcome.
class TThreadGestioServei : public QThread
{
    Q_OBJECT
public:
    TThreadGestioServei(const QString &t_accio, TServiceControlFactory control, QObject *parent);

protected:
    void run() override;

private:
    QString FAccio;
    TServiceControlFactory FControl;
};
