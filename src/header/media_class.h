#pragma once

#include <cstdint>

namespace zorvel {

enum class MediaClass : int32_t {
    MediaVideo = 0,
    MediaAudio = 1,
    MediaMetadata = 2,
    MediaOther = 3,
};

// Audio bits win over video bits; metadata only as one exact value.
constexpr MediaClass ClassifyCodec(uint32_t codec) noexcept {
    if (codec & 0xFF00u) {
        return MediaClass::MediaAudio;
    }
    if (codec & 0x00FFu) {
        return MediaClass::MediaVideo;
    }
    if (codec == 0x20000u || codec == 0x40000u) {
        return MediaClass::MediaMetadata;
    }
    return MediaClass::MediaOther;
}

// 1 when length is at least 8 and bytes 4 to 7 hold one of the six video
// codes, else 0. Reads nothing else of the packet.
int IsVideoCodec(const uint8_t *packet, uint32_t length) noexcept;

}  // namespace zorvel
