/*
 * Creates a pseudo-terminal and runs its master side as a device on the event loop. A socket
 * notifier calls ReadMaster when the other program has written, and Deliver queues those bytes for
 * the reader; writeData sends the answers back. FSlave is the same terminal the program opens, so
 * line() can read there what the program has set, and LineIs compares that with what is expected.
 */
#include "PtyMaster.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace rdw125sim {

namespace {

[[noreturn]] void Fail(const char *what)
{
    throw std::runtime_error(std::string("rdw125sim: ") + what + ": " + std::strerror(errno));
}

// speed_t values are codes that need not equal the rate, hence the table; a rate outside it gives
// 0.
int BaudOf(speed_t speed)
{
    switch (speed) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

int DataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

char ParityOf(tcflag_t cflag)
{
    // The kind of parity survives on a pseudo-terminal, its switch (PARENB) does not.
#ifdef CMSPAR
    if (cflag & CMSPAR)
        return cflag & PARODD ? 'M' : 'S';
#endif
    if (cflag & PARODD)
        return 'O';
    return cflag & PARENB ? 'E' : 'N';
}

} // namespace

LineSettings PtyMaster::line() const
{
    termios settings{};
    if (tcgetattr(FSlave, &settings) != 0)
        return {0, 0, '?', 0};
    return {BaudOf(cfgetospeed(&settings)), DataBitsOf(settings.c_cflag), ParityOf(settings.c_cflag),
            settings.c_cflag & CSTOPB ? 2 : 1};
}

bool PtyMaster::LineIs(const LineSettings &expected) const
{
    const LineSettings set = line();
    // Both sides are mapped, so an expected E matches a line that reads N, but not one that reads
    // O. Data bits are left out, as they tell nothing here.
    const auto parityOf = [](char parity) { return parity == 'E' ? 'N' : parity; };
    return set.baudrate == expected.baudrate && set.stopbits == expected.stopbits &&
           parityOf(set.parity) == parityOf(expected.parity);
}

PtyMaster::PtyMaster()
{
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0)
        Fail("posix_openpt");
    // The destructor does not run when the constructor throws, so FMaster is closed by hand.
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) {
        ::close(FMaster);
        Fail("grantpt/unlockpt");
    }
    const char *name = ptsname(FMaster);
    if (!name) {
        ::close(FMaster);
        Fail("ptsname");
    }
    FSlavePath = QString::fromLocal8Bit(name);
    FSlave = ::open(name, O_RDWR | O_NOCTTY);
    termios raw{};
    if (FSlave < 0 || tcgetattr(FSlave, &raw) != 0) {
        ::close(FMaster);
        Fail("opening the slave side");
    }
    cfmakeraw(&raw);
    tcsetattr(FSlave, TCSANOW, &raw);
    // Non-blocking, so a full terminal makes writeData return instead of holding up the event
    // loop.
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    FNotifier = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &PtyMaster::ReadMaster);
}

PtyMaster::~PtyMaster()
{
    // The notifier goes first, as it must not watch a closed descriptor.
    FNotifier.reset();
    ::close(FSlave);
    ::close(FMaster);
}

void PtyMaster::ReadMaster()
{
    char chunk[1024];
    // Bytes beyond 1024 stay in the terminal, and the notifier fires again for them.
    const ssize_t count = ::read(FMaster, chunk, sizeof chunk);
    if (count <= 0)
        return;
    Deliver(QByteArray(chunk, qsizetype(count)));
}

qint64 PtyMaster::writeData(const char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const ssize_t count = ::write(FMaster, data + written, size_t(size - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return written > 0 || errno == EAGAIN ? written : -1; // a full line takes the rest later
        written += count;
    }
    return written;
}

} // namespace rdw125sim
