/*
 * Drives Windows services through Win32: lists them, reads and changes their state and start type,
 * and creates or deletes them by running sc.exe. The manager must be open before it can list; it
 * then owns one entry per service, and an entry opens its own service handle through the manager's
 * handle for a single operation. State and configuration come from stored copies unless an entry
 * is live. Starting, stopping, pausing and continuing share one wait loop that follows the
 * service's checkpoint. Rebuilding the list or closing the manager destroys the entries, so
 * references to them end there.
 */
#include "config/ServiceManager.h"

#include "base/WinRegistry.h"

#include <windows.h>
// windows.h names CreateServiceW so; the manager's own CreateService keeps its name.
#undef CreateService

#include <algorithm>
#include <cwctype>

namespace {

const DWORD DefaultWait = 5000; // ms, when a pending service gives no wait hint
const DWORD CommandPoll = 100;  // ms between looks at a running sc.exe

SC_HANDLE Sc(void *handle)
{
    return static_cast<SC_HANDLE>(handle);
}

// Must directly follow the failed call, since another Win32 call in between may replace the last
// error.
[[noreturn]] void RaiseLastError()
{
    throw EServiceError(SystemErrorMessage(GetLastError()));
}

TServiceStatus StatusOf(const SERVICE_STATUS &status)
{
    TServiceStatus result;
    result.ServiceType = status.dwServiceType;
    result.CurrentState = status.dwCurrentState;
    result.ControlsAccepted = status.dwControlsAccepted;
    result.Win32ExitCode = status.dwWin32ExitCode;
    result.ServiceSpecificExitCode = status.dwServiceSpecificExitCode;
    result.CheckPoint = status.dwCheckPoint;
    result.WaitHint = status.dwWaitHint;
    return result;
}

TServiceState StateOf(DWORD state)
{
    // The enum counts from 0 and the manager from 1, so the value shifts down by one:
    // SERVICE_RUNNING is 4 and becomes 3, ssRunning. The range check keeps 0 or 8 from turning
    // into an enum value that does not exist.
    if (state < SERVICE_STOPPED || state > SERVICE_PAUSED)
        throw EServiceError("Service State unknown");
    return TServiceState(state - SERVICE_STOPPED);
}

bool SameName(const std::wstring &a, const std::wstring &b)
{
    // The sizes are compared first because std::equal takes only the start of b and would
    // otherwise read past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

std::wstring SystemFolderFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // On success the length leaves out the terminating null. A length of MAX_PATH or more is the
    // size that would be needed, and the buffer then holds no path.
    if (length == 0 || length >= MAX_PATH)
        RaiseLastError();
    return std::wstring(folder, length) + L"\\" + name;
}

// Runs the system's sc.exe (never a shell) with these arguments and waits for it to end.
DWORD RunServiceCommand(const std::vector<std::wstring> &arguments,
                        const TServiceManager::TKeepWaiting &keepWaiting)
{
    // By its full path, so no sc.exe of the current folder is taken instead.
    const std::wstring program = SystemFolderFile(L"sc.exe");
    // The program comes first because the started process takes the first item of its command line
    // as its own name.
    std::vector<std::wstring> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = CommandLineOf(all);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        RaiseLastError();
    CloseHandle(process.hThread);
    DWORD exitCode = STILL_ACTIVE;
    // Looks up every 100 ms, so a closing program is noticed soon. An empty keepWaiting waits
    // until sc.exe ends. Breaking off only stops the wait; sc.exe itself runs on.
    while (WaitForSingleObject(process.hProcess, CommandPoll) == WAIT_TIMEOUT) {
        if (keepWaiting && !keepWaiting())
            break;
    }
    const BOOL known = GetExitCodeProcess(process.hProcess, &exitCode);
    // Kept before CloseHandle, which may replace the last error.
    const DWORD error = GetLastError();
    CloseHandle(process.hProcess);
    if (!known)
        throw EServiceError(SystemErrorMessage(error));
    // The exit code still reads STILL_ACTIVE when the wait was broken off before the process
    // ended.
    if (exitCode == STILL_ACTIVE)
        throw EServiceError("sc.exe did not end before the program closed.");
    return exitCode;
}

void RunServiceCommandOrRaise(const char *headline, const std::vector<std::wstring> &arguments,
                              const TServiceManager::TKeepWaiting &keepWaiting)
{
    try {
        const DWORD exitCode = RunServiceCommand(arguments, keepWaiting);
        // The exit code is looked up as a system error number: code 5 is reported with the
        // system's text for error 5.
        if (exitCode != 0)
            throw EServiceError("sc.exe " + WideToUtf8(arguments.front()) + " ended with code " +
                                std::to_string(exitCode) + ": " + SystemErrorMessage(exitCode));
    } catch (const std::exception &e) {
        // Also catches the exception thrown just above, so a failed launch, a broken-off wait and
        // a bad exit code all carry the same headline.
        throw EServiceError(std::string(headline) + "\n" + e.what());
    }
}

} // namespace

