// The published read limit: every export that takes a packet, handed only
// the first ZORVEL_PACKET_READ_LIMIT bytes of a packet whose length word
// announces megabytes (in a buffer ending at an unreadable page), gives the
// records and writes the packet bytes that the whole packet gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "polygon_packets.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

constexpr size_t kLimit = ZORVEL_PACKET_READ_LIMIT;
constexpr uint32_t kAnnounced = (3u << 20) - 4;  // a 3 MiB packet

Bytes WithLengthWord(Bytes packet, uint32_t length) {
    for (int i = 0; i < 4; ++i) {
        packet[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    return packet;
}

// The whole announced packet: `front` (its first bytes) and then payload.
Bytes Whole(const Bytes &front) {
    Bytes packet = WithLengthWord(front, kAnnounced);
    packet.resize(size_t{4} + kAnnounced, 0x5C);
    return packet;
}

// Video with E = 255: three windows, then a TLV area filling the rest of
// the 1040-byte header, every element the extended parse decodes and, last,
// a polygon element whose final byte is the header's.
Bytes VideoFront() {
    const Window w{true, 99, {1, 513, 1022, 7}};
    Bytes tlv = Concat({{0xC9, 0x05},                                  // tag 0
                        TlvElementBytes(16, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                        TlvElementBytes(17, {1, 2, 0x83, 0, 5, 0, 6, 0, 7, 0, 8}),
                        {0xE3},                                        // tag 1: alert
                        TlvElementBytes(18, {0x00, 0x05, 0x00, 0x00, 0x80}),
                        TlvElementBytes(24, {0x80})});
    // 19 motion bytes + area = 1020 extension bytes; the polygon element
    // (6 bytes of tag and length, then 1 + 18 * 50) takes the end.
    const size_t polygons = 6 + 1 + 18 * 50;
    const size_t filler = 1020 - 19 - tlv.size() - polygons;  // an unknown tag
    tlv = Concat({tlv, TlvElementBytes(99, Bytes(filler - 2, 0x77)), PolygonElement(50)});
    Bytes front = PacketBuilder().Window(0, w).Window(1, w).Window(2, w).Tlv(tlv).Build();
    EXPECT_EQ(front.size(), kLimit);
    EXPECT_EQ(front[19], 255);
    return front;
}

// Audio with 255 frame sizes, a rate block and an extra value; the block
// ends at byte 538, and payload fills the rest of the limit.
Bytes AudioFront(const char *code) {
    std::vector<uint16_t> sizes;
    for (uint16_t i = 0; i < 255; ++i) {
        sizes.push_back(static_cast<uint16_t>(0x0101 * i + 3));
    }
    Bytes front = PacketBuilder()
                      .Codec(code)
                      .Frames(sizes)
                      .RateBlock(44100, 2)
                      .ExtraValue(0xABCDEF, true)
                      .Payload(kLimit - 540, 0x3A)
                      .Build();
    EXPECT_EQ(front.size(), kLimit);
    return front;
}

// What every packet call leaves, pointers into the packet kept as offsets.
struct Results {
    int32_t parse = 0;
    PacketInfo info;
    Bytes afterParse;
    int32_t v3[3] = {};
    PacketInfoV3 record[3];
    ptrdiff_t tlvOffset[3] = {};
    Bytes afterV3[3];
    std::vector<uint32_t> frameSizes;
    int32_t allocated = 0;
    std::vector<PolygonMotionEntry> block;
    int32_t number = 0;
    uint32_t count = 0;
    int32_t fits = 0;
    uint8_t polygonCount = 0;
    int32_t ex = 0;
    std::vector<PolygonMotionEntry> array;
    int32_t start = 0;
    uint64_t startSize = 0;
    int32_t reason = 0;
};

Bytes Front(const GuardedBuffer &b) { return Bytes(b.data(), b.data() + kLimit); }

// Runs each call on its own fresh buffer of `bytes` (the whole packet or the
// prefix): several of them write into the packet.
Results RunEveryPacketCall(std::span<const uint8_t> bytes) {
    Results r;
    {
        GuardedBuffer packet(bytes);
        std::memset(&r.info, 0, sizeof r.info);
        r.info.data = packet.data();
        r.parse = Zorvel_Parse(&r.info);
        r.info.data = nullptr;
        r.afterParse = Front(packet);
    }
    for (int variant = 0; variant < 3; ++variant) {
        GuardedBuffer packet(bytes);
        PacketInfoV3 &record = r.record[variant];
        std::memset(&record, 0, sizeof record);
        record.base.data = packet.data();
        record.structSize = sizeof record;
        r.v3[variant] = variant == 0   ? Zorvel_ParseV3(&record)
                        : variant == 1 ? Zorvel_ParseV3_NoCheckTimeZoneCorrect(&record)
                                       : Zorvel_ParseV3_AtPacketDate(&record);
        r.tlvOffset[variant] = record.tlvData == nullptr ? -1 : record.tlvData - packet.data();
        EXPECT_EQ(record.vuExt.motionWindows, &record.base.motion);
        if (variant == 0) {
            // The polygon calls on the record and the header of this parse.
            const uint32_t headerLength = record.base.headerLength;
            PolygonMotionEntry *entries = nullptr;
            uint32_t allocatedCount = 0;
            r.allocated = Zorvel_AllocatePolygonMotion(packet.data(), headerLength, &entries,
                                                       &allocatedCount);
            r.block.assign(entries, entries + allocatedCount);
            EXPECT_EQ(Zorvel_Free(entries), ZORVEL_OK);
            r.number = Zorvel_GetPolygonMotionNumber(packet.data(), headerLength, &r.count);
            PacketInfoV3 counted = record;
            uint32_t needed = 0;
            r.fits = Zorvel_ParsePolygonMotion(&counted, 255, &needed);
            r.polygonCount = counted.polygonCount;
            r.array.assign(255, PolygonMotionEntry{});
            PacketInfoV3 listed = record;
            r.ex = Zorvel_ParsePolygonMotionEx(&listed, r.array.data());
            r.array.resize(listed.polygonCount);
        }
        record.base.data = nullptr;
        record.tlvData = nullptr;
        record.vuExt.motionWindows = nullptr;
        r.afterV3[variant] = Front(packet);
    }
    {
        GuardedBuffer packet(bytes);
        r.frameSizes.assign(255, 0xFFFFFFFF);
        EXPECT_EQ(Zorvel_GetEveryAudioInfo(packet.data(), r.frameSizes.data()), ZORVEL_OK);
        r.start = Zorvel_CheckPacketStart(packet.data(), packet.size(), UINT64_MAX, &r.startSize);
        r.reason = Zorvel_DiagnosePacket(packet.data(), packet.size());
        EXPECT_EQ(Front(packet), Bytes(bytes.begin(), bytes.begin() + kLimit));
    }
    return r;
}

template <typename T>
Bytes Raw(const T &value) {
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    return Bytes(p, p + sizeof value);
}

Bytes Raw(const std::vector<PolygonMotionEntry> &entries) {
    const auto *p = reinterpret_cast<const uint8_t *>(entries.data());
    return Bytes(p, p + entries.size() * sizeof(PolygonMotionEntry));
}

void ExpectSameResults(const Results &prefix, const Results &whole) {
    EXPECT_EQ(prefix.parse, whole.parse);
    EXPECT_EQ(Raw(prefix.info), Raw(whole.info));
    EXPECT_EQ(prefix.afterParse, whole.afterParse);
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant == 0   ? "ParseV3"
                     : variant == 1 ? "ParseV3_NoCheckTimeZoneCorrect"
                                    : "ParseV3_AtPacketDate");
        EXPECT_EQ(prefix.v3[variant], whole.v3[variant]);
        EXPECT_EQ(Raw(prefix.record[variant]), Raw(whole.record[variant]));
        EXPECT_EQ(prefix.tlvOffset[variant], whole.tlvOffset[variant]);
        EXPECT_EQ(prefix.afterV3[variant], whole.afterV3[variant]);
    }
    EXPECT_EQ(prefix.frameSizes, whole.frameSizes);
    EXPECT_EQ(prefix.allocated, whole.allocated);
    EXPECT_EQ(Raw(prefix.block), Raw(whole.block));
    EXPECT_EQ(prefix.number, whole.number);
    EXPECT_EQ(prefix.count, whole.count);
    EXPECT_EQ(prefix.fits, whole.fits);
    EXPECT_EQ(prefix.polygonCount, whole.polygonCount);
    EXPECT_EQ(prefix.ex, whole.ex);
    EXPECT_EQ(Raw(prefix.array), Raw(whole.array));
    EXPECT_EQ(prefix.start, whole.start);
    EXPECT_EQ(prefix.startSize, whole.startSize);
    EXPECT_EQ(prefix.reason, whole.reason);
}

struct LimitCase {
    const char *what;
    Bytes front;
};

class ReadLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReadLimit, PrefixGivesWhatTheWholePacketGives) {
    const Bytes whole = Whole(GetParam().front);
    const Results fromWhole = RunEveryPacketCall(whole);
    const Results fromPrefix = RunEveryPacketCall(std::span(whole).first(kLimit));
    ExpectSameResults(fromPrefix, fromWhole);
    // And the packets decode as built, so the comparison is not one of
    // two failures.
    EXPECT_EQ(fromWhole.v3[0], ZORVEL_OK);
    EXPECT_EQ(fromWhole.start, ZORVEL_START_PACKET);
    EXPECT_EQ(fromWhole.startSize, size_t{4} + kAnnounced);
    EXPECT_EQ(fromWhole.reason, ZORVEL_REASON_NONE);
}

