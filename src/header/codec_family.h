// What a codec value's bits say follows the fixed header: the audio block
// (audio), the legacy motion block and maybe a TLV area (video), nothing
// (metadata), or a value no decoder takes. It is read from the bits alone,
// for any value; the public media class (Zorvel_MediaClass, ZORVEL_MEDIA_*,
// numbered differently) is given only to the values of the codec table.
#pragma once

#include <cstdint>

namespace zorvel {

enum class CodecFamily : int32_t {
    video = 0,
    audio = 1,
    metadata = 2,
    none = 3,
};

// Audio bits win over video bits; metadata only as one exact value.
constexpr CodecFamily CodecFamilyOf(uint32_t codec) noexcept {
    if (codec & 0xFF00u) {
        return CodecFamily::audio;
    }
    if (codec & 0x00FFu) {
        return CodecFamily::video;
    }
    if (codec == 0x20000u || codec == 0x40000u) {
        return CodecFamily::metadata;
    }
    return CodecFamily::none;
}

// 1 when length is at least 8 and bytes 4 to 7 hold one of the six video
// codes, else 0. Reads nothing else of the packet.
int IsVideoCodec(const uint8_t *packet, uint32_t length) noexcept;

}  // namespace zorvel
