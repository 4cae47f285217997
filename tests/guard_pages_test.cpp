// Every export, once with its input ending exactly at an unreadable page and
// once with an unreadable page right before it. Each input is built so the
// call must read its first and its last byte, so an over-read either way
// faults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;

// AMR packet whose extra value is its last three bytes (the block runs on
// past the extension area into the payload, as far as the packet's end).
Bytes ExactAudioPacket() {
    // Sizes at 22..27, rate at 28..30, channels 31, extra 32..34.
    Bytes packet = PacketBuilder().Codec("SAMR").ExtensionWords(3).LengthWord(31).Build();
    const Bytes block{0x60, 3, 0, 11, 0, 22, 0, 33, 0x00, 0x3E, 0x80, 2, 0xAB, 0xCD, 0xEF};
    std::copy(block.begin(), block.end(), packet.begin() + 20);
    return packet;
}

Bytes Polygon(uint8_t id) {
    return TlvElementBytes(20, {1, id, 0x85, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0xFF, 0xFE});
}

// A video header (exactly headerLength bytes) whose first tag-20 element
// ends at its last byte.
Bytes HeaderEndingInPolygon() {
    // Motion byte, then 0xE1 and the 21-byte polygon element: 20 + 23 bytes
    // would not be whole words, so a tag-0 element of 2 bytes pads it to 24.
    const Bytes tlv = Concat({{0xD0, 0x01}, Polygon(7)});
    Bytes packet = PacketBuilder().Tlv(tlv).Build();
    packet.resize(size_t{20} + 4 * size_t{packet[19]});
    return packet;
}

// Video packet whose TLV area (ending at the header's end, no payload)
// carries every tag the extended parse decodes, tag 18 last.
Bytes VideoEndingInTlv() {
    const Bytes tlv = Concat({{0xE1}, TlvElementBytes(24, {0x80}), {0xE3},
                              TlvElementBytes(18, {0x00, 0x05, 0x00, 0x00, 0x80})});
    return PacketBuilder().Tlv(tlv).Byte11(0x15).Byte12(0x0C).Build();
}

struct Case {
    std::string name;
    std::function<void(Guard)> run;
};

int32_t CollectTags(void *tags, TlvElement *e) {
    static_cast<std::vector<uint32_t> *>(tags)->push_back(e->tag);
    return 0;
}

