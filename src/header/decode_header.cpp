#include "header/decode_header.h"

#include <cstddef>
#include <cstring>

#include "byte_view.h"
#include "header/bit_reader.h"
#include "header/codec_table.h"
#include "header/media_class.h"
#include "header/motion_block.h"
#include "platform/host_time_zone.h"

namespace zorvel {
namespace {

constexpr size_t kFixedHeader = 20;

void DecodeFixedHeader(ByteView packet, PacketInfo *info) noexcept {
    const uint8_t byte8 = packet.U8(8);
    const uint8_t byte10 = packet.U8(10);
    info->byte8Low = byte8 & 0x0Fu;
    info->byte8High = byte8 >> 4;
    info->ioStatus = (byte10 & 0x0Cu) | (byte10 >> 6);
    info->isLocalTime = (byte10 >> 5) & 1u;
    info->byte10Bit4 = (byte10 >> 4) & 1u;
    if (byte10 & 0x02u) {
        info->byte8Low = ((packet.U8(11) >> 1) & 0x70u) | ((byte10 & 1u) << 7) | (byte8 & 0x0Fu);
    }
    info->timestamp = packet.U32(13);
    if ((byte10 & 0x20u) == 0) {
        // UTC to local standard time; daylight saving is the extended
        // parse's business.
        info->timestamp -= static_cast<uint32_t>(platform::CurrentHostTimeZone().secondsWest);
        info->isLocalTime = 1;
    }
    info->milliseconds = packet.U16(17);
}

// The audio block ends at the byte after the last one it announces.
size_t AudioBlockEnd(ByteView packet, size_t afterSizes) noexcept {
    const uint8_t flags = packet.U8(20);
    const bool rateBlock = flags & 0x40u;
    const bool extraValue = flags & 0x20u;
    if (extraValue) {
        return afterSizes + (rateBlock ? 7 : 4);
    }
    return afterSizes + (rateBlock ? 4 : 0);
}

int32_t DecodeAudioBlock(ByteView packet, PacketInfo *info) noexcept {
    if (!packet.Holds(20, 4)) {
        return -1;
    }
    const uint8_t flags = packet.U8(20);
    const uint32_t frames = packet.U8(21);
    size_t cursor = 24;  // the first size at 22..23 is always there
    if ((flags & 0x80u) == 0 && frames >= 2) {
        cursor += 2 * (frames - 1);
    }
    if (AudioBlockEnd(packet, cursor) > packet.size()) {
        return -1;
    }

    info->sameFrameSize = flags >> 7;
    info->frameCount = frames;
    if (flags & 0x40u) {
        const uint8_t *code = packet.data() + 4;
        if (std::memcmp(code, "SAMR", 4) == 0 || std::memcmp(code, "GAMR", 4) == 0) {
            // AMR is always 8000 Hz, whatever the sender wrote.
            packet.data()[cursor] = 0x00;
            packet.data()[cursor + 1] = 0x1F;
            packet.data()[cursor + 2] = 0x40;
        }
        info->sampleRate = packet.U24(cursor);
        cursor += 3;
        info->channels = packet.U8(cursor);
    }
    if (flags & 0x20u) {
        ++cursor;
        AudioExtInfo ext{};
        ext.audioExtValue = packet.U24(cursor);
        ext.audioExtFlag = (flags >> 4) & 1u;
        std::memcpy(info->motion.windowRect, &ext, sizeof ext);
    }
    return 0;
}

int32_t DecodeMotionBlock(ByteView packet, uint32_t extensionWords, PacketInfo *info,
                          TlvArea *area) noexcept {
    if (MotionBlockLastByte(packet) == 0) {
        return -1;
    }
    info->frameCount = 1;
    BitReader reader{packet.data(), kFixedHeader, 8};
    MotionWindowInfo &motion = info->motion;
    for (unsigned k = 0; k < 3; ++k) {
        motion.windowEnabled[k] = ReadBits(reader, 1);
        if (motion.windowEnabled[k] == 1) {
            motion.windowAlert[k] = ReadBits(reader, 1);
            motion.windowLevel[k] = static_cast<uint8_t>(ReadBits(reader, 7));
            for (auto &coordinate : motion.windowRect[k]) {
                coordinate = static_cast<int16_t>(ReadBits(reader, 10));
            }
        }
    }
    info->motionTrailerBit = ReadBits(reader, 1);

    const size_t trailerByte = reader.bytePos;
    const size_t headerEnd = kFixedHeader + 4 * size_t{extensionWords};
    // A block that ends past the header leaves no room for an area.
    if ((packet.U8(12) & 0x08u) == 0 || trailerByte + 1 > headerEnd) {
        return 0;
    }
    uint8_t *start = packet.data() + trailerByte + 1;
    uint32_t length = static_cast<uint32_t>(headerEnd - trailerByte - 1);
    while (length != 0 && *start == 0) {
        ++start;
        --length;
    }
    area->data = start;
    area->length = length;
    return 0;
}

}  // namespace

int32_t DecodeHeader(PacketInfo *info, TlvArea *area) noexcept {
    *area = TlvArea{nullptr, 0};
    uint8_t *data = info->data;
    const uint32_t lengthWord = ByteView(data, 4).U32(0);
    // A length word below 16 cannot pass the 16 + 4*E test; it is rejected
    // before byte 19, which then lies outside the packet, is read.
    if (lengthWord < 16) {
        return -1;
    }
    const ByteView packet(data, size_t{4} + lengthWord);
    const uint32_t extensionWords = packet.U8(19);
    if (16 + 4 * extensionWords > lengthWord) {
        return -1;
    }
    info->payloadLength = lengthWord - 4 * extensionWords - 16;

    const CodecEntry *codec = FindCodec(data + 4);
    if (codec == nullptr) {
        return -1;
    }
    info->codecType = codec->value;
    if (codec->defaultSampleRate != 0) {
        info->sampleRate = codec->defaultSampleRate;
        info->channels = codec->defaultChannels;
    }

    DecodeFixedHeader(packet, info);
    info->headerLength = 4 * extensionWords + 20;

    switch (ClassifyCodec(codec->value)) {
    case MediaClass::MediaAudio:
        return DecodeAudioBlock(packet, info);
    case MediaClass::MediaVideo:
        return DecodeMotionBlock(packet, extensionWords, info, area);
    case MediaClass::MediaMetadata:
        return 0;
    case MediaClass::MediaOther:
        break;
    }
    return -1;
}

}  // namespace zorvel