// Joins the arguments with blanks and quotes those that need it. The argument "C:\My App\a.exe",
// with its own quotes, becomes "\"C:\My App\a.exe\"": the inner quotes gain a backslash each,
// while the path's backslashes stay single because no quote follows them.
std::wstring CommandLineOf(const std::vector<std::wstring> &arguments)
{
    std::wstring line;
    for (const std::wstring &argument : arguments) {
        if (!line.empty())
            line += L' ';
        // An empty argument must go on to the quoting below and become "", or the receiving
        // program would not see it at all.
        if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            line += argument;
            continue;
        }
        line += L'"';
        size_t backslashes = 0;
        for (const wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count double only in front of a quote, which itself needs one.
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\'); // before the closing quote
        line += L'"';
    }
    return line;
}

// --- TServiceManager

TServiceManager::~TServiceManager()
{
    Deactivate();
}

void TServiceManager::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate();
}

void TServiceManager::Activate()
{
    if (Active())
        return;
    DWORD rights = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;
    if (FAllowLocking)
        rights |= SC_MANAGER_LOCK;
    // A null machine name means the local computer. The rights are fixed here, which is why the
    // machine name and the locking choice cannot change while the manager is open.
    FManager = OpenSCManagerW(FMachineName.empty() ? nullptr : FMachineName.c_str(), nullptr, rights);
    if (!FManager)
        RaiseLastError();
    RebuildServicesList();
}

void TServiceManager::Deactivate()
{
    // The entries go first, as their destructors close service handles; then the lock is released,
    // and only then is the manager's handle closed.
    FServices.clear();
    if (FLock) {
        UnlockServiceDatabase(FLock);
        FLock = nullptr;
    }
    if (FManager) {
        CloseServiceHandle(Sc(FManager));
        FManager = nullptr;
    }
}

void TServiceManager::SetMachineName(const std::wstring &machineName)
{
    if (Active())
        throw EServiceError("Cannot change machine name while active");
    FMachineName = machineName;
}

void TServiceManager::SetAllowLocking(bool allowLocking)
{
    if (Active())
        throw EServiceError("Cannot change allow locking while active");
    FAllowLocking = allowLocking;
}

void TServiceManager::RebuildServicesList()
{
    if (!Active())
        throw EServiceError("BuildServicesList only works when active");
    FServices.clear();
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    std::vector<BYTE> buffer;
    // The list can grow between the size query and the read; ask again then.
    while (!EnumServicesStatusW(Sc(FManager), SERVICE_WIN32, SERVICE_STATE_ALL,
                                buffer.empty() ? nullptr
                                               : reinterpret_cast<ENUM_SERVICE_STATUSW *>(buffer.data()),
                                DWORD(buffer.size()), &needed, &count, &resume)) {
        if (GetLastError() != ERROR_MORE_DATA)
            RaiseLastError();
        // needed counts the bytes that did not fit, so it is added to the present size: an empty
        // buffer with 6000 needed grows to 6000, and if 200 are then left over, to 6200. Resetting
        // resume makes the next call start again from the first service, so the buffer holds the
        // whole list.
        buffer.resize(buffer.size() + needed);
        resume = 0;
    }
    const auto *entries = reinterpret_cast<const ENUM_SERVICE_STATUSW *>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        FServices.push_back(std::make_unique<TServiceInfo>(*this, int(i), entries[i].lpServiceName,
                                                           entries[i].lpDisplayName,
                                                           StatusOf(entries[i].ServiceStatus)));
}

// The reference stays valid until the list is rebuilt or the manager is closed.
TServiceInfo &TServiceManager::GetServiceByName(const std::wstring &name)
{
    for (const auto &service : FServices) {
        if (SameName(service->ServiceName(), name))
            return *service;
    }
    throw EServiceError("Service not found");
}

