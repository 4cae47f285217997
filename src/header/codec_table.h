#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_view.h"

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

// The lookup is a perfect hash of the codes' big-endian words into 32
// slots: one multiply, one load and one compare. The multiplier gives every
// code a slot of its own (found by trying odd numbers in turn); a code added
// to the table that collides fails the build, and then a new multiplier has
// to be searched for.
constexpr unsigned kCodecSlotBits = 5;
constexpr uint32_t kCodecMultiplier = 67209629u;
constexpr uint32_t CodecSlotOf(uint32_t word) noexcept {
    return (word * kCodecMultiplier) >> (32 - kCodecSlotBits);
}
// The word of the code in each slot (an empty slot holds a code that hashes
// elsewhere, so that no word reaching it compares equal).
extern const std::array<uint32_t, size_t{1} << kCodecSlotBits> kCodecSlotWords;

// No known code's last three characters are the first three of a known
// code (checked where the table is): the second byte of a header with a
// known code never starts one.
//
// FindCodec(code) != nullptr, inline, for the scans that ask it at every
// position that may start a packet.
inline bool IsKnownCode(const uint8_t *code) noexcept {
    const uint32_t word = LoadBigEndian32(code);
    return kCodecSlotWords[CodecSlotOf(word)] == word;
}

// Every row, in table order, for the code names and media classes (where
// two codes share a value, the first row names it).
std::span<const CodecEntry> CodecRows() noexcept;

}  // namespace zorvel
