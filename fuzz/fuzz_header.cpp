// Zorvel_Parse and Zorvel_GetEveryAudioInfo on a packet of exactly 4 + L
// bytes, L taken from the input size (the length word is overwritten).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <memory>

#include "harness.h"
#include "packet_model.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

// The length word is big-endian and does not count its own four bytes: a 24-byte input gets 00 00
// 00 14. The size must be at least 4, or size - 4 wraps round; the entry point turns shorter
// inputs away.
void SetLengthWord(uint8_t *packet, size_t size) {
    const uint32_t length = static_cast<uint32_t>(size - 4);
    packet[0] = static_cast<uint8_t>(length >> 24);
    packet[1] = static_cast<uint8_t>(length >> 16);
    packet[2] = static_cast<uint8_t>(length >> 8);
    packet[3] = static_cast<uint8_t>(length);
}

// The only packet bytes Zorvel_Parse may write: the AMR sample rate, which
// becomes 8000.
void CheckPacketAfterParse(const uint8_t *before, const HeapBytes &after, int32_t status) {
    // Zero means that no rewrite is allowed, and the loop below then wants every byte unchanged.
    // That holds for failed parses and for all packets but AMR audio with the rate flag.
    size_t rateFrom = 0;
    const size_t n = after.size();
    // The tests run left to right: the codec code needs 8 bytes, and flag byte 20 is looked at
    // only once the packet is known to be accepted audio.
    if (status == ZORVEL_OK && n >= 8 && KindOf(before + 4) == Kind::Audio && IsAmr(before + 4) &&
        (before[20] & 0x40u)) {
        rateFrom = RateOffset(before);
        FUZZ_CHECK(rateFrom + 3 <= n);
        // 8000 is 0x001F40, stored big-endian in three bytes.
        FUZZ_CHECK(after[rateFrom] == 0x00 && after[rateFrom + 1] == 0x1F &&
                   after[rateFrom + 2] == 0x40);
    }
    for (size_t i = 0; i < n; ++i) {
        if (rateFrom != 0 && i >= rateFrom && i < rateFrom + 3) {
            continue;
        }
        FUZZ_CHECK(after[i] == before[i]);
    }
}

// Reads a bit stream most significant bit first, from byte 20 on.
class Bits {
public:
    explicit Bits(const uint8_t *packet) : packet_(packet) {}
    // The position carries over from call to call, so fields may straddle bytes: after a 1-bit
    // flag and a 1-bit alert, a 7-bit level ends on the top bit of byte 21. There is no bounds
    // check here; ExpectedMotion proves the range first.
    uint32_t Take(unsigned width) {
        uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i, ++bit_) {
            value = (value << 1) | ((packet_[20 + bit_ / 8] >> (7 - bit_ % 8)) & 1u);
        }
        return value;
    }

private:
    const uint8_t *packet_;
    // Counted from the top bit of byte 20, not from the start of the packet.
    size_t bit_ = 0;
};

// The legacy motion block: three windows and the trailer bit. False when
// its last byte lies past the packet.
bool ExpectedMotion(const uint8_t *packet, size_t n, PacketInfo *want) {
    // An enabled window takes 1 + 1 + 7 + 4 * 10 = 49 bits, which is six bytes and one bit; a
    // disabled one takes a single bit. So the flag of window k is always at bit 7 - k of the
    // cursor byte, and only the six bytes need adding.
    size_t cursor = 20;
    for (unsigned k = 0; k < 3; ++k) {
        if (cursor >= n) {
            return false;
        }
        cursor += ((packet[cursor] >> (7 - k)) & 1u) ? 6 : 0;
    }
    // The trailer bit lies in this byte. With all three windows enabled the cursor is at 38, so
    // the packet needs at least 39 bytes.
    if (cursor >= n) {
        return false;
    }
    Bits bits(packet);
    for (unsigned k = 0; k < 3; ++k) {
        want->motion.windowEnabled[k] = static_cast<int32_t>(bits.Take(1));
        // A disabled window has no further bits, and its alert, level and rectangle keep the zeros
        // that ExpectedParse put there.
        if (want->motion.windowEnabled[k]) {
            want->motion.windowAlert[k] = static_cast<int32_t>(bits.Take(1));
            want->motion.windowLevel[k] = static_cast<uint8_t>(bits.Take(7));
            for (int16_t &c : want->motion.windowRect[k]) {
                c = static_cast<int16_t>(bits.Take(10));
            }
        }
    }
    want->motionTrailerBit = bits.Take(1);
    want->frameCount = 1;
    return true;
}