const Case kCases[] = {
    {"Parse", [](Guard g) {
         GuardedBuffer packet(ExactAudioPacket(), g);
         PacketInfo info{};
         info.data = packet.data();
         ASSERT_EQ(Zorvel_Parse(&info), ZORVEL_OK);
         EXPECT_EQ(info.sampleRate, 8000u);  // rewritten AMR rate
         EXPECT_EQ(ZorvelReadAudioExt(&info).audioExtValue, 0xABCDEFu);
     }},
    {"GetEveryAudioInfo", [](Guard g) {
         GuardedBuffer packet(PacketBuilder().Codec("G711").Frames({5, 6, 0x0708}).Build(), g);
         ASSERT_EQ(packet.size(), 28u);  // the last size is the last two bytes
         uint32_t sizes[3] = {};
         ASSERT_EQ(Zorvel_GetEveryAudioInfo(packet.data(), sizes), ZORVEL_OK);
         EXPECT_EQ(sizes[2], 0x0708u);
     }},
    {"ParseLoop", [](Guard g) {
         GuardedBuffer area(Concat({{0xE3}, TlvElementBytes(0x0102, {9, 9})}), g);
         std::vector<uint32_t> tags;
         ASSERT_EQ(Zorvel_ParseLoop(area.data(), area.size32(), CollectTags, &tags), ZORVEL_OK);
         EXPECT_EQ(tags, (std::vector<uint32_t>{1, 0x0102}));
     }},
    {"GetTLV_ExtLen", [](Guard g) {
         GuardedBuffer field(Bytes{0xE6, 0x00, 0x02, 0xAA, 0xBB}, g);
         TlvElement e{};
         e.totalSize = 1;
         ASSERT_EQ(Zorvel_GetTLV_ExtLen(field.data(), field.size32(), &e), ZORVEL_OK);
         EXPECT_EQ(e.length, 2u);
         EXPECT_EQ(e.value, field.data() + 3);
         EXPECT_EQ(e.totalSize, 6u);
     }},
    {"ParseVUExt", [](Guard g) {
         Bytes numbers;
         for (uint8_t i = 1; i <= 12; ++i) {
             numbers.push_back(i);
         }
         GuardedBuffer area(Concat({{0x00, 0xC9, 0x05}, TlvElementBytes(16, numbers)}), g);
         MotionWindowInfo windows{};
         VuExtInfo info{};
         info.motionWindows = &windows;
         ASSERT_EQ(Zorvel_ParseVUExt(area.data(), area.size32(), &info), ZORVEL_OK);
         EXPECT_EQ(info.tag0Value, 1u | ZORVEL_PRESENT_MARKER);
         EXPECT_EQ(info.tag16Values[5], 0x0B0Cu);
     }},
    {"ParseTemperatureAlert", [](Guard g) {
         GuardedBuffer area(Bytes{0xE2, 0x12, 0x01, 0x00, 0xE3}, g);
         uint32_t alert = 7;
         ASSERT_EQ(Zorvel_ParseTemperatureAlert(area.data(), area.size32(), &alert), ZORVEL_OK);
         EXPECT_EQ(alert, 1u);
     }},
    {"ParseDO", [](Guard g) {
         GuardedBuffer area(Concat({{0xE3}, TlvElementBytes(18, {0x00, 0x01, 0x02, 0x03, 0x84})}), g);
         uint32_t mask = 0;
         ASSERT_EQ(Zorvel_ParseDO(area.data(), area.size32(), &mask), ZORVEL_OK);
         EXPECT_EQ(mask, 0x84030201u);
     }},
    {"ParseUpdatePreroll", [](Guard g) {
         GuardedBuffer area(Concat({{0xE1}, TlvElementBytes(104, {0x00})}), g);
         ASSERT_EQ(Zorvel_ParseUpdatePreroll(area.data(), area.size32(), area.size32(), 1),
                   ZORVEL_OK);
         EXPECT_EQ(area[area.size() - 1], 0x01);
         // No tag-104 element: the element goes into the area's last bytes.
         GuardedBuffer none(Bytes{0xE1, 0x00, 0x00, 0x00}, g);
         ASSERT_EQ(Zorvel_ParseUpdatePreroll(none.data(), 1, none.size32(), 1),
                   ZORVEL_PREROLL_APPENDED);
         EXPECT_EQ(none.bytes(), (Bytes{0xE1, 0x68, 0x01, 0x01}));
     }},
    {"AllocatePolygonMotion", [](Guard g) {
         GuardedBuffer header(HeaderEndingInPolygon(), g);
         PolygonMotionEntry *entries = nullptr;
         uint32_t count = 0;
         ASSERT_EQ(Zorvel_AllocatePolygonMotion(header.data(), header.size32(), &entries, &count),
                   ZORVEL_OK);
         ASSERT_EQ(count, 1u);
         EXPECT_EQ(entries[0].polygonId, 7);
         EXPECT_EQ(entries[0].points[7], -2);
         EXPECT_EQ(Zorvel_Free(entries), ZORVEL_OK);
     }},
    {"Free", [](Guard g) {
         // Before: the 24 bytes ahead of the pointer are unreadable. After:
         // they are the buffer's last bytes, readable but without the magic.
         GuardedBuffer bytes(Bytes(sizeof(PolygonBlockHeader), 0x82), g);
         uint8_t *at = g == Guard::Before ? bytes.data() : bytes.data() + bytes.size();
         EXPECT_EQ(Zorvel_Free(reinterpret_cast<PolygonMotionEntry *>(at)), ZORVEL_ERROR);
     }},
    {"GetPolygonMotionNumber", [](Guard g) {
         GuardedBuffer header(HeaderEndingInPolygon(), g);
         uint32_t number = 0;
         ASSERT_EQ(Zorvel_GetPolygonMotionNumber(header.data(), header.size32(), &number),
                   ZORVEL_OK);
         EXPECT_EQ(number, 1u);
     }},
    {"ParsePolygonMotion", [](Guard g) {
         GuardedBuffer header(HeaderEndingInPolygon(), g);
         PacketInfoV3 record{};
         record.structSize = ZORVEL_PACKETINFOV3_SIZE;
         record.base.data = header.data();
         record.base.headerLength = header.size32();
         record.base.codecType = CodecH264;
         uint32_t needed = 0;
         ASSERT_EQ(Zorvel_ParsePolygonMotion(&record, 1, &needed), ZORVEL_OK);
         EXPECT_EQ(record.polygonCount, 1);
     }},
    {"ParsePolygonMotionEx", [](Guard g) {
         GuardedBuffer header(HeaderEndingInPolygon(), g);
         PacketInfoV3 record{};
         record.structSize = ZORVEL_PACKETINFOV3_SIZE;
         record.base.data = header.data();
         record.base.headerLength = header.size32();
         PolygonMotionEntry array[1] = {};
         ASSERT_EQ(Zorvel_ParsePolygonMotionEx(&record, array), ZORVEL_OK);
         EXPECT_EQ(record.polygonCount, 1);
         EXPECT_EQ(array[0].level, 5);
     }},
};

