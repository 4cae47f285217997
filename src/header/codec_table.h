#pragma once

#include <cstdint>
#include <span>

namespace zorvel {

// One row of the codec table: the four-character code of header bytes 4 to
// 7, its CodecType value and, for the audio codecs that have them, the
// default sample rate and channel count. The code is followed by a zero
// byte, so that it is also the codec's name as the C interface hands it out.
struct CodecEntry {
    char code[5];
    uint32_t value;
    uint32_t defaultSampleRate;  // 0: the codec has no defaults
    uint8_t defaultChannels;
};

// The row whose code equals code[0..3] (case-sensitive), or null.
const CodecEntry *FindCodec(const uint8_t *code) noexcept;

// Every row, in table order, for the code names and media classes (where
// two codes share a value, the first row names it).
std::span<const CodecEntry> CodecRows() noexcept;

}  // namespace zorvel
