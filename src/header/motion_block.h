#pragma once

#include <cstddef>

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

}  // namespace zorvel
