/*
 * Talks to a Windows serial port with overlapped I/O, so one read can stay pending while writes go
 * out. The constructor opens and sets up the port and starts the first read; TakeRead collects a
 * finished read and starts the next, and WaitRead first waits on the read's event. Write blocks
 * until its bytes are out or the time limit ends it. FBuffer and FRead belong to the system while
 * FReadPending is true, so Close cancels and waits before it frees the handles.
 */
#include "encoder/WinSerialLine.h"

#include "base/WinRegistry.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace {

const DWORD WriteTimeout = 5000; // ms a write may wait for a line that takes no byte
const DWORD ReadPause = 20;      // ms between two bytes that end a read

// What to do, said after each failure of the port.
const char *const OpenAdvice = "Check that the reader is plugged in and that no other program uses the port.";

// "COM12" as ("COM", 12), so ports sort by their number.
std::tuple<std::string, long, std::string> SortKey(const std::string &name)
{
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // At most nine digits are converted, which fits a 32-bit long, so stol does not overflow. A
    // name without a number gets -1 and sorts before numbered names with the same start; COM2
    // comes before COM10.
    const long number =
        digits < name.size() && name.size() - digits < 10 ? std::stol(name.substr(digits)) : -1;
    return {name.substr(0, digits), number, name};
}

} // namespace

void SetLineSettings(DCB &dcb, const TSerialLineSettings &settings)
{
    dcb.BaudRate = DWORD(settings.baudrate);
    dcb.ByteSize = settings.databits >= 4 && settings.databits <= 7 ? BYTE(settings.databits) : 8;
    dcb.StopBits = settings.stopbits == 10   ? ONESTOPBIT
                   : settings.stopbits == 15 ? ONE5STOPBITS
                                             : TWOSTOPBITS;
    switch (settings.parity) {
    case 0:
        dcb.Parity = NOPARITY;
        break;
    case 1:
        dcb.Parity = ODDPARITY;
        break;
    case 2:
        dcb.Parity = EVENPARITY;
        break;
    case 3:
        dcb.Parity = MARKPARITY;
        break;
    default:
        dcb.Parity = SPACEPARITY;
    }
    dcb.fParity = dcb.Parity != NOPARITY;
}

std::wstring TWinSerialLine::DevicePath(const std::string &portName)
{
    const std::wstring name = Utf8ToWide(portName);
    // The prefix is needed from COM10 on, which CreateFileW does not find by its bare name. A path
    // that already starts with two backslashes is kept.
    return name.rfind(L"\\\\", 0) == 0 ? name : L"\\\\.\\" + name;
}

std::vector<std::string> TWinSerialLine::PortNames()
{
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return names; // no serial port was ever seen
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        // Set again on each turn, as RegEnumValueW overwrites both lengths with what it returned.
        DWORD nameLength = 256;
        wchar_t data[256] = {};
        DWORD type = 0;
        DWORD size = sizeof(data) - sizeof(wchar_t); // keeps a terminator
        const LONG code = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE *>(data), &size);
        if (code == ERROR_NO_MORE_ITEMS)
            break;
        if (code == ERROR_SUCCESS && type == REG_SZ && data[0] != L'\0')
            names.push_back(WideToUtf8(data));
    }
    RegCloseKey(key);
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return SortKey(a) < SortKey(b); });
    // unique drops only equal neighbours, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

