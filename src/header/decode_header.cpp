#include "header/decode_header.h"

#include <cstddef>
#include <cstring>

#include "byte_view.h"
#include "header/audio_block.h"
#include "header/codec_table.h"
#include "header/codec_family.h"
#include "header/framing.h"
#include "header/motion_block.h"

namespace zorvel {
namespace {

// With all three windows present the motion block is bytes 20 to 38: a
// packet this long holds every byte the block can announce.
constexpr size_t kLongestMotionBlockEnd = 39;

void DecodeFixedHeader(const uint8_t *data, PacketInfo *info, HostZoneReading &hostZone) noexcept {
    const uint8_t byte8 = data[8];
    const uint8_t byte10 = data[10];
    uint32_t byte8Low = byte8 & 0x0Fu;
    if (byte10 & 0x02u) {
        byte8Low |= ((data[11] >> 1) & 0x70u) | ((byte10 & 1u) << 7);
    }
    info->byte8Low = byte8Low;
    info->byte8High = byte8 >> 4;
    info->ioStatus = (byte10 & 0x0Cu) | (byte10 >> 6);
    info->byte10Bit4 = (byte10 >> 4) & 1u;
    uint32_t timestamp = LoadBigEndian32(data + 13);
    if ((byte10 & 0x20u) == 0) {
        // UTC to local standard time; daylight saving is the extended
        // parse's business.
        timestamp -= static_cast<uint32_t>(hostZone.Get().secondsWest);
    }
    info->timestamp = timestamp;
    info->isLocalTime = 1;  // given, or converted just now
    info->milliseconds = LoadBigEndian16(data + 17);
}

int32_t DecodeAudioBlock(ByteView packet, uint32_t codec, PacketInfo *info) noexcept {
    if (!packet.Holds(kAudioFlagsByte, 4)) {
        return -1;
    }
    const uint8_t flags = packet.U8(kAudioFlagsByte);
    const uint8_t frames = packet.U8(kAudioFrameCountByte);
    const AudioBlockLayout block = AudioBlockLayoutOf(flags, frames);
    if (block.end > packet.size()) {
        return -1;
    }

    info->sameFrameSize = flags >> 7;
    info->frameCount = frames;
    if (block.rateBlock) {
        // The codec values of "SAMR" and "GAMR" belong to no other code.
        if (codec == CodecSamr || codec == CodecGamr) {
            // AMR is always 8000 Hz, whatever the sender wrote.
            packet.data()[block.rate] = 0x00;
            packet.data()[block.rate + 1] = 0x1F;
            packet.data()[block.rate + 2] = 0x40;
        }
        info->sampleRate = packet.U24(block.rate);
        info->channels = packet.U8(block.rate + 3);
    }
    if (block.extraValue) {
        AudioExtInfo ext{};
        ext.audioExtValue = packet.U24(block.extra);
        ext.audioExtFlag = (flags >> 4) & 1u;
        std::memcpy(info->motion.windowRect, &ext, sizeof ext);
    }
    return 0;
}

// Window k whose presence bit is in byte `at`: one word load, then shifts.
// Absent windows keep their alert, level and coordinates.
inline void DecodeWindow(const uint8_t *data, size_t &at, unsigned k,
                         MotionWindowInfo &motion) noexcept {
    const uint32_t present = (data[at] >> (7 - k)) & 1u;
    motion.windowEnabled[k] = static_cast<int32_t>(present);
    if (present == 0) {
        return;
    }
    const MotionWindowBits bits{LoadBigEndian64(data + at - 1), k};
    motion.windowAlert[k] = static_cast<int32_t>(bits.Alert());
    motion.windowLevel[k] = static_cast<uint8_t>(bits.Level());
    for (unsigned j = 0; j < 4; ++j) {
        motion.windowRect[k][j] = static_cast<int16_t>(bits.Coordinate(j));
    }
    at += 6;  // a present window is 49 bits: the next presence bit is 6 bytes on
}

int32_t DecodeMotionBlock(ByteView packet, uint8_t extensionWords, PacketInfo *info,
                          TlvArea *area) noexcept {
    // Short packets are stepped through first, so that a block that leaves
    // the packet fails before anything of it is written.
    if (packet.size() < kLongestMotionBlockEnd && MotionBlockLastByte(packet) == 0) {
        return -1;
    }
    const uint8_t *data = packet.data();
    info->frameCount = 1;
    size_t at = kFixedHeader;
    DecodeWindow(data, at, 0, info->motion);
    DecodeWindow(data, at, 1, info->motion);
    DecodeWindow(data, at, 2, info->motion);
    info->motionTrailerBit = (data[at] >> 4) & 1u;

    const size_t trailerByte = at;
    const size_t headerEnd = HeaderLengthOf(extensionWords);
    // A block that ends past the header leaves no room for an area.
    if (!AnnouncesTlvArea(data) || trailerByte + 1 > headerEnd) {
        return 0;
    }
    const size_t start = TlvAreaStart(packet, trailerByte, headerEnd);
    area->data = packet.data() + start;
    area->length = static_cast<uint32_t>(headerEnd - start);
    return 0;
}

}  // namespace

int32_t DecodeHeader(PacketInfo *info, TlvArea *area, HostZoneReading &hostZone) noexcept {
    *area = TlvArea{nullptr, 0};
    uint8_t *data = info->data;
    const uint32_t lengthWord = LoadBigEndian32(data);
    const ByteView packet(data, static_cast<size_t>(PacketSizeOf(lengthWord)));
    // A length word below 16 is refused before byte 19, which then lies
    // outside the packet, is read.
    if (FramingOf(packet.data(), packet.size()) != Framing::plausible) {
        return -1;
    }
    const uint8_t extensionWords = data[kExtensionWordsByte];
    info->payloadLength = lengthWord - 4 * uint32_t{extensionWords} - 16;

    const CodecEntry *codec = FindCodec(data + 4);
    if (codec == nullptr) {
        return -1;
    }
    const uint32_t codecType = codec->value;
    info->codecType = codecType;
    if (codec->defaultSampleRate != 0) {
        info->sampleRate = codec->defaultSampleRate;
        info->channels = codec->defaultChannels;
    }

    DecodeFixedHeader(data, info, hostZone);
    info->headerLength = static_cast<uint32_t>(HeaderLengthOf(extensionWords));

    switch (CodecFamilyOf(codecType)) {
    case CodecFamily::audio:
        return DecodeAudioBlock(packet, codecType, info);
    case CodecFamily::video:
        return DecodeMotionBlock(packet, extensionWords, info, area);
    case CodecFamily::metadata:
        return 0;
    case CodecFamily::none:
        break;
    }
    return -1;
}

}  // namespace zorvel
