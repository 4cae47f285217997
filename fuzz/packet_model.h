// An independent reading of the packet layout, for the fuzz targets to hold
// the library's results against: codec class, where the AMR rate bytes lie,
// and where a video packet's TLV area is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "harness.h"

namespace zorvel::fuzz {

enum class Kind { Unknown, Video, Audio, Metadata };

// The CodecType value of a four-character code, 0 for a code not in use.
inline uint32_t CodecValue(const uint8_t *code) {
    static constexpr struct {
        char code[5];
        uint32_t value;
    } kCodes[] = {
        {"jpeg", 0x1},    {"h263", 0x2},    {"mp4v", 0x4},    {"h264", 0x8},
        {"h265", 0x10},   {"DMYV", 0xFF},   {"7221", 0x100},  {"729A", 0x200},
        {"aac ", 0x400},  {"GAMR", 0x800},  {"SAMR", 0x1000}, {"G711", 0x2000},
        {"PCMU", 0x2000}, {"PCMA", 0x4000}, {"G726", 0x8000}, {"DMYA", 0xFF00},
        {"metx", 0x20000}, {"metj", 0x40000},
    };
    for (const auto &c : kCodes) {
        if (std::memcmp(code, c.code, 4) == 0) {
            return c.value;
        }
    }
    return 0;
}

inline Kind KindOf(const uint8_t *code) {
    const uint32_t value = CodecValue(code);
    if (value == 0) {
        return Kind::Unknown;
    }
    return value <= 0xFF ? Kind::Video : value <= 0xFFFF ? Kind::Audio : Kind::Metadata;
}

inline bool IsAmr(const uint8_t *code) {
    return std::memcmp(code, "SAMR", 4) == 0 || std::memcmp(code, "GAMR", 4) == 0;
}

// Offset of the sample rate in the audio block (the byte after the sizes).
inline size_t RateOffset(const uint8_t *packet) {
    const uint8_t flags = packet[20];
    const size_t frames = packet[21];
    return (flags & 0x80u) == 0 && frames >= 2 ? 22 + 2 * frames : 24;
}

struct Area {
    size_t offset = 0;  // from the packet's first byte
    size_t length = 0;
    bool empty() const { return length == 0; }
};

// The bytes after the legacy motion block up to headerLength, leading zero
// bytes dropped; empty when the block does not end inside the header. The
// block is stepped over byte by byte: a present window moves the next
// presence bit six bytes on. Reads bytes below min(headerLength, size).
inline Area TlvAreaAfterMotionBlock(const uint8_t *packet, size_t size, size_t headerLength) {
    const size_t end = headerLength < size ? headerLength : size;
    size_t cursor = 20;
    for (unsigned window = 0; window < 3; ++window) {
        if (cursor >= end) {
            return {};
        }
        if ((packet[cursor] >> (7 - window)) & 1u) {
            cursor += 6;
        }
    }
    if (cursor >= end) {
        return {};
    }
    Area area{cursor + 1, end - cursor - 1};
    while (area.length != 0 && packet[area.offset] == 0) {
        ++area.offset;
        --area.length;
    }
    return area.length == 0 ? Area{} : area;
}

}  // namespace zorvel::fuzz
