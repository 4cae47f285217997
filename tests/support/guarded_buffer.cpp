/*
 * Reserves one inaccessible mapping with a page to spare on each side, opens only the pages
 * between for the data, and copies the input against the chosen edge. The destructor unmaps guards
 * and data together.
 */
#include "guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zorvel::test {

GuardedBuffer::GuardedBuffer(std::span<const uint8_t> bytes, Guard guard) : size_(bytes.size()) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (bytes.size() + page - 1) / page;
    mappingSize_ = (dataPages + 2) * page;
    void *mapping = mmap(nullptr, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        std::abort();
    }
    mapping_ = static_cast<uint8_t *>(mapping);
    uint8_t *first = mapping_ + page;
    if (dataPages != 0 && mprotect(first, dataPages * page, PROT_READ | PROT_WRITE) != 0) {
        std::abort();
    }
    // With 4096-byte pages, 700 bytes under Guard::After start at first + 3396, so index 700 is on
    // the guard page. For an empty input, data_ itself points at a guard page.
    data_ = guard == Guard::After ? first + dataPages * page - bytes.size() : first;
    if (!bytes.empty()) {
        std::memcpy(data_, bytes.data(), bytes.size());
    }
}

GuardedBuffer::~GuardedBuffer() { munmap(mapping_, mappingSize_); }

}  // namespace zorvel::test
