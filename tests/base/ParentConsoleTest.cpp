// The command-line modes of a GUI-subsystem program under wine: pictora_console_child.exe, started from
// a console as a script starts pictora.exe, prints through AttachParentConsole. The console is a pseudo
// console, whose screen comes back through a pipe.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::wstring ChildProgram()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/")) + L"\\pictora_console_child.exe";
}

struct TPipe
{
    TPipe()
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        EXPECT_TRUE(CreatePipe(&read, &write, &inherit, 1 << 16));
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    ~TPipe()
    {
        CloseHandle(read);
        CloseWrite();
    }
    void CloseWrite()
    {
        if (write)
            CloseHandle(write);
        write = nullptr;
    }
    // All that was written, once every writer has closed its end.
    std::string Text()
    {
        CloseWrite();
        std::string text;
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
        return text;
    }
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// Runs a command line with these standard handles (null: none, as a console gives a GUI program) and,
// when `pseudoConsole` is given, on that pseudo console; answers the exit status.
DWORD RunProgram(std::wstring commandLine, HANDLE output, HANDLE error, void *pseudoConsole = nullptr)
{
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    std::string attributes;
    if (pseudoConsole) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size);
        const DWORD_PTR PseudoConsoleAttribute = 0x00020016; // PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE
        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PseudoConsoleAttribute, pseudoConsole,
                                  sizeof pseudoConsole, nullptr, nullptr);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, output || error,
                        pseudoConsole ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                        &startup.StartupInfo, &process)) {
        ADD_FAILURE() << "starting failed: " << GetLastError();
        return 0;
    }
    CloseHandle(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), DWORD(WAIT_OBJECT_0));
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return status;
}

std::wstring Child()
{
    return L"\"" + ChildProgram() + L"\" --help";
}

// The statuses of the child: 10, + 1 attached, + 2 standard output written, + 4 standard error written.
const DWORD Attached = 1, OutputWritten = 2, ErrorWritten = 4;

TEST(ParentConsole, TheModesPrintOnTheConsoleTheyWereStartedFrom)
{
    using TCreate = HRESULT(WINAPI *)(COORD, HANDLE, HANDLE, DWORD, void **);
    using TClose = void(WINAPI *)(void *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Not in mingw-w64's headers yet: looked up by name.
    const auto create =
        reinterpret_cast<TCreate>(reinterpret_cast<void *>(GetProcAddress(kernel, "CreatePseudoConsole")));
    const auto close =
        reinterpret_cast<TClose>(reinterpret_cast<void *>(GetProcAddress(kernel, "ClosePseudoConsole")));
    ASSERT_TRUE(create && close);
    TPipe input, screen;
    void *console = nullptr;
    ASSERT_EQ(create(COORD{120, 25}, input.read, screen.write, 0, &console), S_OK);

    // The console's shell starts the program and waits for it, as a script does ("" is the title).
    const DWORD status = RunProgram(L"cmd.exe /c start \"\" /wait " + Child(), nullptr, nullptr, console);
    close(console);
    const std::string shown = screen.Text();
    EXPECT_EQ(status, 10 + Attached + OutputWritten + ErrorWritten);
    EXPECT_NE(shown.find("Usage: pictora [option]..."), std::string::npos) << shown;
    EXPECT_NE(shown.find("a message for standard error"), std::string::npos) << shown;
}

TEST(ParentConsole, RedirectedOutputStaysWhereTheScriptSentIt)
{
    TPipe output, error;
    EXPECT_EQ(RunProgram(Child(), output.write, error.write), 10 + OutputWritten + ErrorWritten);
    EXPECT_EQ(output.Text(), "Usage: pictora [option]...\r\n");
    EXPECT_EQ(error.Text(), "a message for standard error\r\n");
}

TEST(ParentConsole, WithoutAConsoleNothingChangesButTheStatusArrives)
{
    EXPECT_EQ(RunProgram(Child(), nullptr, nullptr), 10u);
}

} // namespace
