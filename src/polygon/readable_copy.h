#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel {

enum class ReadableCopy {
    copied,      // all bytes were readable and are in `to`
    unreadable,  // some byte at `from` does not lead to readable memory
    noProbe,     // neither probe could run: nothing is known about `from`
};

// Copies size bytes from the address `from` of this process into `to` when
// all of them can be read; an address that does not lead to readable memory
// gives `unreadable` instead of a processor fault. The kernel does the
// reading, so no signal handler is involved. Where the kernel refuses both
// ways of reading (a seccomp policy without process_vm_readv in a process
// that has no descriptor left for a pipe), the answer is `noProbe`.
ReadableCopy CopyReadableBytes(void *to, uintptr_t from, size_t size) noexcept;

}  // namespace zorvel
