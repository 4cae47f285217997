// Reading caller bytes: a bounded view, through which every decoder reads
// the packet or area so that "does this read fit?" is asked here and nowhere
// else, and the big-endian loads of whole words that the scans use where
// the bytes are known to be there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorvel {

class ByteView {
public:
    constexpr ByteView(uint8_t *data, size_t size) noexcept : data_(data), size_(size) {}

    constexpr uint8_t *data() const noexcept { return data_; }
    constexpr size_t size() const noexcept { return size_; }

    // True when bytes [offset, offset + count) lie inside the view.
    constexpr bool Holds(size_t offset, size_t count) const noexcept {
        return offset <= size_ && count <= size_ - offset;
    }

    // The readers below expect Holds(offset, width) to have been checked.
    constexpr uint8_t U8(size_t offset) const noexcept { return data_[offset]; }
    constexpr uint16_t U16(size_t offset) const noexcept {
        return static_cast<uint16_t>((data_[offset] << 8) | data_[offset + 1]);
    }
    constexpr uint32_t U24(size_t offset) const noexcept {
        return (uint32_t{data_[offset]} << 16) | (uint32_t{data_[offset + 1]} << 8) |
               uint32_t{data_[offset + 2]};
    }
    constexpr uint32_t U32(size_t offset) const noexcept {
        return (uint32_t{data_[offset]} << 24) | U24(offset + 1);
    }

private:
    uint8_t *data_;
    size_t size_;
};

// Big-endian number of `count` bytes, kept to its low 32 bits as the wire
// format's multi-byte tags and lengths are.
constexpr uint32_t ReadBigEndian32(const uint8_t *bytes, size_t count) noexcept {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Big-endian loads of whole words. The caller has checked that the bytes
// exist; the loads touch exactly the bytes they name.
inline uint64_t LoadBigEndian64(const uint8_t *bytes) noexcept {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    return word;
}

inline uint32_t LoadBigEndian32(const uint8_t *bytes) noexcept {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap32(word);
    }
    return word;
}

inline uint16_t LoadBigEndian16(const uint8_t *bytes) noexcept {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace zorvel
