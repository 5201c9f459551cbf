#pragma once

// The Windows Service Control Manager and its services, in plain Win32 (built on Windows only).
// Texts are UTF-16 as Windows keeps them; failures are EServiceError with a readable UTF-8 message.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class EServiceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The manager's service states 1 to 7, in its order.
enum TServiceState
{
    ssStopped,
    ssStartPending,
    ssStopPending,
    ssRunning,
    ssContinuePending,
    ssPausePending,
    ssPaused
};

// The controls a service accepts: bits 0, 1 and 2 of the manager's accepted-controls word.
enum TServiceAccept
{
    saStop,
    saPauseContinue,
    saShutdown
};

class TServiceAccepts
{
public:
    explicit TServiceAccepts(std::uint32_t controlsAccepted = 0) : FBits(controlsAccepted & 7u) {}
    bool Contains(TServiceAccept accept) const { return (FBits >> accept) & 1u; }

private:
    std::uint32_t FBits;
};

// Start types 2 (automatic), 3 (on demand) and 4 (disabled).
enum TServiceStartup
{
    ssAutomatic,
    ssManual,
    ssDisabled
};

// The manager's status record of one service.
struct TServiceStatus
{
    std::uint32_t ServiceType = 0;
    std::uint32_t CurrentState = 0;
    std::uint32_t ControlsAccepted = 0;
    std::uint32_t Win32ExitCode = 0;
    std::uint32_t ServiceSpecificExitCode = 0;
    std::uint32_t CheckPoint = 0;
    std::uint32_t WaitHint = 0;
};

class TServiceManager;

// One service of the manager's list. Its handle is open only during an operation.
class TServiceInfo
{
public:
    TServiceInfo(TServiceManager &manager, int index, std::wstring name, std::wstring displayName,
                 const TServiceStatus &status);
    ~TServiceInfo();
    TServiceInfo(const TServiceInfo &) = delete;
    TServiceInfo &operator=(const TServiceInfo &) = delete;

    const std::wstring &ServiceName() const { return FServiceName; }
    const std::wstring &DisplayName() const { return FDisplayName; }
    int Index() const { return FIndex; }
    // When live, every state or configuration read asks the manager again.
    bool Live() const { return FLive; }
    void SetLive(bool live) { FLive = live; }

    TServiceState State();
    // Waits out a pending state first, then starts, continues, pauses or stops the service.
    void SetState(TServiceState state);
    TServiceAccepts Accepts();

    void ServiceStart(bool Wait);
    void ServiceStop(bool Wait);
    void ServicePause(bool Wait);
    void ServiceContinue(bool Wait);

    bool OwnProcess();
    bool Interactive();
    TServiceStartup StartType();
    void SetStartType(TServiceStartup startType);
    std::wstring BinaryPath();
    std::wstring UserName();

    int DependentCount();
    TServiceInfo &GetDependent(int index);

private:
    void Open(std::uint32_t rights);
    void Close();
    void Query();
    void QueryConfig();
    void SearchDependents();
    void AwaitState(TServiceState target);
    void Control(std::uint32_t rights, TServiceAccept needed, const char *refusal, std::uint32_t control,
                 TServiceState target, bool Wait);

    int FIndex;
    TServiceManager &FServiceManager;
    void *FHandle = nullptr;
    TServiceStatus FServiceStatus;
    std::wstring FServiceName;
    std::wstring FDisplayName;
    bool FDependentsSearched = false;
    std::vector<TServiceInfo *> FDependents; // owned by the manager's list
    bool FLive = false;
    bool FConfigQueried = false;
    bool FOwnProcess = false;
    bool FInteractive = false;
    std::uint32_t FStartType = 0;
    std::wstring FBinaryPath;
    std::wstring FUserName;
};

// The Service Control Manager of this computer (or of MachineName) and the list of its services.
class TServiceManager
{
public:
    // Answers whether a wait for a command should go on; false ends it (the program closes).
    using TKeepWaiting = std::function<bool()>;

    TServiceManager() = default;
    ~TServiceManager();
    TServiceManager(const TServiceManager &) = delete;
    TServiceManager &operator=(const TServiceManager &) = delete;

    bool Active() const { return FManager != nullptr; }
    // Opening connects to the manager and lists its services; closing frees the list.
    void SetActive(bool active);
    const std::wstring &MachineName() const { return FMachineName; }
    void SetMachineName(const std::wstring &machineName);
    bool AllowLocking() const { return FAllowLocking; }
    void SetAllowLocking(bool allowLocking);

    int ServiceCount() const { return int(FServices.size()); }
    void RebuildServicesList();
    // The name is compared without regard to case.
    TServiceInfo &GetServiceByName(const std::wstring &name);
    TServiceInfo &GetService(int index);

    // Both run the system's sc.exe and wait for it to end.
    void CreateService(const std::wstring &service_name, const std::wstring &service_display_name,
                       const std::wstring &path_and_file, const TKeepWaiting &keepWaiting);
    void DeleteService(const std::wstring &service_name, const TKeepWaiting &keepWaiting);

    // For the services of the list.
    void *Handle() const { return FManager; }
    void Lock();
    void Unlock();

private:
    void Activate();
    void Deactivate();

    void *FManager = nullptr;
    void *FLock = nullptr;
    std::wstring FMachineName;
    std::vector<std::unique_ptr<TServiceInfo>> FServices;
    bool FAllowLocking = false;
};

// The command line that hands each argument to the program unchanged (the C runtime's rules).
std::wstring CommandLineOf(const std::vector<std::wstring> &arguments);
