// Zorvel_CheckPacketStart and Zorvel_DiagnosePacket on bytes as a stream
// hands them over: the length word is kept (it may announce far more bytes
// than there are), and each call gets a heap block of exactly the bytes its
// contract lets it read, so AddressSanitizer reports one byte more.
//   - the start check against a separate reading of the length word, byte
//     19 and the maximum, on every prefix of the first 20 bytes;
//   - the diagnosis against a separate model of the decoder's checks, and
//     against what Zorvel_Parse and Zorvel_ParseV3 do with the same bytes;
//   - the read limit: those parses (and Zorvel_GetEveryAudioInfo and
//     Zorvel_GetPolygonMotionNumber) on the first min(4 + L, 1040) bytes
//     only, and on a whole packet the same records as with every byte.
//
// Input: byte 0 bit 0 overwrites the length word with the size that is
// left (a whole packet); bytes 1 and 2 the maximum packet size, big-endian
// (0xFFFF: no maximum); then the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "harness.h"
#include "packet_model.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

constexpr size_t kLimit = ZORVEL_PACKET_READ_LIMIT;

struct Start {
    int32_t result;
    uint64_t size;
};

Start ExpectedStart(const uint8_t *bytes, size_t n, uint64_t maxPacketSize) {
    if (maxPacketSize < 20) {
        return {ZORVEL_START_NONE, 0};
    }
    uint32_t length = 0;
    if (n >= 4) {
        length = BigEndian(bytes, 4);
        if (length < 16 || uint64_t{length} + 4 > maxPacketSize) {
            return {ZORVEL_START_NONE, 0};
        }
    }
    if (n < 20) {
        return {ZORVEL_START_NEED_MORE, 20 - n};
    }
    if (uint64_t{bytes[19]} * 4 + 16 > length) {
        return {ZORVEL_START_NONE, 0};
    }
    return {CodecValue(bytes + 4) != 0 ? ZORVEL_START_PACKET : ZORVEL_START_UNKNOWN_CODEC,
            uint64_t{length} + 4};
}

// The check may read only the first 20 bytes, however many there are.
Start CheckStart(const uint8_t *bytes, size_t n, uint64_t maxPacketSize) {
    HeapBytes copy(bytes, std::min<size_t>(n, 20));
    Start got{-99, 0xFEED};
    got.result = Zorvel_CheckPacketStart(n == 0 ? nullptr : copy.data(), n, maxPacketSize, &got.size);
    FUZZ_CHECK(copy.Equals(bytes));
    return got;
}

void CheckStartEveryPrefix(const uint8_t *bytes, size_t n, uint64_t maxPacketSize) {
    const Start whole = CheckStart(bytes, n, maxPacketSize);
    const Start want = ExpectedStart(bytes, n, maxPacketSize);
    FUZZ_CHECK(whole.result == want.result && whole.size == want.size);
    for (size_t k = 0; k < std::min<size_t>(n, 20); ++k) {
        const Start part = CheckStart(bytes, k, maxPacketSize);
        // A prefix asks for the rest of the 20 bytes or already knows.
        FUZZ_CHECK((part.result == ZORVEL_START_NEED_MORE && part.size == 20 - k) ||
                   (part.result == whole.result && part.size == whole.size));
    }
    FUZZ_CHECK(Zorvel_CheckPacketStart(bytes, n, maxPacketSize, nullptr) == ZORVEL_E_ARGUMENT);
}

// The decoder's checks in its order, read independently: blocks are held
// against 4 + L, and only bytes below min(4 + L, 1040) are looked at.
int32_t ExpectedReason(const uint8_t *p, size_t n) {
    if (n < 4) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    const uint32_t length = BigEndian(p, 4);
    if (length < 16) {
        return ZORVEL_REASON_LENGTH_BELOW_16;
    }
    const uint64_t packetSize = uint64_t{length} + 4;
    if (n < std::min<uint64_t>(packetSize, kLimit)) {
        return ZORVEL_REASON_SHORT_BUFFER;
    }
    const size_t words = p[19];
    if (16 + 4 * words > length) {
        return ZORVEL_REASON_EXTENSION_PAST_LENGTH;
    }
    switch (KindOf(p + 4)) {
    case Kind::Unknown:
        return ZORVEL_REASON_UNKNOWN_CODEC;
    case Kind::Metadata:
        return ZORVEL_REASON_NONE;
    case Kind::Audio: {
        if (packetSize < 24) {
            return ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET;
        }
        const bool rate = p[20] & 0x40u, extra = p[20] & 0x20u;
        const size_t end = RateOffset(p) + (extra ? (rate ? 7 : 4) : (rate ? 4 : 0));
        return end <= packetSize ? ZORVEL_REASON_NONE : ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET;
    }
    case Kind::Video: {
        size_t cursor = 20;
        for (unsigned window = 0; window < 3; ++window) {
            if (cursor >= packetSize) {
                return ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET;
            }
            cursor += ((p[cursor] >> (7 - window)) & 1u) ? 6 : 0;
        }
        if (cursor >= packetSize) {
            return ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET;
        }
        const size_t readable = static_cast<size_t>(std::min<uint64_t>(packetSize, kLimit));
        if ((p[12] & 0x08u) && TlvAreaAfterMotionBlock(p, readable, 20 + 4 * words).empty()) {
            return ZORVEL_REASON_TLV_AREA_EMPTY;
        }
        return ZORVEL_REASON_NONE;
    }
    }
    return ZORVEL_REASON_UNKNOWN_CODEC;
}

