// Reads a stretch of a file at an offset with plain reads (pread): any
// thread may call it, also while another reads the same descriptor, and the
// descriptor's own offset stays where it is. Every tool and the Python
// extension read files this way; none maps them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel::recording {

// Copies up to `count` bytes from offset `at` of `fd` into `out`, retrying
// reads a signal interrupted (EINTR). Fewer only where the file ends (or was
// cut shorter since it was opened), or where a read failed: then `error`
// (when given) is set to its errno, and stays 0 otherwise.
size_t ReadAt(int fd, uint64_t at, uint8_t *out, size_t count, int *error = nullptr);

}  // namespace zorvel::recording
