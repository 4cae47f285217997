#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_view.h"

namespace zorvel {

// Index of the legacy motion block's last byte (the one holding the trailer
// bit), found byte by byte: window k's presence bit is bit 7 - k of the byte
// the cursor stands on, and each present window (49 bits) moves the next
// presence bit six bytes on. 0 when the block does not end inside `bytes`.
// Reads no byte outside `bytes`.
inline size_t MotionBlockLastByte(ByteView bytes) noexcept {
    constexpr size_t kFirstByte = 20;
    constexpr size_t kPresentWindowBytes = 6;
    size_t cursor = kFirstByte;
    for (unsigned window = 0; window < 3; ++window) {
        if (!bytes.Holds(cursor, 1)) {
            return 0;
        }
        if ((bytes.U8(cursor) >> (7 - window)) & 1u) {
            cursor += kPresentWindowBytes;
        }
    }
    return bytes.Holds(cursor, 1) ? cursor : 0;
}

// Header byte 12 bit 3: a video packet announces a TLV area after the
// motion block.
constexpr uint8_t kTlvAreaAnnounced = 0x08;
inline bool AnnouncesTlvArea(const uint8_t *packet) noexcept {
    return (packet[12] & kTlvAreaAnnounced) != 0;
}

// The area after the motion block, defined once: from the byte after the
// block's last one to the header's end (headerEnd, 20 + 4E), leading zero
// bytes no part of it. Returns its first byte: headerEnd when nothing but
// zero bytes lie there, lastMotionByte + 1 (past headerEnd) when the block
// ends past the header. Reads only bytes before headerEnd, which `packet`
// must hold.
inline size_t TlvAreaStart(ByteView packet, size_t lastMotionByte, size_t headerEnd) noexcept {
    size_t start = lastMotionByte + 1;
    while (start < headerEnd && packet.U8(start) == 0) {
        ++start;
    }
    return start;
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
