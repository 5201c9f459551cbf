#include "base/ParentConsole.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

// Led somewhere by whoever started the program; a console's own handle does not count.
bool Redirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN &&
           !GetConsoleMode(handle, &mode);
}

void ToConsole(DWORD which, FILE *stream)
{
    // For reading too: the console refuses an output handle opened for writing only (wine, older Windows).
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    SetStdHandle(which, console);
#ifdef _UCRT
    std::freopen("CONOUT$", "w", stream);
#else
    // msvcrt does not reopen a stream that never had a descriptor, as a GUI program's have not: the
    // stream takes over one opened on the console instead, unbuffered so nothing waits in it.
    const int descriptor = _open_osfhandle(std::intptr_t(console), _O_TEXT);
    FILE *opened = descriptor < 0 ? nullptr : _fdopen(descriptor, "w");
    if (!opened)
        return;
    *stream = *opened;
    std::setvbuf(stream, nullptr, _IONBF, 0);
#endif
}

} // namespace

bool AttachParentConsole()
{
    const bool output = Redirected(STD_OUTPUT_HANDLE);
    const bool error = Redirected(STD_ERROR_HANDLE);
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    if (!output)
        ToConsole(STD_OUTPUT_HANDLE, stdout);
    if (!error)
        ToConsole(STD_ERROR_HANDLE, stderr);
    return true;
}

#else

bool AttachParentConsole()
{
    return false; // a program here has the terminal it was started from
}

#endif
