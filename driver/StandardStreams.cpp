/*
 * Fills closed standard descriptors at the start of a run, collects standard output's errors at
 * its end, and compares terminals.
 */
#include "driver/StandardStreams.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hysgraf {

void reserveStandardDescriptors()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open returns the lowest free number, which is normally descriptor itself when going up
        // from 0; dup2 handles any other.
        const int standIn = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (standIn >= 0 && standIn != descriptor) {
            ::dup2(standIn, descriptor);
            ::close(standIn);
        }
    }
}

std::optional<int> standardOutputFailure()
{
    // ferror may report an earlier write's failure without setting errno, so a stale value is
    // cleared and EIO replaces 0.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::fclose(stdout);
        return error;
    }
    errno = 0;
    if (std::fclose(stdout) != 0)
        return errno != 0 ? errno : EIO;
    return std::nullopt;
}

bool sameTerminal(int first, int second)
{
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)
        && a.st_rdev == b.st_rdev;
}

} // namespace hysgraf
