#pragma once

#include <cstddef>

#include "byte_view.h"

namespace zorvel {

// The offset just past the last byte the audio block announces (flags at
// 20, frame count at 21, the sizes from 22 on, then the rate block and the
// extra value as the flags have them), or 0 when the packet does not even
// hold bytes 20 to 23. Reads bytes 20 and 21 only.
inline size_t AudioBlockEnd(ByteView packet) noexcept {
    if (!packet.Holds(20, 4)) {
        return 0;
    }
    const uint8_t flags = packet.U8(20);
    const size_t frames = packet.U8(21);
    size_t end = 24;  // the first size at 22..23 is always there
    if ((flags & 0x80u) == 0 && frames >= 2) {
        end += 2 * (frames - 1);
    }
    const bool rateBlock = flags & 0x40u;
    const bool extraValue = flags & 0x20u;
    if (extraValue) {
        return end + (rateBlock ? 7 : 4);
    }
    return end + (rateBlock ? 4 : 0);
}

}  // namespace zorvel
