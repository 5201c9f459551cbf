// The serial line over the Win32 communications API under wine, against the simulated reader:
// scripts/test links the prefix's dosdevices/comN to the pseudo-terminal of tools/rdw125sim and
// names that port in PICTORA_TEST_READER_PORT.
#include "encoder/WinSerialLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// STX, the text, its checksum in two upper-case hex digits, ETX: as the reader frames commands.
std::string Frame(const std::string &text)
{
    // Characters are added as unsigned char, so a byte above 0x7F does not count as negative. The
    // % 256 keeps %02X at two digits, which with the terminator fill the three-character buffer.
    unsigned sum = 0;
    for (const unsigned char c : text)
        sum += c;
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", sum % 256);
    return "\x02" + text + checksum + "\x03";
}

TEST(WinSerialLine, SettingsAreMappedAsTheReadersTable)
{
    // Data bits 4 to 8 pass through, and 3 and 9 become 8. Stop bits 10 and 15 mean one and one
    // and a half, and the other values here give two. Parities -1 and 7 end as space parity.
    const struct
    {
        TSerialLineSettings settings;
        DWORD baudRate;
        BYTE byteSize, stopBits, parity;
    } cases[] = {
        {{9600, 8, 10, 0}, 9600, 8, ONESTOPBIT, NOPARITY},
        {{1200, 4, 15, 1}, 1200, 4, ONE5STOPBITS, ODDPARITY},
        {{14400, 5, 20, 2}, 14400, 5, TWOSTOPBITS, EVENPARITY},
        {{56000, 6, 11, 3}, 56000, 6, TWOSTOPBITS, MARKPARITY},
        {{57600, 7, 0, 4}, 57600, 7, TWOSTOPBITS, SPACEPARITY},
        {{19200, 9, 10, 7}, 19200, 8, ONESTOPBIT, SPACEPARITY}, // outside the tables: 8 bits, space
        {{38400, 3, 10, -1}, 38400, 8, ONESTOPBIT, SPACEPARITY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.settings.baudrate) + " " + std::to_string(c.settings.databits) + " " +
                     std::to_string(c.settings.stopbits) + " " + std::to_string(c.settings.parity));
        DCB dcb{};
        dcb.fParity = c.parity == NOPARITY; // the opposite of what it must become
        SetLineSettings(dcb, c.settings);
        EXPECT_EQ(dcb.BaudRate, c.baudRate);
        EXPECT_EQ(dcb.ByteSize, c.byteSize);
        EXPECT_EQ(dcb.StopBits, c.stopBits);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(bool(dcb.fParity), c.parity != NOPARITY);
    }
}

TEST(WinSerialLine, PortNamesBecomeDevicePaths)
{
    EXPECT_EQ(TWinSerialLine::DevicePath("COM3"), L"\\\\.\\COM3");
    // Windows needs the device prefix to open ports above COM9. A name that already has it, as in
    // the next check, is left unchanged.
    EXPECT_EQ(TWinSerialLine::DevicePath("COM12"), L"\\\\.\\COM12");
    EXPECT_EQ(TWinSerialLine::DevicePath("\\\\.\\COM5"), L"\\\\.\\COM5");
}

TEST(WinSerialLine, PortsComeFromTheSystemsSerialDeviceMap)
{
    const wchar_t *const map = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
    HKEY key = nullptr;
    // Opens the key if it exists and makes it otherwise; a key made as volatile is not kept across
    // a restart.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, map, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // COM3 is entered twice to show that it is listed once. COM12 beside COM3 shows the order:
    // sorted as text, COM12 would come first.
    const struct
    {
        const wchar_t *device, *port;
    } added[] = {{L"\\Device\\PictoraTest0", L"COM12"},
                 {L"\\Device\\PictoraTest1", L"COM3"},
                 {L"\\Device\\PictoraTest2", L"COM3"}};
    // The size is in bytes and includes the terminating zero, so COM12 counts as six wide
    // characters.
    for (const auto &a : added)
        RegSetValueExW(key, a.device, 0, REG_SZ, reinterpret_cast<const BYTE *>(a.port),
                       DWORD((wcslen(a.port) + 1) * sizeof(wchar_t)));
    // A value that is not text, placed among the port names.
    const DWORD notAName = 4;
    RegSetValueExW(key, L"\\Device\\PictoraTest3", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&notAName),
                   sizeof notAName);

    const std::vector<std::string> ports = TWinSerialLine::PortNames();

    // The entries are removed before the list is checked, because a failed ASSERT returns at once
    // and would leave them in the registry.
    for (const wchar_t *device : {L"\\Device\\PictoraTest0", L"\\Device\\PictoraTest1",
                                  L"\\Device\\PictoraTest2", L"\\Device\\PictoraTest3"})
        RegDeleteValueW(key, device);
    RegCloseKey(key);
    std::string listed;
    for (const std::string &port : ports)
        listed += port + " ";
    // Gives ports.size() for an absent name. Once COM12 is known to be listed, finding COM3 before
    // it proves that COM3 is listed too.
    const auto at = [&](const char *name) {
        return std::find(ports.begin(), ports.end(), name) - ports.begin();
    };
    ASSERT_LT(at("COM12"), long(ports.size())) << listed;
    EXPECT_LT(at("COM3"), at("COM12")) << "by number: " << listed;
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "COM3"), 1) << listed;
}

