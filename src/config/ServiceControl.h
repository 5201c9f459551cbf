#pragma once

#include "config/ServiceManager.h"

#include <QString>
#include <functional>
#include <memory>

// What the companion-service panel asks of the Service Control Manager, one manager per refresh
// or per worker run. Failures are Exception.
class TServiceControl
{
public:
    virtual ~TServiceControl() = default;

    // Throws when the service does not exist or its state cannot be read.
    virtual TServiceState State(const QString &serviceName) = 0;
    // Both wait for the new state.
    virtual void Start(const QString &serviceName) = 0;
    virtual void Stop(const QString &serviceName) = 0;
    // keepWaiting answers false once the program closes.
    virtual void Create(const QString &serviceName, const QString &displayName, const QString &programPath,
                        const std::function<bool()> &keepWaiting) = 0;
};

using TServiceControlFactory = std::function<std::unique_ptr<TServiceControl>()>;

// The system's Service Control Manager on Windows; none elsewhere.
TServiceControlFactory SystemServiceControl();