INSTANTIATE_TEST_SUITE_P(Packets, ReadLimit,
                         ::testing::Values(LimitCase{"video", VideoFront()},
                                           LimitCase{"aac", AudioFront("aac ")},
                                           LimitCase{"amr", AudioFront("SAMR")}),
                         [](const auto &info) { return std::string(info.param.what); });

// What the video packet decodes to, so that the comparison above covers
// windows, elements and polygons rather than empty records.
TEST(ReadLimitPackets, VideoPrefixCarriesEveryPart) {
    const Bytes whole = Whole(VideoFront());
    const Results r = RunEveryPacketCall(std::span(whole).first(kLimit));
    const PacketInfoV3 &record = r.record[0];
    EXPECT_EQ(record.base.headerLength, kLimit);
    EXPECT_EQ(record.base.payloadLength, kAnnounced - 16 - 4 * 255);
    EXPECT_EQ(record.vuExt.tag16Present, 1u);
    EXPECT_EQ(record.temperatureAlert, 1u);
    EXPECT_EQ(record.base.ioStatus, 0x80000005u);
    EXPECT_EQ(record.base.motion.windowEnabled[1], 1);  // the tag-17 entry
    EXPECT_EQ(r.count, 50u);
    EXPECT_EQ(r.block.size(), 50u);
    EXPECT_EQ(r.array.size(), 50u);
    EXPECT_EQ(r.polygonCount, 50u);
}

TEST(ReadLimitPackets, AudioPrefixCarriesEveryPart) {
    const Bytes whole = Whole(AudioFront("aac "));
    const Results r = RunEveryPacketCall(std::span(whole).first(kLimit));
    EXPECT_EQ(r.info.frameCount, 255u);
    EXPECT_EQ(r.info.sampleRate, 44100u);
    EXPECT_EQ(r.info.channels, 2);
    EXPECT_EQ(ZorvelReadAudioExt(&r.info).audioExtValue, 0xABCDEFu);
    EXPECT_EQ(r.frameSizes[254], 0x0101u * 254 + 3);
    const Bytes amr = Whole(AudioFront("SAMR"));
    const Results rewritten = RunEveryPacketCall(std::span(amr).first(kLimit));
    EXPECT_EQ(rewritten.info.sampleRate, 8000u);
    EXPECT_NE(rewritten.afterParse, Bytes(amr.begin(), amr.begin() + kLimit))
        << "the AMR rate is rewritten in the prefix too";
}

}  // namespace
}  // namespace zorvel::test
