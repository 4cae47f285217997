#include "polygon/readable_copy.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace zorvel {
namespace {

// Where process_vm_readv is filtered out (seccomp) or missing, a pipe does
// the same job: write() reports EFAULT for a source it cannot read.
bool CopyThroughPipe(void *to, uintptr_t from, size_t size) noexcept {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    const ssize_t written = write(ends[1], reinterpret_cast<const void *>(from), size);
    const bool copied = written == static_cast<ssize_t>(size) &&
                        read(ends[0], to, size) == static_cast<ssize_t>(size);
    close(ends[0]);
    close(ends[1]);
    return copied;
}

}  // namespace

bool CopyReadableBytes(void *to, uintptr_t from, size_t size) noexcept {
    iovec local{to, size};
    iovec remote{reinterpret_cast<void *>(from), size};
    const int savedErrno = errno;
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    bool ok = copied == static_cast<ssize_t>(size);
    if (copied < 0 && (errno == ENOSYS || errno == EPERM)) {
        ok = CopyThroughPipe(to, from, size);
    }
    // A failed probe is an answer, not an error of the caller's.
    errno = savedErrno;
    return ok;
}

}  // namespace zorvel
