/*
 * Fills a buffer from a file offset by repeating positioned reads until it is full, the file ends
 * or a read fails.
 */
#include "read_at.h"

#include <unistd.h>

#include <cerrno>

namespace zorvel::recording {

size_t ReadAt(int fd, uint64_t at, uint8_t *out, size_t count, int *error) {
    if (error != nullptr) {
        *error = 0;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && error != nullptr) {
            *error = errno;
        }
        // Zero is the end of the file and leaves `error` at 0.
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace zorvel::recording
