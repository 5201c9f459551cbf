// A small service of our own for the service manager's tests under wine. What it does follows
// from the end of its service name:
//   ..._plain   starts at once; accepts stop, pause and continue
//   ..._slow    stays start-pending for a few moving check points, then runs
//   ..._stuck   stays start-pending with a check point that never moves, then stops by itself
//   ..._nostop  runs without accepting stop and stops by itself after a few seconds
// Every kind stops by itself after a minute at the latest, so a failed test leaves nothing running.
#include <windows.h>

#include <string>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;
DWORD accepted = 0;

void Report(DWORD state, DWORD checkPoint = 0, DWORD waitHint = 0)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING || state == SERVICE_PAUSED ? accepted : 0;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = waitHint;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, void *, void *)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        Report(SERVICE_STOP_PENDING, 1, 1000);
        SetEvent(stopRequested);
        return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
        Report(SERVICE_PAUSED);
        return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
        Report(SERVICE_RUNNING);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

bool EndsWith(const std::wstring &text, const wchar_t *end)
{
    const std::wstring tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void WINAPI ServiceMain(DWORD argc, LPWSTR *argv)
{
    const std::wstring name = argc > 0 ? argv[0] : L"";
    statusHandle = RegisterServiceCtrlHandlerExW(name.c_str(), Handler, nullptr);
    if (!statusHandle)
        return;
    stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD runFor = 60000;
    if (EndsWith(name, L"_slow")) {
        for (DWORD checkPoint = 1; checkPoint <= 3; ++checkPoint) {
            Report(SERVICE_START_PENDING, checkPoint, 600);
            Sleep(300);
        }
    } else if (EndsWith(name, L"_stuck")) {
        Report(SERVICE_START_PENDING, 1, 500);
        Sleep(3000);
        Report(SERVICE_STOPPED);
        return;
    }
    accepted = EndsWith(name, L"_nostop") ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    if (accepted == 0)
        runFor = 3000;
    Report(SERVICE_RUNNING);
    WaitForSingleObject(stopRequested, runFor);
    Report(SERVICE_STOPPED);
}

} // namespace

int main()
{
    wchar_t anyName[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{anyName, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : int(GetLastError());
}
