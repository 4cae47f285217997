// The header decoder as it stood before the motion block and the codec
// lookup were rewritten to read whole words: the motion block one field at a
// time through an MSB-first bit reader, the codec by a scan of the table.
// The differential target holds Zorvel_Parse against it byte for byte.
// Self-contained (the fuzz replay links only the library's exports); keep it
// as it is, since its worth is that it is the old code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "zorvel.h"

namespace zorvel::fuzz::reference {

// Turns the header of one packet into a PacketInfo. Parse clears the record and calls
// DecodeHeader, which checks the length word, finds the codec, decodes the common fields and then
// picks the audio or motion decoder by codec family; metadata needs nothing more. The ByteView
// getters check no bounds, so a decoder must establish that its block lies inside the packet
// before reading it. The view is writable because the audio path rewrites the rate bytes of AMR
// packets. The motion path also locates the TLV area, a result that Parse drops.
class ByteView {
public:
    constexpr ByteView(uint8_t *data, size_t size) noexcept : data_(data), size_(size) {}
    constexpr uint8_t *data() const noexcept { return data_; }
    constexpr size_t size() const noexcept { return size_; }
    constexpr bool Holds(size_t offset, size_t count) const noexcept {
        // Testing offset first keeps size_ - offset from wrapping, and no sum is formed that could
        // overflow.
        return offset <= size_ && count <= size_ - offset;
    }
    constexpr uint8_t U8(size_t offset) const noexcept { return data_[offset]; }
    constexpr uint16_t U16(size_t offset) const noexcept {
        return static_cast<uint16_t>((data_[offset] << 8) | data_[offset + 1]);
    }
    constexpr uint32_t U24(size_t offset) const noexcept {
        return (uint32_t{data_[offset]} << 16) | (uint32_t{data_[offset + 1]} << 8) |
               uint32_t{data_[offset + 2]};
    }
    constexpr uint32_t U32(size_t offset) const noexcept {
        return (uint32_t{data_[offset]} << 24) | U24(offset + 1);
    }

private:
    uint8_t *data_;
    size_t size_;
};

// Between reads bitsLeft stays within 1 to 8 and counts the unread low bits of data[bytePos].
struct BitReader {
    const uint8_t *data;
    uint32_t bytePos;
    uint32_t bitsLeft;
};

// Takes the next n bits, most significant first, without a bounds check. With 8 bits left, n = 10
// takes a whole byte shifted up by 2, then the top 2 bits of the next, leaving bitsLeft at 6.
inline uint16_t ReadBits(BitReader &reader, uint32_t n) noexcept {
    const uint32_t mask = (1u << n) - 1u;
    uint32_t result;
    if (n <= reader.bitsLeft) {
        reader.bitsLeft -= n;
        result = reader.data[reader.bytePos] >> reader.bitsLeft;
    } else {
        uint32_t d = n - reader.bitsLeft;
        // Bits of this byte that were consumed earlier are shifted up too; the mask at the end
        // removes them.
        result = uint32_t{reader.data[reader.bytePos]} << d;
        ++reader.bytePos;
        // Runs only when a read spans three bytes, such as n = 10 with 1 bit left: d goes from 9
        // to 1 after one whole byte.
        while (d > 8) {
            d -= 8;
            result |= uint32_t{reader.data[reader.bytePos]} << d;
            ++reader.bytePos;
        }
        result |= uint32_t{reader.data[reader.bytePos]} >> (8 - d);
        reader.bitsLeft = 8 - d;
    }
    // Moves on as soon as a byte is used up, which restores the 1 to 8 range. The new byte is not
    // loaded here, so a read that ends on the last byte stays inside the data.
    if (reader.bitsLeft == 0) {
        ++reader.bytePos;
        reader.bitsLeft = 8;
    }
    return static_cast<uint16_t>(result & mask);
}

struct CodecEntry {
    // Four raw characters without a terminator, so they are compared by memcmp and not as a
    // string.
    char code[4];
    uint32_t value;
    // 0 means the codec has no default, and the record's rate and channels are then left alone.
    uint32_t defaultSampleRate;
    uint8_t defaultChannels;
};

inline const CodecEntry *FindCodec(const uint8_t *code) noexcept {
    // Static storage keeps the returned entry valid after the call.
    static constexpr CodecEntry kCodecs[] = {
        {{'j', 'p', 'e', 'g'}, CodecJpeg, 0, 0},
        {{'h', '2', '6', '3'}, CodecH263, 0, 0},
        {{'m', 'p', '4', 'v'}, CodecMp4v, 0, 0},
        {{'h', '2', '6', '4'}, CodecH264, 0, 0},
        {{'h', '2', '6', '5'}, CodecH265, 0, 0},
        {{'D', 'M', 'Y', 'V'}, CodecDmyv, 0, 0},
        {{'7', '2', '2', '1'}, Codec7221, 16000, 1},
        {{'7', '2', '9', 'A'}, Codec729a, 8000, 1},
        {{'a', 'a', 'c', ' '}, CodecAac, 0, 0},
        {{'G', 'A', 'M', 'R'}, CodecGamr, 8000, 1},
        {{'S', 'A', 'M', 'R'}, CodecSamr, 8000, 1},
        {{'G', '7', '1', '1'}, CodecG711, 8000, 1},
        {{'P', 'C', 'M', 'U'}, CodecG711, 8000, 1},
        {{'P', 'C', 'M', 'A'}, CodecPcma, 8000, 1},
        {{'G', '7', '2', '6'}, CodecG726, 0, 0},
        {{'D', 'M', 'Y', 'A'}, CodecDmya, 8000, 1},
        {{'m', 'e', 't', 'x'}, CodecMetx, 0, 0},
        {{'m', 'e', 't', 'j'}, CodecMetj, 0, 0},
    };
    for (const CodecEntry &entry : kCodecs) {
        if (std::memcmp(entry.code, code, 4) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

enum class CodecFamily { video, audio, metadata, none };

// Works on bit ranges, so the combined values 0xFF and 0xFF00 classify like single codecs.
// Metadata values have their low 16 bits clear and reach the exact comparison.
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

// Finds the byte holding the trailer bit without decoding the windows, or returns 0 when the block
// leaves the packet; 0 is unambiguous because the cursor starts at 20.
inline size_t MotionBlockLastByte(ByteView bytes) noexcept {
    size_t cursor = 20;
    for (unsigned window = 0; window < 3; ++window) {
        if (!bytes.Holds(cursor, 1)) {
            return 0;
        }
        // A present window adds 48 bits after its flag, exactly 6 bytes, so the next flag sits one
        // bit lower in the byte the cursor reaches. With only window 0 present, the flags are bit
        // 7 of byte 20, then bits 6 and 5 of byte 26.
        if ((bytes.U8(cursor) >> (7 - window)) & 1u) {
            cursor += 6;
        }
    }
    return bytes.Holds(cursor, 1) ? cursor : 0;
}

struct TlvArea {
    uint8_t *data;
    uint32_t length;
};

// The host's offset of local standard time, seconds west, as the library
// reads it.
inline int32_t HostSecondsWest() noexcept {
    // Loads timezone from the current TZ setting; without it the value read next could be stale or
    // unset.
    tzset();
    return static_cast<int32_t>(timezone);
}

constexpr size_t kFixedHeader = 20;

// Needs a packet of at least 20 bytes, which DecodeHeader has established.
inline void DecodeFixedHeader(ByteView packet, PacketInfo *info) noexcept {
    const uint8_t byte8 = packet.U8(8);
    const uint8_t byte10 = packet.U8(10);
    info->byte8Low = byte8 & 0x0Fu;
    info->byte8High = byte8 >> 4;
    // Bits 3 and 2 stay in place and bits 7 and 6 become bits 1 and 0: 0xC4 gives 0x07.
    info->ioStatus = (byte10 & 0x0Cu) | (byte10 >> 6);
    info->isLocalTime = (byte10 >> 5) & 1u;
    info->byte10Bit4 = (byte10 >> 4) & 1u;
    if (byte10 & 0x02u) {
        // Byte 11 bits 7 to 5 land in bits 6 to 4 and byte 10 bit 0 in bit 7. Bytes 8, 10 and 11
        // of 0x05, 0x03 and 0xA0 give 0xD5.
        info->byte8Low = ((packet.U8(11) >> 1) & 0x70u) | ((byte10 & 1u) << 7) | (byte8 & 0x0Fu);
    }
    info->timestamp = packet.U32(13);
    if ((byte10 & 0x20u) == 0) {
        // East of UTC the offset is negative; unsigned wraparound then makes this subtraction add
        // the hours.
        info->timestamp -= static_cast<uint32_t>(HostSecondsWest());
        info->isLocalTime = 1;
    }
    info->milliseconds = packet.U16(17);
}

// Computes the end from the flags alone: the rate block is 3 rate bytes and 1 channel byte, the
// extra value 3 bytes after one more byte. This must match how DecodeAudioBlock moves its cursor.
inline size_t AudioBlockEnd(ByteView packet, size_t afterSizes) noexcept {
    const uint8_t flags = packet.U8(20);
    const bool rateBlock = flags & 0x40u;
    const bool extraValue = flags & 0x20u;
    if (extraValue) {
        return afterSizes + (rateBlock ? 7 : 4);
    }
    return afterSizes + (rateBlock ? 4 : 0);
}

inline int32_t DecodeAudioBlock(ByteView packet, PacketInfo *info) noexcept {
    // Covers the flags, the frame count and the first two-byte frame size, which are there even
    // for a count of 0.
    if (!packet.Holds(20, 4)) {
        return -1;
    }
    const uint8_t flags = packet.U8(20);
    const uint32_t frames = packet.U8(21);
    size_t cursor = 24;
    if ((flags & 0x80u) == 0 && frames >= 2) {
        // Further sizes are stored only when they differ: 3 frames put the cursor at 28.
        cursor += 2 * (frames - 1);
    }
    // Must come before the writes below, so that a rejected packet and its record receive nothing
    // from this block.
    if (AudioBlockEnd(packet, cursor) > packet.size()) {
        return -1;
    }

    info->sameFrameSize = flags >> 7;
    info->frameCount = frames;
    if (flags & 0x40u) {
        const uint8_t *code = packet.data() + 4;
        if (std::memcmp(code, "SAMR", 4) == 0 || std::memcmp(code, "GAMR", 4) == 0) {
            // Stored before the rate is read, so sampleRate becomes 0x001F40, which is 8000.
            packet.data()[cursor] = 0x00;
            packet.data()[cursor + 1] = 0x1F;
            packet.data()[cursor + 2] = 0x40;
        }
        info->sampleRate = packet.U24(cursor);
        cursor += 3;
        info->channels = packet.U8(cursor);
    }
    if (flags & 0x20u) {
        // Steps over the channel byte after a rate block, or over one unread byte when there is
        // none.
        ++cursor;
        AudioExtInfo ext{};
        ext.audioExtValue = packet.U24(cursor);
        ext.audioExtFlag = (flags >> 4) & 1u;
        // The zeroed 24-byte record fills windowRect exactly, so its reserved bytes are zero there
        // too.
        std::memcpy(info->motion.windowRect, &ext, sizeof ext);
    }
    return 0;
}

inline int32_t DecodeMotionBlock(ByteView packet, uint32_t extensionWords, PacketInfo *info,
                                 TlvArea *area) noexcept {
    // The only bounds check for the bit reads below, which rely on it entirely.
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
                // Ten bits give 0 to 1023, so the signed type never turns negative.
                coordinate = static_cast<int16_t>(ReadBits(reader, 10));
            }
        }
    }
    info->motionTrailerBit = ReadBits(reader, 1);

    // The block takes 4 + 48 bits per present window, so the trailer bit never ends a byte and
    // bytePos still names its byte.
    const size_t trailerByte = reader.bytePos;
    const size_t headerEnd = kFixedHeader + 4 * size_t{extensionWords};
    // Also keeps the length below from wrapping when the motion block runs past the header, as it
    // does with 0 extension words.
    if ((packet.U8(12) & 0x08u) == 0 || trailerByte + 1 > headerEnd) {
        return 0;
    }
    uint8_t *start = packet.data() + trailerByte + 1;
    // With 3 extension words and one window, headerEnd is 32 and trailerByte 26, so 5 bytes remain
    // from byte 27.
    uint32_t length = static_cast<uint32_t>(headerEnd - trailerByte - 1);
    // Length is tested first, so an area of zeros ends with length 0 and no read past it.
    while (length != 0 && *start == 0) {
        ++start;
        --length;
    }
    area->data = start;
    area->length = length;
    return 0;
}

inline int32_t DecodeHeader(PacketInfo *info, TlvArea *area) noexcept {
    *area = TlvArea{nullptr, 0};
    uint8_t *data = info->data;
    const uint32_t lengthWord = ByteView(data, 4).U32(0);
    // The length word does not count its own 4 bytes, so 16 guarantees that byte 19 exists.
    if (lengthWord < 16) {
        return -1;
    }
    // Adding in size_t keeps a length word near the 32-bit maximum from wrapping to a tiny packet.
    const ByteView packet(data, size_t{4} + lengthWord);
    const uint32_t extensionWords = packet.U8(19);
    // Makes the subtraction below nonnegative and keeps the header inside the packet. A length of
    // 100 with 5 words gives 64 payload bytes behind a 40-byte header.
    if (16 + 4 * extensionWords > lengthWord) {
        return -1;
    }
    info->payloadLength = lengthWord - 4 * extensionWords - 16;

    const CodecEntry *codec = FindCodec(data + 4);
    if (codec == nullptr) {
        return -1;
    }
    info->codecType = codec->value;
    // Set before the audio block is decoded, so that a rate block can override the defaults.
    if (codec->defaultSampleRate != 0) {
        info->sampleRate = codec->defaultSampleRate;
        info->channels = codec->defaultChannels;
    }

    DecodeFixedHeader(packet, info);
    info->headerLength = 4 * extensionWords + 20;

    switch (CodecFamilyOf(codec->value)) {
    case CodecFamily::audio:
        return DecodeAudioBlock(packet, info);
    case CodecFamily::video:
        return DecodeMotionBlock(packet, extensionWords, info, area);
    case CodecFamily::metadata:
        return 0;
    case CodecFamily::none:
        break;
    }
    return -1;
}

// Zorvel_Parse as it was: clear all but data, then decode.
inline int32_t Parse(PacketInfo *info) noexcept {
    // The caller's pointer has to survive the memset, which wipes the field holding it.
    uint8_t *data = info->data;
    std::memset(info, 0, sizeof *info);
    info->data = data;
    TlvArea unused;
    return DecodeHeader(info, &unused);
}

}  // namespace zorvel::fuzz::reference
