// The framing of a packet, defined once: a 4-byte big-endian length word L
// (the packet is 4 + L bytes), the codec code in bytes 4 to 7 and, in byte
// 19, E, the count of extension words (the header is 20 + 4E bytes). A
// header is plausible when L >= 16 and 16 + 4E <= L. The decoder, the
// diagnosis, the packet-start check and the stream reader all ask it here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_view.h"
#include "header/codec_table.h"
#include "zorvel.h"

namespace zorvel {

constexpr size_t kFixedHeader = 20;
constexpr size_t kExtensionWordsByte = 19;

constexpr uint64_t PacketSizeOf(uint32_t lengthWord) noexcept { return uint64_t{4} + lengthWord; }
constexpr size_t HeaderLengthOf(uint8_t extensionWords) noexcept {
    return kFixedHeader + 4 * size_t{extensionWords};
}

// How far bytes frame a packet, in the order the checks are made.
enum class Framing : uint8_t {
    need_length,            // fewer than 4 bytes
    below_16,               // L < 16
    need_header,            // L >= 16, fewer than 20 bytes
    extension_past_length,  // 16 + 4E > L
    plausible,
};

// The framing of the `available` bytes at p. Reads the length word only
// when 4 bytes are there, byte 19 only when L >= 16 and 20 bytes are.
inline Framing FramingOf(const uint8_t *p, size_t available) noexcept {
    if (available < 4) {
        return Framing::need_length;
    }
    const uint32_t lengthWord = LoadBigEndian32(p);
    if (lengthWord < 16) {
        return Framing::below_16;
    }
    if (available < kFixedHeader) {
        return Framing::need_header;
    }
    if (16 + 4 * uint32_t{p[kExtensionWordsByte]} > lengthWord) {
        return Framing::extension_past_length;
    }
    return Framing::plausible;
}

// Zorvel_CheckPacketStart's answer (ZORVEL_START_*) for the `available`
// bytes at p and a maximum of at least 20 bytes; kNoMaximum for none, as
// the stream reader asks it (it tells oversized packets from implausible
// ones itself). Inline: the reader asks it at every candidate.
constexpr uint64_t kNoMaximum = ~uint64_t{0};
inline int32_t PacketStartAt(const uint8_t *p, size_t available, uint64_t maxPacketSize,
                             uint64_t *size) noexcept {
    *size = 0;
    const Framing framing = FramingOf(p, available);
    if (framing == Framing::below_16 || framing == Framing::extension_past_length) {
        return ZORVEL_START_NONE;
    }
    if (framing != Framing::need_length && PacketSizeOf(LoadBigEndian32(p)) > maxPacketSize) {
        return ZORVEL_START_NONE;
    }
    if (framing != Framing::plausible) {
        *size = kFixedHeader - available;
        return ZORVEL_START_NEED_MORE;
    }
    *size = PacketSizeOf(LoadBigEndian32(p));
    return IsKnownCode(p + 4) ? ZORVEL_START_PACKET : ZORVEL_START_UNKNOWN_CODEC;
}

// True when the 20 bytes at p are a header that PacketStartAt, without an
// upper bound on the size, takes as a packet of a known codec.
inline bool KnownStart(const uint8_t *p) noexcept {
    return FramingOf(p, kFixedHeader) == Framing::plausible && IsKnownCode(p + 4);
}

}  // namespace zorvel
