// Copies of test inputs placed against unreadable pages, so that a read one
// byte past the end (or before the start) faults instead of passing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvel::test {

class GuardedBuffer {
public:
    enum class Guard { After, Before };

    // The bytes end exactly at an unreadable page (Guard::After), or start
    // exactly after one (Guard::Before). Both sides are guarded either way;
    // the other side lies at a page boundary only when the size is a whole
    // number of pages.
    explicit GuardedBuffer(std::span<const uint8_t> bytes, Guard guard = Guard::After);
    explicit GuardedBuffer(const std::vector<uint8_t> &bytes, Guard guard = Guard::After)
        : GuardedBuffer(std::span<const uint8_t>(bytes), guard) {}
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }
    uint32_t size32() const { return static_cast<uint32_t>(size_); }
    uint8_t &operator[](size_t i) const { return data_[i]; }
    std::vector<uint8_t> bytes() const { return {data_, data_ + size_}; }

private:
    uint8_t *mapping_ = nullptr;
    size_t mappingSize_ = 0;
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zorvel::test
