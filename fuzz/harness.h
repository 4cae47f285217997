// Shared pieces of the fuzz targets: an input reader that takes option
// bytes from the front, exact-size heap copies (so AddressSanitizer reports
// the first byte read past the end), and the invariant check that aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVEL_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZORVEL_FUZZ_ASAN 1
#endif
#ifdef ZORVEL_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zorvel::fuzz {

[[noreturn]] inline void Fail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::zorvel::fuzz::Fail(#condition, __FILE__, __LINE__))

// Options come first, so that a mutation of the payload bytes keeps them.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t *data_;
    size_t size_;
};

// A heap block of exactly size bytes holding a copy of bytes.
class HeapBytes {
public:
    HeapBytes(const uint8_t *bytes, size_t size) : block_(new uint8_t[size]), size_(size) {
        if (size != 0) {
            std::memcpy(block_.get(), bytes, size);
        }
    }
    uint8_t *data() const { return block_.get(); }
    size_t size() const { return size_; }
    uint32_t size32() const { return static_cast<uint32_t>(size_); }
    uint8_t &operator[](size_t i) const { return block_[i]; }
    bool Equals(const uint8_t *bytes) const {
        return size_ == 0 || std::memcmp(block_.get(), bytes, size_) == 0;
    }

private:
    std::unique_ptr<uint8_t[]> block_;
    size_t size_;
};

// Marks bytes that the library must neither read nor write (a no-op
// without AddressSanitizer, where the sentinel comparison still runs).
inline void Poison(void *bytes, size_t size) {
#ifdef ZORVEL_FUZZ_ASAN
    ASAN_POISON_MEMORY_REGION(bytes, size);
#else
    (void)bytes;
    (void)size;
#endif
}
inline void Unpoison(void *bytes, size_t size) {
#ifdef ZORVEL_FUZZ_ASAN
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#else
    (void)bytes;
    (void)size;
#endif
}

inline bool Inside(const void *pointer, const void *begin, size_t size) {
    auto p = reinterpret_cast<uintptr_t>(pointer);
    auto b = reinterpret_cast<uintptr_t>(begin);
    return p >= b && p - b <= size;
}

inline uint32_t BigEndian(const uint8_t *bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Reads every byte of [bytes, bytes + size), so that AddressSanitizer sees a
// value that leaves its memory.
inline void Touch(const uint8_t *bytes, size_t size) {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < size; ++i) {
        sink = static_cast<uint8_t>(sink ^ bytes[i]);
    }
    (void)sink;
}

}  // namespace zorvel::fuzz
