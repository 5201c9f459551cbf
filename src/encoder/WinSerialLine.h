#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// The reader's serial settings: stop bits in tenths (10, 15, 20), parity 0 none, 1 odd, 2 even,
// 3 mark, anything else space.
struct TSerialLineSettings
{
    int baudrate = 9600;
    int databits = 8;
    int stopbits = 10;
    int parity = 0;
};

// Sets the rate, data bits, stop bits and parity of `dcb` as the reader's table maps them.
void SetLineSettings(DCB &dcb, const TSerialLineSettings &settings);

// One Windows serial port over the Win32 communications API, without Qt. A read is always under way,
// and ReadEvent() is signalled when it has brought bytes, so the caller waits on that event (or on
// WaitRead) instead of asking again and again. Failures are std::runtime_error whose text follows the
// port's name in a sentence ("cannot be opened: ..."); those of opening also say what to do.
class TWinSerialLine
{
public:
    // The device path of a port name: "COM12" becomes \\.\COM12, which also reaches ports from 10 on;
    // a path that already starts with \\ is kept.
    static std::wstring DevicePath(const std::string &portName);
    // The serial ports the system lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, COM2 before COM10.
    static std::vector<std::string> PortNames();

    TWinSerialLine(const std::string &portName, const TSerialLineSettings &settings);
    ~TWinSerialLine();
    TWinSerialLine(const TWinSerialLine &) = delete;
    TWinSerialLine &operator=(const TWinSerialLine &) = delete;

    HANDLE ReadEvent() const { return FRead.hEvent; }
    // Once ReadEvent() is signalled: the bytes that arrived (maybe none), the next read started.
    std::string TakeRead();
    // The bytes that arrive within `timeoutMs` (none when nothing came).
    std::string WaitRead(DWORD timeoutMs);
    // Writes all bytes or throws (the line is gone, or it took no byte for several seconds).
    void Write(const char *data, std::size_t size);

private:
    void StartRead();
    void Close();
    // Throws the last Win32 error's text after `what`, then the advice.
    [[noreturn]] static void Fail(const char *what, const char *advice = nullptr);

    HANDLE FHandle = INVALID_HANDLE_VALUE;
    OVERLAPPED FRead{};
    OVERLAPPED FWrite{};
    char FBuffer[2048];
    bool FReadPending = false;
};
