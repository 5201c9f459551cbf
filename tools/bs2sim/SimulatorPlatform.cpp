#include "SimulatorPlatform.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

namespace bs2sim {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
const int ShutBoth = SD_BOTH;
#else
using Socket = int;
const int ShutBoth = SHUT_RDWR;
#endif

int portOf(Socket socket, bool peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int result = peer ? getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length)
                            : getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    if (result != 0 || address.ss_family != AF_INET)
        return -1;
    return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

void shutDownIfOnPorts(Socket socket, int localPort, int peerPort)
{
    if (portOf(socket, false) == localPort && (peerPort < 0 || portOf(socket, true) == peerPort))
        ::shutdown(socket, ShutBoth);
}

#ifdef _WIN32
// Winsock lists no process's sockets. Socket handles are kernel handles, four times an index into the
// process's handle table, which grows only as far as the process's handles need; getsockname fails
// at once on anything that is not a socket. The bound leaves room for twice today's handles.
std::uintptr_t handleProbeLimit()
{
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return std::max<std::uintptr_t>(std::uintptr_t(1) << 16, std::uintptr_t(handles) * 8);
}

HANDLE stopEvent()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI takeStopRequest(DWORD kind)
{
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT && kind != CTRL_CLOSE_EVENT)
        return FALSE;
    SetEvent(stopEvent());
    return TRUE;
}
#else
sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}
#endif

} // namespace

void shutDownConnections(int localPort, int peerPort)
{
#ifdef _WIN32
    const std::uintptr_t limit = handleProbeLimit();
    for (std::uintptr_t handle = 4; handle < limit; handle += 4)
        shutDownIfOnPorts(Socket(handle), localPort, peerPort);
#else
    DIR *descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return;
    while (const dirent *entry = readdir(descriptors)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > 2)
            shutDownIfOnPorts(fd, localPort, peerPort);
    }
    closedir(descriptors);
#endif
}

void ignoreBrokenPipes()
{
    // Winsock reports a closed peer as an error of the call; there is no signal to ignore.
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

StopRequests::StopRequests()
{
#ifdef _WIN32
    stopEvent();
    SetConsoleCtrlHandler(takeStopRequest, TRUE);
#else
    // Blocked here, the signals reach no thread started later and wait for sigwait.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif
}

void StopRequests::wait()
{
#ifdef _WIN32
    WaitForSingleObject(stopEvent(), INFINITE);
#else
    const sigset_t signals = stopSignals();
    int received = 0;
    sigwait(&signals, &received);
#endif
}

} // namespace bs2sim
