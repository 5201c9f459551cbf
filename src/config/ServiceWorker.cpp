#include "config/ServiceWorker.h"

#include "base/Parameters.h"

#include <QDir>

TThreadGestioServei::TThreadGestioServei(const QString &t_accio, TServiceControlFactory control,
                                         QObject *parent)
    : QThread(parent), FAccio(t_accio), FControl(std::move(control))
{}

void TThreadGestioServei::run()
{
    // A failure is not reported: the refresh at the end shows whatever state results.
    try {
        const std::unique_ptr<TServiceControl> control = FControl();
        if (FAccio == "start")
            control->Start(ServiceName);
        else if (FAccio == "stop")
            control->Stop(ServiceName);
        else if (FAccio == "create")
            control->Create(ServiceName, ServiceDisplayName,
                            QDir::currentPath() + "/BS2_" + AppName +
                                ".exe", // the current folder, as installed
                            [this] { return !isInterruptionRequested(); });
    } catch (...) {
    }
}
