// The audio block after the fixed header, defined once: the flags at byte
// 20, the frame count at 21, the frame sizes from 22 on (two bytes each;
// only the first when the flags' top bit says every frame has its size or
// the count is below 2), then the rate block (3 bytes of sample rate, 1 of
// channels) when flags bit 6 is set, then the extra value (3 bytes) when
// bit 5 is: right after the rate block, else one byte after the sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_view.h"

namespace zorvel {

constexpr size_t kAudioFlagsByte = 20;
constexpr size_t kAudioFrameCountByte = 21;
constexpr size_t kAudioFrameSizes = 22;
constexpr uint8_t kAudioSameFrameSize = 0x80;
constexpr uint8_t kAudioRateBlock = 0x40;
constexpr uint8_t kAudioExtraValue = 0x20;

// Offsets into the packet of the block a header's bytes 20 and 21 announce.
struct AudioBlockLayout {
    bool rateBlock, extraValue;
    size_t rate;        // the rate block's first byte: just past the sizes
    size_t extra;       // the extra value's first byte
    size_t end;         // just past the block's last byte
};

constexpr AudioBlockLayout AudioBlockLayoutOf(uint8_t flags, uint8_t frames) noexcept {
    AudioBlockLayout layout{};
    layout.rateBlock = (flags & kAudioRateBlock) != 0;
    layout.extraValue = (flags & kAudioExtraValue) != 0;
    layout.rate = kAudioFrameSizes + 2;  // the first size is always there
    if ((flags & kAudioSameFrameSize) == 0 && frames >= 2) {
        layout.rate += 2 * (size_t{frames} - 1);
    }
    layout.extra = layout.rate + (layout.rateBlock ? 4 : 1);
    layout.end = layout.extraValue ? layout.extra + 3 : layout.rate + (layout.rateBlock ? 4 : 0);
    return layout;
}

// The offset just past the last byte the audio block announces, or 0 when
// the packet does not even hold bytes 20 to 23. Reads bytes 20 and 21 only.
inline size_t AudioBlockEnd(ByteView packet) noexcept {
    if (!packet.Holds(kAudioFlagsByte, 4)) {
        return 0;
    }
    return AudioBlockLayoutOf(packet.U8(kAudioFlagsByte), packet.U8(kAudioFrameCountByte)).end;
}

}  // namespace zorvel