struct Parsed {
    int32_t status;
    PacketInfo base;
    PacketInfoV3 extended;
    int32_t extendedStatus;
    std::vector<uint32_t> frameSizes;
    uint32_t polygons;
    size_t tlvOffset;  // of tlvData from the packet's first byte
};

// Every packet call on a heap block of exactly `size` bytes of the packet,
// a fresh copy for each call that writes into the packet. Pointers into
// the copy are kept as offsets, so that two runs compare.
Parsed ParseAll(const uint8_t *p, size_t size) {
    Parsed r{};
    std::memset(&r.base, 0, sizeof r.base);  // padding included, for the comparison
    std::memset(&r.extended, 0, sizeof r.extended);
    HeapBytes forBase(p, size);
    r.base.data = forBase.data();
    r.status = Zorvel_Parse(&r.base);
    r.base.data = nullptr;

    HeapBytes forExtended(p, size);
    r.extended.base.data = forExtended.data();
    r.extended.structSize = sizeof r.extended;
    r.extendedStatus = Zorvel_ParseV3(&r.extended);
    r.tlvOffset = r.extended.tlvData == nullptr
                      ? 0
                      : static_cast<size_t>(r.extended.tlvData - forExtended.data());
    FUZZ_CHECK(r.extended.tlvData == nullptr ||
               Inside(r.extended.tlvData + r.extended.tlvLength, forExtended.data(),
                      std::min(size, kLimit)));
    r.extended.base.data = nullptr;
    r.extended.tlvData = nullptr;
    r.extended.vuExt.motionWindows = nullptr;

    HeapBytes forSizes(p, size);
    r.frameSizes.assign(std::max<size_t>(size >= 22 ? p[21] : 0, 1), 0xFFFFFFFF);
    FUZZ_CHECK(Zorvel_GetEveryAudioInfo(forSizes.data(), r.frameSizes.data()) == ZORVEL_OK);
    FUZZ_CHECK(forSizes.Equals(p));

    r.polygons = 0xFFFFFFFF;
    if (r.status == ZORVEL_OK && r.base.headerLength <= size) {
        HeapBytes forPolygons(p, size);
        FUZZ_CHECK(Zorvel_GetPolygonMotionNumber(forPolygons.data(), r.base.headerLength,
                                                 &r.polygons) == ZORVEL_OK);
    }
    return r;
}

bool SameResults(const Parsed &a, const Parsed &b) {
    return a.status == b.status && a.extendedStatus == b.extendedStatus &&
           std::memcmp(&a.base, &b.base, sizeof a.base) == 0 &&
           std::memcmp(&a.extended, &b.extended, sizeof a.extended) == 0 &&
           a.frameSizes == b.frameSizes && a.polygons == b.polygons && a.tlvOffset == b.tlvOffset;
}

void CheckDiagnosis(const uint8_t *p, size_t n) {
    // Only the bytes the diagnosis may read are there, whatever n says.
    const uint64_t announced = n >= 4 ? uint64_t{BigEndian(p, 4)} + 4 : 0;
    const size_t readable = static_cast<size_t>(std::min<uint64_t>({announced, kLimit, n}));
    HeapBytes copy(p, n >= 4 ? readable : n);
    const int32_t reason = Zorvel_DiagnosePacket(n == 0 ? nullptr : copy.data(), n);
    FUZZ_CHECK(copy.Equals(p));
    FUZZ_CHECK(reason == ExpectedReason(p, n));
    FUZZ_CHECK(*Zorvel_ReasonName(reason) != '\0' && *Zorvel_ReasonText(reason) != '\0');
    if (reason == ZORVEL_REASON_SHORT_BUFFER ||
        (reason == ZORVEL_REASON_LENGTH_BELOW_16 && n < announced)) {
        return;  // the parses would need bytes that are not there
    }

    // The parses on just the bytes the read limit promises they need.
    const Parsed prefix = ParseAll(p, readable);
    FUZZ_CHECK((prefix.extendedStatus == ZORVEL_OK) == (reason == ZORVEL_REASON_NONE));
    const bool baseDecodes = reason == ZORVEL_REASON_NONE || reason == ZORVEL_REASON_TLV_AREA_EMPTY;
    FUZZ_CHECK((prefix.status == ZORVEL_OK) == baseDecodes);
    FUZZ_CHECK(prefix.status == ZORVEL_OK || prefix.status == ZORVEL_ERROR);
    if (n >= announced && announced > readable) {
        // A whole packet beyond the limit: its prefix decodes the same.
        FUZZ_CHECK(SameResults(prefix, ParseAll(p, static_cast<size_t>(announced))));
    }
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const uint32_t maxBits = (uint32_t{in.Byte()} << 8) | in.Byte();
    const uint64_t maxPacketSize = maxBits == 0xFFFF ? UINT64_MAX : maxBits;
    std::vector<uint8_t> bytes(in.data(), in.data() + in.size());
    if ((flags & 1u) && bytes.size() >= 4) {
        const uint32_t length = static_cast<uint32_t>(bytes.size() - 4);
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
        }
    }
    CheckStartEveryPrefix(bytes.data(), bytes.size(), maxPacketSize);
    CheckDiagnosis(bytes.data(), bytes.size());
    return 0;
}
