// Definitions in the executable take the place of the C runtime's for the
// whole process, the shared library included. Each forwards to the runtime's
// own entry point, so free() stays the runtime's.
#include "counting_allocator.h"

#include <atomic>
#include <cerrno>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

// The counters are atomic because a replaced function may run on any thread of the process; they
// guard no other data, so relaxed order is enough on the allocation path.
std::atomic<bool> counting{false};
std::atomic<size_t> calls{0};
// Starts at the largest size_t, which no size can exceed, so nothing is refused until a test
// lowers it.
std::atomic<size_t> largest{~size_t{0}};

// A size equal to the limit still passes, so a limit of 0 refuses every request except one for 0
// bytes.
bool Refused(size_t size) { return size > largest.load(std::memory_order_relaxed); }

void Note() {
    if (counting.load(std::memory_order_relaxed)) {
        calls.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

namespace zorvel::test {

void StartCountingAllocations() {
    // Zeroed before counting goes on, so an earlier run's total cannot leak into this one.
    calls = 0;
    counting = true;
}

size_t StopCountingAllocations() {
    counting = false;
    return calls;
}

void RefuseAllocationsAbove(size_t bytes) { largest = bytes; }
void AllowAllocations() { largest = ~size_t{0}; }

}  // namespace zorvel::test

extern "C" {

void *malloc(size_t size) noexcept {
    // Counted before the limit is checked, so a refused request is part of the total too.
    Note();
    if (Refused(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) noexcept {
    Note();
    // The limit applies to the whole block: 100 elements of 1000 bytes are held against it as
    // 100000.
    if (size != 0 && Refused(count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size) noexcept {
    Note();
    if (Refused(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

void *memalign(size_t alignment, size_t size) noexcept {
    // The aligned forms are counted but ignore the limit.
    Note();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) noexcept {
    Note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept {
    Note();
    void *block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

}  // extern "C"