TWinSerialLine::TWinSerialLine(const std::string &portName, const TSerialLineSettings &settings)
{
    // Share mode 0 keeps other programs from opening the port while this handle is open.
    FHandle = CreateFileW(DevicePath(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot be opened: " + SystemErrorMessage(GetLastError()) + ". " +
                                 OpenAdvice);
    // Manual-reset events: each stays signalled until StartRead or Write resets it, so a wait that
    // begins late still sees a finished read.
    FRead.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FWrite.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The destructor does not run when the constructor throws, so the catch block has to release
    // the handles.
    try {
        if (!FRead.hEvent || !FWrite.hEvent)
            Fail("cannot be prepared", OpenAdvice);
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        // Starts from the driver's current settings, so the fields not set below keep their
        // values.
        if (!GetCommState(FHandle, &dcb))
            Fail("does not give its serial settings", OpenAdvice);
        SetLineSettings(dcb, settings);
        // The reader's frames are plain bytes: no handshake, no replaced characters.
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(FHandle, &dcb)) {
            // Taken before the strings are built, since other calls may change the last error.
            const DWORD code = GetLastError();
            throw std::runtime_error("does not take the serial settings: " + SystemErrorMessage(code) +
                                     ". Check the baud rate, data bits, stop bits and parity.");
        }
        // A read waits for the first byte however long it takes, then ends at the first pause in the
        // bytes. (The form "MAXDWORD, MAXDWORD, n" that should end it at the first byte waits all of n
        // under wine.)
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = ReadPause;
        timeouts.WriteTotalTimeoutConstant = WriteTimeout;
        if (!SetCommTimeouts(FHandle, &timeouts))
            Fail("cannot be prepared", OpenAdvice);
        // Old bytes in the driver's queues are thrown away before the first read starts, so they
        // are not taken for an answer.
        PurgeComm(FHandle, PURGE_RXCLEAR | PURGE_TXCLEAR);
        StartRead();
    } catch (...) {
        Close();
        throw;
    }
}

TWinSerialLine::~TWinSerialLine()
{
    Close();
}

void TWinSerialLine::Close()
{
    if (FReadPending) {
        // CancelIo reaches only requests of the calling thread, so Close belongs on the thread
        // that started the read. Cancelling is not immediate, hence the wait below before the
        // handles and the buffer go.
        CancelIo(FHandle);
        DWORD got = 0;
        GetOverlappedResult(FHandle, &FRead, &got, TRUE); // the buffer is ours again
        FReadPending = false;
    }
    if (FHandle != INVALID_HANDLE_VALUE)
        CloseHandle(FHandle);
    // Reset, like the events below, so that a second Close finds nothing to release.
    FHandle = INVALID_HANDLE_VALUE;
    for (HANDLE *event : {&FRead.hEvent, &FWrite.hEvent}) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
}

std::string TWinSerialLine::TakeRead()
{
    if (!FReadPending)
        return std::string();
    DWORD got = 0;
    if (!GetOverlappedResult(FHandle, &FRead, &got, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return std::string();
        // No new read is started after a failure, so later calls return empty.
        FReadPending = false;
        Fail("failed while reading");
    }
    FReadPending = false;
    // Copied out before StartRead hands the buffer to the system again.
    std::string bytes(FBuffer, got);
    StartRead();
    return bytes;
}

std::string TWinSerialLine::WaitRead(DWORD timeoutMs)
{
    return WaitForSingleObject(FRead.hEvent, timeoutMs) == WAIT_OBJECT_0 ? TakeRead() : std::string();
}

void TWinSerialLine::Write(const char *data, std::size_t size)
{
    ResetEvent(FWrite.hEvent);
    DWORD written = 0;
    if (!WriteFile(FHandle, data, DWORD(size), &written, &FWrite) && GetLastError() != ERROR_IO_PENDING)
        Fail("failed while writing");
    if (!GetOverlappedResult(FHandle, &FWrite, &written, TRUE))
        Fail("failed while writing");
    // A write that times out ends without an error, only short: 3 of 20 bytes gives "took 3 of 20
    // bytes in 5 s".
    if (written != size)
        throw std::runtime_error("took " + std::to_string(written) + " of " + std::to_string(size) +
                                 " bytes in " + std::to_string(WriteTimeout / 1000) + " s");
}

void TWinSerialLine::StartRead()
{
    ResetEvent(FRead.hEvent);
    FReadPending = true;
    // Done at once or later, the end is signalled on the event and collected by TakeRead.
    if (!ReadFile(FHandle, FBuffer, sizeof(FBuffer), nullptr, &FRead) && GetLastError() != ERROR_IO_PENDING) {
        // Nothing was queued, so Close must not wait for it.
        FReadPending = false;
        Fail("failed while reading");
    }
}

void TWinSerialLine::Fail(const char *what, const char *advice)
{
    const DWORD code = GetLastError();
    throw std::runtime_error(std::string(what) + ": " + SystemErrorMessage(code) +
                             (advice ? std::string(". ") + advice : ""));
}