TServiceInfo &TServiceManager::GetService(int index)
{
    if (index < 0 || index >= ServiceCount())
        throw EServiceError("Index out of bounds");
    return *FServices[size_t(index)];
}

// sc.exe takes an option name with its equals sign as one argument and the value as the next, so
// they stay separate items. The manager need not be open, and an already loaded list does not gain
// the new service until it is rebuilt.
void TServiceManager::CreateService(const std::wstring &service_name,
                                    const std::wstring &service_display_name,
                                    const std::wstring &path_and_file, const TKeepWaiting &keepWaiting)
{
    // The program path is kept quoted, so a path with blanks cannot start another program.
    RunServiceCommandOrRaise("ERROR Creating Service !",
                             {L"CREATE", service_name, L"binPath=", L"\"" + path_and_file + L"\"", L"start=",
                              L"auto", L"DisplayName=", service_display_name},
                             keepWaiting);
}

void TServiceManager::DeleteService(const std::wstring &service_name, const TKeepWaiting &keepWaiting)
{
    // The entry stays in the loaded list until that is rebuilt.
    RunServiceCommandOrRaise("ERROR Deleting Service !", {L"DELETE", service_name}, keepWaiting);
}

void TServiceManager::Lock()
{
    if (!FAllowLocking)
        throw EServiceError("Locking of the service manager not allowed!");
    // The lock is not counted: a second Lock changes nothing, and a single Unlock releases it.
    if (FLock)
        return;
    FLock = LockServiceDatabase(Sc(FManager));
    if (!FLock)
        RaiseLastError();
}

void TServiceManager::Unlock()
{
    if (FLock && !UnlockServiceDatabase(FLock))
        RaiseLastError();
    FLock = nullptr;
}

// --- TServiceInfo

TServiceInfo::TServiceInfo(TServiceManager &manager, int index, std::wstring name, std::wstring displayName,
                           const TServiceStatus &status)
    : FIndex(index), FServiceManager(manager), FServiceStatus(status), FServiceName(std::move(name)),
      FDisplayName(std::move(displayName))
{}

TServiceInfo::~TServiceInfo()
{
    Close();
}

void TServiceInfo::Open(std::uint32_t rights)
{
    // An entry holds one handle at a time, with the rights of the present operation only.
    Close();
    FHandle = OpenServiceW(Sc(FServiceManager.Handle()), FServiceName.c_str(), rights);
    if (!FHandle)
        RaiseLastError();
}

void TServiceInfo::Close()
{
    if (FHandle) {
        CloseServiceHandle(Sc(FHandle));
        FHandle = nullptr;
    }
}

