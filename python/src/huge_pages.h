// Large buffers that are written once from start to end (the columns) take
// fewer page faults in huge pages, where the kernel leaves them to the
// program's asking.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace zorvel::python {

// Asks for huge pages over the whole 2 MiB pages inside [start, start + size).
inline void AdviseHugePages(void *start, size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + size) & ~(kHuge - 1);
    if (to > from) {
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)start;
    (void)size;
#endif
}

}  // namespace zorvel::python
