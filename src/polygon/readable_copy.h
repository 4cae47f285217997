#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel {

// Copies size bytes from the address `from` of this process into `to`, and
// returns true, only when all of them can be read; an address that does not
// lead to readable memory gives false instead of a processor fault. The
// kernel does the reading, so no signal handler is involved.
bool CopyReadableBytes(void *to, uintptr_t from, size_t size) noexcept;

}  // namespace zorvel
