#include "polygon/readable_copy.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace zorvel {
namespace {

// Where process_vm_readv is refused (seccomp) or missing, a pipe does
// the same job: write() reports EFAULT for a source it cannot read. Only
// EFAULT is an answer about the memory; every other failure (no descriptor
// left, EMFILE or ENFILE) leaves the question open.
ReadableCopy CopyThroughPipe(void *to, uintptr_t from, size_t size) noexcept {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return ReadableCopy::noProbe;
    }
    ReadableCopy answer = ReadableCopy::noProbe;
    const ssize_t written = write(ends[1], reinterpret_cast<const void *>(from), size);
    if (written < 0 && errno == EFAULT) {
        answer = ReadableCopy::unreadable;
    } else if (written == static_cast<ssize_t>(size) &&
               read(ends[0], to, size) == static_cast<ssize_t>(size)) {
        answer = ReadableCopy::copied;
    }
    close(ends[0]);
    close(ends[1]);
    return answer;
}

}  // namespace

ReadableCopy CopyReadableBytes(void *to, uintptr_t from, size_t size) noexcept {
    iovec local{to, size};
    iovec remote{reinterpret_cast<void *>(from), size};
    const int savedErrno = errno;
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    ReadableCopy answer = ReadableCopy::unreadable;
    if (copied == static_cast<ssize_t>(size)) {
        answer = ReadableCopy::copied;
    } else if (copied < 0 && errno != EFAULT) {
        // Refused (EPERM from a seccomp policy, ENOSYS) or short of memory.
        answer = CopyThroughPipe(to, from, size);
    }
    // A failed probe is an answer, not an error of the caller's.
    errno = savedErrno;
    return answer;
}

}  // namespace zorvel
