/*
 * Judges a packet by its leading bytes and gives names to codecs, media classes and failure
 * reasons. The start check looks at framing and code only; the diagnosis goes on to trial decodes
 * with Zorvel_Parse and Zorvel_ParseV3 on its own copy of the bytes. Both read the length word and
 * look up the code through the same two helpers, and no state is kept here between calls.
 */
#include "stream_api_stand_in.h"

#ifdef ZORVEL_STAND_IN

#include <array>
#include <cstring>

namespace {

uint32_t Word(const uint8_t *bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

bool KnownCode(const uint8_t *code) {
    static const char *const kCodes[] = {"jpeg", "h263", "mp4v", "h264", "h265", "DMYV",
                                         "7221", "729A", "aac ", "GAMR", "SAMR", "G711",
                                         "PCMU", "PCMA", "G726", "DMYA", "metx", "metj"};
    for (const char *known : kCodes) {
        if (std::memcmp(known, code, 4) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// On a packet or unknown-codec answer *size is the whole packet, 4 + L; on need-more it is the
// bytes lacking to the 20 the check needs, so 7 available gives 13. Otherwise it is left alone.
int32_t Zorvel_CheckPacketStart(const uint8_t *bytes, size_t available, uint64_t maxPacketSize,
                                uint64_t *size) {
    if (size == nullptr || (bytes == nullptr && available > 0)) {
        return ZORVEL_E_ARGUMENT;
    }
    if (available >= 4) {
        const uint64_t length = Word(bytes);
        if (length < 16 || 4 + length > maxPacketSize) {
            return ZORVEL_START_NONE;
        }
    }
    if (available < 20) {
        *size = 20 - available;
        return ZORVEL_START_NEED_MORE;
    }
    const uint64_t length = Word(bytes);
    // Byte 19 counts 4-byte extension words: with 2 of them the length must be at least 16 + 8 =
    // 24.
    if (16 + 4 * uint64_t{bytes[19]} > length) {
        return ZORVEL_START_NONE;
    }
    *size = 4 + length;
    return KnownCode(bytes + 4) ? ZORVEL_START_PACKET : ZORVEL_START_UNKNOWN_CODEC;
}

int32_t Zorvel_DiagnosePacket(const uint8_t *packet, size_t available) {
    if (packet == nullptr && available > 0) {
        return ZORVEL_E_ARGUMENT;
    }
    if (available < 4) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    const uint64_t length = Word(packet);
    // With a limit of 1040, a length of 100 needs 104 bytes and one of 5000 only 1040; the sum is
    // 64-bit, so it cannot wrap.
    const uint64_t needed = 4 + length < ZORVEL_PACKET_READ_LIMIT ? 4 + length : ZORVEL_PACKET_READ_LIMIT;
    if (available < needed) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    // Must come before byte 19 is read: from 16 up, needed is at least 20, so that byte is
    // present.
    if (length < 16) {
        return ZORVEL_REASON_LENGTH_BELOW_16;
    }
    if (16 + 4 * uint64_t{packet[19]} > length) {
        return ZORVEL_REASON_EXTENSION_PAST_LENGTH;
    }
    if (!KnownCode(packet + 4)) {
        return ZORVEL_REASON_UNKNOWN_CODEC;
    }
    std::array<uint8_t, ZORVEL_PACKET_READ_LIMIT> copy;
    std::memcpy(copy.data(), packet, needed);
    PacketInfo info{};
    info.data = copy.data();
    if (Zorvel_Parse(&info) != ZORVEL_OK) {
        // Bits 8 to 15 of the type mark audio, so they tell which block the failed parse is put
        // down to; this relies on codecType being filled in before the failure.
        return (info.codecType & 0xFF00u) ? ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET
                                          : ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET;
    }
    // A fresh copy, so that nothing the first parse did to the bytes reaches the second.
    std::memcpy(copy.data(), packet, needed);
    PacketInfoV3 record{};
    record.structSize = sizeof record;
    record.base.data = copy.data();
    return Zorvel_ParseV3(&record) == ZORVEL_OK ? ZORVEL_REASON_NONE : ZORVEL_REASON_TLV_AREA_EMPTY;
}

namespace {
struct Reason {
    const char *name;
    const char *text;
};
// Indexed by the ZORVEL_REASON_ values, so the order must match them, and the bound of 8 in both
// lookups must follow its length.
constexpr Reason kReasons[] = {
    {"none", "decodes"},
    {"short-buffer", "fewer bytes than the packet needs"},
    {"length-below-16", "length word below 16"},
    {"extension-past-length", "extension area past the length word"},
    {"unknown-codec", "unknown codec code"},
    {"motion-block-past-packet", "legacy motion block past the end of the packet"},
    {"audio-block-past-packet", "audio block past the end of the packet"},
    {"tlv-area-empty", "announced TLV area empty"},
};
}  // namespace

const char *Zorvel_ReasonName(int32_t reason) {
    return reason >= 0 && reason < 8 ? kReasons[reason].name : "";
}
const char *Zorvel_ReasonText(int32_t reason) {
    return reason >= 0 && reason < 8 ? kReasons[reason].text : "";
}

const char *Zorvel_CodecName(uint32_t codecType) {
    switch (codecType) {
        case CodecJpeg: return "jpeg";
        case CodecH263: return "h263";
        case CodecMp4v: return "mp4v";
        case CodecH264: return "h264";
        case CodecH265: return "h265";
        case CodecDmyv: return "DMYV";
        case Codec7221: return "7221";
        case Codec729a: return "729A";
        case CodecAac: return "aac ";
        case CodecGamr: return "GAMR";
        case CodecSamr: return "SAMR";
        case CodecG711: return "G711";
        case CodecPcma: return "PCMA";
        case CodecG726: return "G726";
        case CodecDmya: return "DMYA";
        case CodecMetx: return "metx";
        case CodecMetj: return "metj";
        default: return "";
    }
}

uint32_t Zorvel_MediaClass(uint32_t codecType) {
    // Unknown types go first, as one with its low 16 bits clear would otherwise pass for metadata.
    if (*Zorvel_CodecName(codecType) == '\0') {
        return ZORVEL_MEDIA_UNKNOWN;
    }
    if (codecType & 0xFF00u) {
        return ZORVEL_MEDIA_AUDIO;
    }
    return (codecType & 0xFFu) ? ZORVEL_MEDIA_VIDEO : ZORVEL_MEDIA_METADATA;
}

const char *Zorvel_MediaClassName(uint32_t mediaClass) {
    switch (mediaClass) {
        case ZORVEL_MEDIA_VIDEO: return "video";
        case ZORVEL_MEDIA_AUDIO: return "audio";
        case ZORVEL_MEDIA_METADATA: return "metadata";
        default: return "";
    }
}

#endif