void TServiceInfo::Query()
{
    // Inside an operation the open handle is used and left open, so it must carry
    // SERVICE_QUERY_STATUS. Otherwise a handle is opened just for this query.
    const bool ownHandle = !FHandle;
    if (ownHandle)
        Open(SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    const BOOL ok = QueryServiceStatus(Sc(FHandle), &status);
    // Read before Close, which may replace the last error.
    const DWORD error = GetLastError();
    if (ownHandle)
        Close();
    if (!ok)
        throw EServiceError(SystemErrorMessage(error));
    FServiceStatus = StatusOf(status);
}

TServiceState TServiceInfo::State()
{
    if (FLive)
        Query();
    return StateOf(FServiceStatus.CurrentState);
}

TServiceAccepts TServiceInfo::Accepts()
{
    if (FLive)
        Query();
    return TServiceAccepts(FServiceStatus.ControlsAccepted);
}

// Sleeps for the service's wait hint, or 5000 ms when that is 0, and asks again until the target
// is reached. A checkpoint that moved, say from 1 to 2, counts as progress and earns another
// round; an unchanged one ends the wait with an error. There is no limit on the total time.
void TServiceInfo::AwaitState(TServiceState target)
{
    Query();
    while (StateOf(FServiceStatus.CurrentState) != target) {
        const DWORD checkPoint = FServiceStatus.CheckPoint;
        Sleep(FServiceStatus.WaitHint ? FServiceStatus.WaitHint : DefaultWait);
        Query();
        if (StateOf(FServiceStatus.CurrentState) == target)
            break;
        if (FServiceStatus.CheckPoint == checkPoint)
            throw EServiceError("Service did not react within timeframe given");
    }
}

void TServiceInfo::ServiceStart(bool Wait)
{
    // The query right is included because AwaitState asks for the status through this same handle.
    Open(SERVICE_START | SERVICE_QUERY_STATUS);
    try {
        if (!StartServiceW(Sc(FHandle), 0, nullptr))
            RaiseLastError();
        if (Wait)
            AwaitState(ssRunning);
    } catch (...) {
        // A handle left open would be taken up by a later Query or QueryConfig, whose rights it
        // may lack.
        Close();
        throw;
    }
    Close();
}

void TServiceInfo::Control(std::uint32_t rights, TServiceAccept needed, const char *refusal,
                           std::uint32_t control, TServiceState target, bool Wait)
{
    Open(rights | SERVICE_QUERY_STATUS);
    try {
        // The accepted controls change with the service's state, so they are asked for afresh
        // instead of taken from the stored status.
        Query();
        if (!TServiceAccepts(FServiceStatus.ControlsAccepted).Contains(needed))
            throw EServiceError(refusal);
        SERVICE_STATUS status{};
        if (!ControlService(Sc(FHandle), control, &status))
            RaiseLastError();
        FServiceStatus = StatusOf(status);
        if (Wait)
            AwaitState(target);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TServiceInfo::ServiceStop(bool Wait)
{
    Control(SERVICE_STOP, saStop, "Service cannot be Stopped", SERVICE_CONTROL_STOP, ssStopped, Wait);
}

void TServiceInfo::ServicePause(bool Wait)
{
    Control(SERVICE_PAUSE_CONTINUE, saPauseContinue, "Service cannot be paused", SERVICE_CONTROL_PAUSE,
            ssPaused, Wait);
}

void TServiceInfo::ServiceContinue(bool Wait)
{
    Control(SERVICE_PAUSE_CONTINUE, saPauseContinue, "Service cannot be continued", SERVICE_CONTROL_CONTINUE,
            ssRunning, Wait);
}

void TServiceInfo::SetState(TServiceState state)
{
    // A command sent during a pending state could be refused, so the change under way is first
    // waited out to the state it leads to.
    switch (State()) {
    case ssStartPending:
    case ssContinuePending:
        AwaitState(ssRunning);
        break;
    case ssStopPending:
        AwaitState(ssStopped);
        break;
    case ssPausePending:
        AwaitState(ssPaused);
        break;
    default:
        break;
    }
    // Reads the status that State or AwaitState has just stored, without asking the manager again.
    // A service already in the wanted state matches no branch below and is left alone.
    const TServiceState now = StateOf(FServiceStatus.CurrentState);
    switch (state) {
    case ssRunning:
        if (now == ssStopped)
            ServiceStart(true);
        else if (now == ssPaused)
            ServiceContinue(true);
        break;
    case ssPaused:
        if (now == ssStopped) {
            // A stopped service cannot be paused directly, so it is started first. When the pause
            // then fails, it is stopped again to return to where it began, and the pause's error
            // is passed on.
            ServiceStart(true);
            try {
                ServicePause(true);
            } catch (...) {
                ServiceStop(true);
                throw;
            }
        } else if (now == ssRunning) {
            ServicePause(true);
        }
        break;
    case ssStopped:
        if (now != ssStopped)
            ServiceStop(true);
        break;
    default:
        throw EServiceError("Cannot set a transitional state in TServiceInfo.");
    }
}

void TServiceInfo::QueryConfig()
{
    // The configuration is read once and kept; a live entry reads it every time.
    if (FConfigQueried && !FLive)
        return;
    const bool ownHandle = !FHandle;
    if (ownHandle)
        Open(SERVICE_QUERY_CONFIG);
    DWORD needed = 0;
    std::vector<BYTE> buffer;
    // The first call has no buffer and only learns the size, since the record is followed by
    // strings of varying length. The second call fetches it.
    BOOL ok = QueryServiceConfigW(Sc(FHandle), nullptr, 0, &needed);
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(needed);
        ok = QueryServiceConfigW(Sc(FHandle), reinterpret_cast<QUERY_SERVICE_CONFIGW *>(buffer.data()),
                                 needed, &needed);
    }
    const DWORD error = GetLastError();
    if (ownHandle)
        Close();
    if (!ok || buffer.empty())
        throw EServiceError(SystemErrorMessage(error));
    const auto *config = reinterpret_cast<const QUERY_SERVICE_CONFIGW *>(buffer.data());
    // Masking with both process bits ignores the others: 0x110, own process and interactive,
    // leaves 0x10 and counts as own process.
    FOwnProcess = (config->dwServiceType & (SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS)) ==
                  SERVICE_WIN32_OWN_PROCESS;
    FInteractive = (config->dwServiceType & SERVICE_INTERACTIVE_PROCESS) != 0;
    FStartType = config->dwStartType;
    FBinaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    FUserName = config->lpServiceStartName ? config->lpServiceStartName : L"";
    FConfigQueried = true;
}

bool TServiceInfo::OwnProcess()
{
    QueryConfig();
    return FOwnProcess;
}

bool TServiceInfo::Interactive()
{
    QueryConfig();
    return FInteractive;
}

std::wstring TServiceInfo::BinaryPath()
{
    QueryConfig();
    return FBinaryPath;
}

std::wstring TServiceInfo::UserName()
{
    QueryConfig();
    return FUserName;
}

TServiceStartup TServiceInfo::StartType()
{
    QueryConfig();
    switch (FStartType) {
    case SERVICE_AUTO_START:
        return ssAutomatic;
    case SERVICE_DEMAND_START:
        return ssManual;
    case SERVICE_DISABLED:
        return ssDisabled;
    default:
        throw EServiceError("Service Start Type unknown");
    }
}

void TServiceInfo::SetStartType(TServiceStartup startType)
{
    // StartType also loads the configuration, and it throws for a start type outside the three
    // known ones, so such a service is not changed here.
    if (startType == StartType())
        return;
    // Indexed by TServiceStartup, so the order must match the enum: ssManual is 1 and picks
    // SERVICE_DEMAND_START.
    static const DWORD startTypes[] = {SERVICE_AUTO_START, SERVICE_DEMAND_START, SERVICE_DISABLED};
    // Throws unless locking was allowed before the manager was opened. It stands outside the try
    // block, so a failed Lock is not followed by an Unlock.
    FServiceManager.Lock();
    try {
        Open(SERVICE_CHANGE_CONFIG);
        const BOOL ok =
            ChangeServiceConfigW(Sc(FHandle), SERVICE_NO_CHANGE, startTypes[startType], SERVICE_NO_CHANGE,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const DWORD error = GetLastError();
        Close();
        if (!ok)
            throw EServiceError(SystemErrorMessage(error));
        // Keeps the stored configuration in step, so that StartType answers the new value without
        // another query.
        FStartType = startTypes[startType];
    } catch (...) {
        FServiceManager.Unlock();
        throw;
    }
    FServiceManager.Unlock();
}

void TServiceInfo::SearchDependents()
{
    // The dependents are looked up once per entry, even when it is live.
    if (FDependentsSearched)
        return;
    Open(SERVICE_ENUMERATE_DEPENDENTS);
    DWORD needed = 0;
    DWORD count = 0;
    std::vector<BYTE> buffer;
    BOOL ok = EnumDependentServicesW(Sc(FHandle), SERVICE_STATE_ALL, nullptr, 0, &needed, &count);
    if (!ok && GetLastError() == ERROR_MORE_DATA) {
        buffer.resize(needed);
        ok = EnumDependentServicesW(Sc(FHandle), SERVICE_STATE_ALL,
                                    reinterpret_cast<ENUM_SERVICE_STATUSW *>(buffer.data()), needed, &needed,
                                    &count);
    }
    const DWORD error = GetLastError();
    Close();
    if (!ok)
        throw EServiceError(SystemErrorMessage(error));
    FDependents.clear();
    const auto *entries = reinterpret_cast<const ENUM_SERVICE_STATUSW *>(buffer.data());
    // Each dependent is matched to its entry in the manager's list, which owns it. A name absent
    // from the list throws, and as the flag below is then not set, the next call searches again.
    for (DWORD i = 0; i < count; ++i)
        FDependents.push_back(&FServiceManager.GetServiceByName(entries[i].lpServiceName));
    FDependentsSearched = true;
}

int TServiceInfo::DependentCount()
{
    SearchDependents();
    return int(FDependents.size());
}

TServiceInfo &TServiceInfo::GetDependent(int index)
{
    SearchDependents();
    if (index < 0 || index >= int(FDependents.size()))
        throw EServiceError("Index out of bounds");
    return *FDependents[size_t(index)];
}
