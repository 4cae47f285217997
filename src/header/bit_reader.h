#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zorvel {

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

// One present window of the legacy motion block, read from a single word.
// A window whose presence bit is bit 7 - k of byte b (MSB first: k bits of
// that byte come before it) has its 48 further bits in bytes b to b + 6.
// The word holds bytes b - 1 to b + 6, so that it ends on the window's last
// byte and never reaches past the block; byte b is its bits 55 to 48.
struct MotionWindowBits {
    uint64_t word;
    unsigned k;

    // The bit that comes `offset` bits after the presence bit, as the top of
    // a field of `width` bits.
    constexpr uint32_t Field(unsigned offset, unsigned width) const noexcept {
        const unsigned lowest = 55 - k - offset - (width - 1);
        return static_cast<uint32_t>(word >> lowest) & ((1u << width) - 1u);
    }
    constexpr uint32_t Alert() const noexcept { return Field(1, 1); }
    constexpr uint32_t Level() const noexcept { return Field(2, 7); }
    constexpr uint32_t Coordinate(unsigned j) const noexcept { return Field(9 + 10 * j, 10); }
};

}  // namespace zorvel
