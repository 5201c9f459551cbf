// A program of the GUI subsystem, as pictora.exe is, that prints what a command-line mode prints. Its
// exit status tells the test what happened: 10 + 1 when it attached a console, + 2 when its standard
// output took the text, + 4 when standard error did.
#include "base/ParentConsole.h"

#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const bool attached = AttachParentConsole();
    const bool output = std::fputs("Usage: pictora [option]...\n", stdout) >= 0 && std::fflush(stdout) == 0;
    const bool error = std::fputs("a message for standard error\n", stderr) >= 0 && std::fflush(stderr) == 0;
    return 10 + (attached ? 1 : 0) + (output ? 2 : 0) + (error ? 4 : 0);
}