// The audio block. False when what it announces runs past the packet.
bool ExpectedAudio(const uint8_t *packet, size_t n, PacketInfo *want) {
    // Bytes 20 to 23 must be there even when neither flag announces anything more.
    if (n < 24) {
        return false;
    }
    const uint8_t flags = packet[20];
    const bool rate = flags & 0x40u, extra = flags & 0x20u;
    const size_t at = RateOffset(packet);
    // A rate field is three bytes of rate and one of channels. The extra value is three bytes: it
    // follows those four (7 in all), or, with no rate field, comes after one skipped byte (4 in
    // all).
    if (at + (extra ? (rate ? 7 : 4) : (rate ? 4 : 0)) > n) {
        return false;
    }
    want->frameCount = packet[21];
    want->sameFrameSize = flags >> 7;
    const char *code = reinterpret_cast<const char *>(packet + 4);
    // These are the defaults by code. For "aac " and "G726" rate and channels stay 0 unless the
    // packet carries a rate field.
    if (std::memcmp(code, "7221", 4) == 0) {
        want->sampleRate = 16000;
        want->channels = 1;
    } else if (std::memcmp(code, "aac ", 4) != 0 && std::memcmp(code, "G726", 4) != 0) {
        want->sampleRate = 8000;
        want->channels = 1;
    }
    // The packet's own rate replaces the default, except for AMR, which stays at 8000 whatever the
    // three bytes say. Channels come from the packet in both cases.
    if (rate) {
        want->sampleRate = IsAmr(packet + 4) ? 8000 : BigEndian(packet + at, 3);
        want->channels = packet[at + 3];
    }
    if (extra) {
        // The extra values share storage with the window rectangles, so they are laid over them
        // bytewise, and fields not set here go in as zero.
        AudioExtInfo ext{};
        ext.audioExtValue = BigEndian(packet + at + (rate ? 4 : 1), 3);
        ext.audioExtFlag = (flags >> 4) & 1u;
        std::memcpy(want->motion.windowRect, &ext, sizeof ext);
    }
    return true;
}

// What Zorvel_Parse gives for a packet that passed the length and codec
// tests, apart from a UTC timestamp (which depends on the host).
int32_t ExpectedParse(const uint8_t *packet, size_t n, uint8_t *data, PacketInfo *want) {
    // The whole record is cleared, alignment bytes too, because CheckParse ends with a memcmp over
    // all of it.
    std::memset(want, 0, sizeof *want);
    want->data = data;
    const uint32_t words = packet[19];
    want->headerLength = 20 + 4 * words;
    // Header and payload add up to n: with n = 100 and 3 words the header is 32 and the payload
    // 68. CheckParse has already returned for word counts that would make this wrap.
    want->payloadLength = static_cast<uint32_t>(n - 4) - 16 - 4 * words;
    const uint8_t b8 = packet[8], b10 = packet[10];
    want->byte8High = b8 >> 4;
    want->byte8Low = b8 & 0x0Fu;
    // Bit 1 of byte 10 says that the low part of byte 8 has high bits elsewhere: bit 0 of byte 10
    // becomes bit 7, and the top three bits of byte 11 become bits 6 to 4. Bytes 0x25, 0x03 and
    // 0xE0 (8, 10 and 11) give 0xF5.
    if (b10 & 0x02u) {
        want->byte8Low |= ((b10 & 1u) << 7) | ((packet[11] >> 1) & 0x70u);
    }
    // Bits 3 and 2 stay in place and the top two bits move down to 1 and 0, so 0xC4 gives 7.
    want->ioStatus = (b10 & 0x0Cu) | (b10 >> 6);
    want->byte10Bit4 = (b10 >> 4) & 1u;
    want->isLocalTime = 1;
    want->codecType = CodecValue(packet + 4);
    want->timestamp = BigEndian(packet + 13, 4);
    want->milliseconds = BigEndian(packet + 17, 2);
    switch (KindOf(packet + 4)) {
    case Kind::Video: return ExpectedMotion(packet, n, want) ? ZORVEL_OK : ZORVEL_ERROR;
    case Kind::Audio: return ExpectedAudio(packet, n, want) ? ZORVEL_OK : ZORVEL_ERROR;
    case Kind::Metadata: return ZORVEL_OK;
    case Kind::Unknown: break;
    }
    return ZORVEL_ERROR;
}

