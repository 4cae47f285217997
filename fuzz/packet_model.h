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

inline Kind KindOf(const uint8_t *code) {
    static constexpr const char *kVideo[] = {"jpeg", "h263", "mp4v", "h264", "h265", "DMYV"};
    static constexpr const char *kAudio[] = {"7221", "729A", "aac ", "GAMR", "SAMR",
                                             "G711", "PCMU", "PCMA", "G726", "DMYA"};
    for (const char *c : kVideo) {
        if (std::memcmp(code, c, 4) == 0) {
            return Kind::Video;
        }
    }
    for (const char *c : kAudio) {
        if (std::memcmp(code, c, 4) == 0) {
            return Kind::Audio;
        }
    }
    if (std::memcmp(code, "metx", 4) == 0 || std::memcmp(code, "metj", 4) == 0) {
        return Kind::Metadata;
    }
    return Kind::Unknown;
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
