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

} // namespace

PtyMaster::PtyMaster()
{
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0)
        Fail("posix_openpt");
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
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    FNotifier = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &PtyMaster::ReadMaster);
}

PtyMaster::~PtyMaster()
{
    FNotifier.reset();
    ::close(FSlave);
    ::close(FMaster);
}

void PtyMaster::ReadMaster()
{
    char chunk[1024];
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
