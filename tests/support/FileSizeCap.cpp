/*
 * Lowers the process's own limit on file size while the object lives and puts the old one back
 * afterwards; on Windows it does nothing and Supported says so.
 */
#include "FileSizeCap.h"

#include <csignal>

#ifndef _WIN32
#include <sys/resource.h>
#endif

TFileSizeCap::TFileSizeCap(qint64 bytes)
{
#ifndef _WIN32
    // By default this signal ends the process; ignored, it lets a write past the limit fail with
    // an error instead.
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    FOldLimit = limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
#else
    Q_UNUSED(bytes);
#endif
}

TFileSizeCap::~TFileSizeCap()
{
#ifndef _WIN32
    // Reads the limits again so that only the soft one changes and the hard one stays as it is.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(FOldLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, FOldHandler);
#endif
}

bool TFileSizeCap::Supported()
{
#ifndef _WIN32
    return true;
#else
    return false;
#endif
}