// Runs the parser on a private copy, then narrows down: packets that must fail return early, and
// only an accepted one is compared with the model.
void CheckParse(const uint8_t *packet, size_t n) {
    HeapBytes copy(packet, n);
    auto info = std::make_unique<PacketInfo>();
    // The model starts from zeros, so a byte that the parser leaves unset shows up as 0xA5 in the
    // final compare.
    std::memset(info.get(), 0xA5, sizeof *info);
    info->data = copy.data();
    const int32_t status = Zorvel_Parse(info.get());

    FUZZ_CHECK(status == ZORVEL_OK || status == ZORVEL_ERROR);
    FUZZ_CHECK(info->data == copy.data());
    CheckPacketAfterParse(packet, copy, status);

    const uint32_t length = static_cast<uint32_t>(n - 4);
    // The first test must come first: with a length below 16 there are fewer than 20 bytes, and
    // byte 19 may not exist.
    if (length < 16 || length < 16 + 4 * uint32_t{packet[19]}) {
        FUZZ_CHECK(status == ZORVEL_ERROR);
        return;
    }
    const Kind kind = KindOf(packet + 4);
    if (kind == Kind::Unknown) {
        FUZZ_CHECK(status == ZORVEL_ERROR);
        return;
    }
    const uint32_t words = packet[19];
    PacketInfo want;
    FUZZ_CHECK(status == ExpectedParse(packet, n, copy.data(), &want));
    if (status != ZORVEL_OK) {
        // Only a block that leaves the packet can still fail.
        FUZZ_CHECK(kind == Kind::Audio || kind == Kind::Video);
        return;
    }
    if ((packet[10] & 0x20u) == 0) {
        // UTC: shifted by the host's offset, the same for every packet.
        static const uint32_t shift = info->timestamp - want.timestamp;
        // The first UTC packet of the process fixes the shift and later ones must agree with it.
        // Unsigned wrap-around carries negative offsets: -3600 is held as 4294963696, and adding
        // it still subtracts an hour.
        want.timestamp += shift;
    }
    FUZZ_CHECK(info->headerLength == want.headerLength);
    FUZZ_CHECK(info->payloadLength == want.payloadLength);
    FUZZ_CHECK(info->codecType == want.codecType);
    FUZZ_CHECK(info->frameCount == want.frameCount);
    FUZZ_CHECK(info->byte8High == want.byte8High && info->byte8Low == want.byte8Low);
    FUZZ_CHECK(info->timestamp == want.timestamp && info->milliseconds == want.milliseconds);
    FUZZ_CHECK(info->sameFrameSize == want.sameFrameSize);
    FUZZ_CHECK(info->sampleRate == want.sampleRate && info->channels == want.channels);
    FUZZ_CHECK(info->ioStatus == want.ioStatus);
    FUZZ_CHECK(std::memcmp(&info->motion, &want.motion, sizeof want.motion) == 0);
    FUZZ_CHECK(info->isLocalTime == want.isLocalTime && info->byte10Bit4 == want.byte10Bit4);
    FUZZ_CHECK(info->motionTrailerBit == want.motionTrailerBit);
    FUZZ_CHECK(std::memcmp(info.get(), &want, sizeof want) == 0);  // alignment bytes too
    // From here on the values are worked out again from the packet bytes, not from ExpectedParse,
    // so a mistake made alike in model and parser can still be caught.
    FUZZ_CHECK(info->headerLength == 20 + 4 * words);
    FUZZ_CHECK(info->payloadLength == length - 16 - 4 * words);
    FUZZ_CHECK(info->isLocalTime == 1);
    FUZZ_CHECK(info->byte8High == uint32_t{packet[8]} >> 4);
    FUZZ_CHECK(info->milliseconds == BigEndian(packet + 17, 2));
    if (kind == Kind::Video) {
        FUZZ_CHECK(info->frameCount == 1);
        for (unsigned k = 0; k < 3; ++k) {
            FUZZ_CHECK(info->motion.windowEnabled[k] == 0 || info->motion.windowEnabled[k] == 1);
            FUZZ_CHECK(info->motion.windowAlert[k] == 0 || info->motion.windowAlert[k] == 1);
            FUZZ_CHECK(info->motion.windowLevel[k] <= 127);
            for (int16_t coordinate : info->motion.windowRect[k]) {
                FUZZ_CHECK(coordinate >= 0 && coordinate <= 1023);
            }
        }
    }
    if (kind == Kind::Audio) {
        FUZZ_CHECK(info->frameCount == packet[21]);
        FUZZ_CHECK(info->sameFrameSize == uint32_t{packet[20]} >> 7);
        if (IsAmr(packet + 4)) {
            FUZZ_CHECK(info->sampleRate == 8000);
        }
    }
}

// The call gets no size, so the length word is the only bound it has; SetLengthWord must have run.
// Any packet will do, audio or not.
void CheckEveryAudioInfo(const uint8_t *packet, size_t n) {
    HeapBytes copy(packet, n);
    const size_t frames = n >= 22 ? packet[21] : 0;
    // Zero frames still give one entry. The array has exactly this many, so that AddressSanitizer
    // reports a write past them.
    const size_t entries = frames > 1 ? frames : 1;
    std::unique_ptr<uint32_t[]> sizes(new uint32_t[entries]);
    FUZZ_CHECK(Zorvel_GetEveryAudioInfo(copy.data(), sizes.get()) == ZORVEL_OK);
    FUZZ_CHECK(copy.Equals(packet));
    // A size whose two bytes are not both inside the packet reads 0.
    auto sizeAt = [&](size_t offset) { return offset + 2 <= n ? BigEndian(packet + offset, 2) : 0; };
    // With bit 7 of byte 20 set, all frames share the size at offset 22. Otherwise frame k has its
    // own at 22 + 2k: in a 27-byte packet frame 2 would need bytes 26 and 27, and so reads 0.
    const bool sameSize = n >= 22 && (packet[20] & 0x80u);
    for (size_t k = 0; k < entries; ++k) {
        FUZZ_CHECK(sizes[k] == (sameSize ? sizeAt(22) : sizeAt(22 + 2 * k)));
    }
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    if (size < 4) {
        return 0;  // a packet has at least its length word
    }
    // The fuzzer's input must not be changed, so the length word is written into a copy.
    std::vector<uint8_t> packet(data, data + size);
    SetLengthWord(packet.data(), size);
    CheckParse(packet.data(), size);
    CheckEveryAudioInfo(packet.data(), size);
    return 0;
}
