/*
 * Writes a buffer out in as many calls as it takes, moving on by what each call accepted.
 */
#include "write_all.h"

#include <cerrno>

#include <unistd.h>

namespace zorvel::recording {

bool WriteAll(int fd, const void *bytes, size_t size) {
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        const ssize_t wrote = ::write(fd, at, size);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                // A write of zero bytes sets no errno, so one is given here for the caller to
                // report.
                errno = EIO;
            }
            return false;
        }
        at += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace zorvel::recording
