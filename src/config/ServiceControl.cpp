/*
 * Carries requests that name a service by QString to one Service Control Manager object and turns
 * its EServiceError into the program's Exception. State, Start and Stop first open the manager,
 * which lists the services, and then work on the entry found by name. Create runs without opening
 * it.
 */
#include "config/ServiceControl.h"

#include "base/Exception.h"

#include <QDir>

namespace {

// The manager's failures in the program's one failure type.
template <typename TAction> auto Passing(TAction action)
{
    try {
        return action();
    } catch (const EServiceError &e) {
        throw Exception(QString::fromUtf8(e.what()));
    }
}

class TWinServiceControl : public TServiceControl
{
public:
    TServiceState State(const QString &serviceName) override
    {
        return Passing([&] { return Service(serviceName).State(); });
    }
    void Start(const QString &serviceName) override
    {
        Passing([&] { Service(serviceName).ServiceStart(true); });
    }
    void Stop(const QString &serviceName) override
    {
        Passing([&] { Service(serviceName).ServiceStop(true); });
    }
    void Create(const QString &serviceName, const QString &displayName, const QString &programPath,
                const std::function<bool()> &keepWaiting) override
    {
        Passing([&] {
            FManager.CreateService(serviceName.toStdWString(), displayName.toStdWString(),
                                   QDir::toNativeSeparators(programPath).toStdWString(), keepWaiting);
        });
    }

private:
    TServiceInfo &Service(const QString &serviceName)
    {
        // Does nothing when the manager is already open, so the list is read once per object.
        // State therefore answers the status stored then, until Start or Stop refreshes it.
        FManager.SetActive(true);
        return FManager.GetServiceByName(serviceName.toStdWString());
    }

    TServiceManager FManager;
};

} // namespace

TServiceControlFactory SystemServiceControl()
{
    return [] { return std::make_unique<TWinServiceControl>(); };
}