TEST(WinSerialLine, AMissingPortSaysSo)
{
    try {
        TWinSerialLine line("COM250", {});
        ADD_FAILURE() << "COM250 opened";
    } catch (const std::runtime_error &e) {
        // A result of 0 from rfind with position 0 means that the message starts with these words.
        EXPECT_EQ(std::string(e.what()).rfind("cannot be opened: ", 0), 0u) << e.what();
    }
}

// The simulated reader on the port scripts/test prepared.
class WinSerialLineReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *port = std::getenv("PICTORA_TEST_READER_PORT");
        // An unset or empty variable fails the test instead of skipping it.
        ASSERT_TRUE(port && *port)
            << "PICTORA_TEST_READER_PORT names no port: scripts/test starts the simulated "
               "reader and links it to a COM port of the wine prefix";
        FPort = port;
    }

    // The bytes up to the end of one answer frame, waited for at most 5 s.
    static std::string Answer(TWinSerialLine &line)
    {
        std::string got;
        // One deadline covers the whole answer, so each wait gets just the time that is left and
        // an answer in many pieces cannot stretch the limit. On timeout the bytes so far are
        // returned and show up in the caller's comparison.
        const ULONGLONG deadline = GetTickCount64() + 5000;
        while (got.empty() || got.back() != '\x03') {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                break;
            got += line.WaitRead(DWORD(deadline - now));
        }
        return got;
    }

    std::string FPort;
};

TEST_F(WinSerialLineReader, WriteThenReadBackACardNumber)
{
    TWinSerialLine line(FPort, {19200, 8, 10, 0});
    EXPECT_EQ(WaitForSingleObject(line.ReadEvent(), 0), DWORD(WAIT_TIMEOUT))
        << "with nothing sent, the read must wait for bytes";

    const std::string testLink("\x02"
                               "01100022\x03");
    line.Write(testLink.data(), testLink.size());
    EXPECT_EQ(Answer(line), Frame("019000"));

    const std::string write = Frame("0113070100000012D687");
    // Checks the helper itself against bytes written out in full.
    ASSERT_EQ(write, "\x02"
                     "0113070100000012D687F9\x03");
    line.Write(write.data(), write.size());
    EXPECT_EQ(Answer(line), Frame("01930100"));

    const std::string read = Frame("011200");
    line.Write(read.data(), read.size());
    // Six data bytes: the number written above, 0x12D687, in five bytes, and a closing 00.
    EXPECT_EQ(Answer(line), Frame("019206000012D68700"));
}

TEST_F(WinSerialLineReader, ThePortOpensAgainAfterClosingWithOtherSettings)
{
    for (const TSerialLineSettings &settings :
         {TSerialLineSettings{9600, 8, 10, 0}, TSerialLineSettings{57600, 7, 20, 2},
          TSerialLineSettings{1200, 8, 10, 1}}) {
        SCOPED_TRACE(settings.baudrate);
        // The line is destroyed at the end of each pass. Windows gives a serial port to one opener
        // at a time, so a handle left open would make the next pass fail.
        TWinSerialLine line(FPort, settings);
        const std::string firmware = Frame("011100");
        line.Write(firmware.data(), firmware.size());
        EXPECT_EQ(Answer(line), Frame("0191020102"));
    }
}

} // namespace
