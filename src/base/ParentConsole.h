#pragma once

// A program built for the Windows GUI subsystem starts without a console, so what its command-line
// modes print would go nowhere. This points standard output and standard error at the console of the
// process that started the program (the Command Prompt or PowerShell of a script), each unless it
// already leads somewhere (a file, a pipe, NUL). Answers whether it attached; elsewhere, and without
// such a console, it does nothing. Without Qt, so it runs before the application object exists.
bool AttachParentConsole();
