#pragma once

#include <cstdint>

namespace zorvel {

// One row of the codec table: the four-character code of header bytes 4 to
// 7, its CodecType value and, for the audio codecs that have them, the
// default sample rate and channel count.
struct CodecEntry {
    char code[4];
    uint32_t value;
    uint32_t defaultSampleRate;  // 0: the codec has no defaults
    uint8_t defaultChannels;
};

// The row whose code equals code[0..3] (case-sensitive), or null.
const CodecEntry *FindCodec(const uint8_t *code) noexcept;

}  // namespace zorvel