// The extended parse: the packet is guarded, and so is the record, which
// is exactly structSize bytes (the shortest and the full size).
void RunExtended(Guard g, int32_t (*parse)(PacketInfoV3 *)) {
    for (uint32_t structSize : {ZORVEL_PACKETINFOV3_EXTENDED_OFFSET, ZORVEL_PACKETINFOV3_SIZE}) {
        SCOPED_TRACE(structSize);
        GuardedBuffer packet(VideoEndingInTlv(), g);
        PacketInfoV3 prepared{};
        prepared.base.data = packet.data();
        prepared.structSize = structSize;
        GuardedBuffer recordBytes(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(&prepared), structSize), g);
        auto *record = reinterpret_cast<PacketInfoV3 *>(recordBytes.data());
        ASSERT_EQ(parse(record), ZORVEL_OK);
        EXPECT_EQ(record->base.ioStatus, 0x80000005u);  // from the last element
        if (structSize == ZORVEL_PACKETINFOV3_SIZE) {
            EXPECT_EQ(record->timeZoneFromPacket, 1u);
            EXPECT_EQ(record->utcOffset, 28800);
            EXPECT_EQ(record->temperatureAlert, 1u);
        }
    }
}

const Case kExtendedCases[] = {
    {"ParseV3", [](Guard g) { RunExtended(g, Zorvel_ParseV3); }},
    {"ParseV3_NoCheckTimeZoneCorrect",
     [](Guard g) { RunExtended(g, Zorvel_ParseV3_NoCheckTimeZoneCorrect); }},
    {"ParseV3_AtPacketDate", [](Guard g) { RunExtended(g, Zorvel_ParseV3_AtPacketDate); }},
};

class GuardPages : public testing::TestWithParam<std::tuple<const Case *, Guard>> {};

TEST_P(GuardPages, ReadsOnlyItsInput) {
    const auto &[which, guard] = GetParam();
    which->run(guard);
}

std::vector<const Case *> AllCases() {
    std::vector<const Case *> all;
    for (const Case &c : kCases) {
        all.push_back(&c);
    }
    for (const Case &c : kExtendedCases) {
        all.push_back(&c);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    EveryExport, GuardPages,
    testing::Combine(testing::ValuesIn(AllCases()), testing::Values(Guard::After, Guard::Before)),
    [](const testing::TestParamInfo<GuardPages::ParamType> &info) {
        return std::get<0>(info.param)->name +
               (std::get<1>(info.param) == Guard::After ? "_EndsAtPage" : "_StartsAfterPage");
    });

}  // namespace
}  // namespace zorvel::test
