// Which polygon calls touch the heap: only the entry block of
// Zorvel_AllocatePolygonMotion; the queries, and zorvel::polygons over them,
// decode without any allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "counting_allocator.h"
#include "guarded_buffer.h"
#include "polygon_packets.h"
#include "zorvel.hpp"

namespace zorvel::test {
namespace {

TEST(PolygonAllocation, OnlyTheEntryBlockIsAllocated) {
    for (unsigned n : {8u, 255u}) {
        SCOPED_TRACE(n);
        const GuardedBuffer packet(
            PacketBuilder().ExtensionWords(1).Tlv(PolygonElement(static_cast<uint8_t>(n))).Build());

        // The counter sees the library's calls: the block is one allocation.
        PolygonMotionEntry *block = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(AllocationsOf([&] {
                      Zorvel_AllocatePolygonMotion(packet.data(), packet.size32(), &block, &count);
                  }),
                  1u);
        ASSERT_EQ(count, n);

        PacketInfoV3 record{};
        record.base.data = packet.data();
        record.base.headerLength = packet.size32();
        record.base.codecType = CodecH264;
        record.structSize = ZORVEL_PACKETINFOV3_SIZE;
        std::vector<PolygonMotionEntry> array(n);
        int32_t status = -1;
        EXPECT_EQ(AllocationsOf([&] { status = Zorvel_ParsePolygonMotionEx(&record, array.data()); }), 0u);
        EXPECT_EQ(status, ZORVEL_OK);
        ASSERT_EQ(record.polygonCount, n);
        // Byte for byte what the block holds.
        EXPECT_EQ(std::memcmp(array.data(), block, n * sizeof(PolygonMotionEntry)), 0);

        uint32_t number = 0;
        uint32_t needed = 0;
        EXPECT_EQ(AllocationsOf([&] {
                      Zorvel_GetPolygonMotionNumber(packet.data(), packet.size32(), &number);
                      Zorvel_ParsePolygonMotion(&record, 255, &needed);
                  }),
                  0u);
        EXPECT_EQ(number, n);
        EXPECT_EQ(Zorvel_Free(block), ZORVEL_OK);
    }
}

TEST(PolygonAllocation, TheCppRangeAllocatesNothing) {
    // As many polygons as an extension area of 255 words holds.
    GuardedBuffer packet(PacketBuilder().Tlv(PolygonElement(56)).Build());
    const zorvel::PacketView view = *zorvel::PacketView::from(packet);
    const auto info = zorvel::parse_extended(view);
    ASSERT_TRUE(info);
    size_t fromPacket = 0;
    size_t fromRecord = 0;
    EXPECT_EQ(AllocationsOf([&] {
                  fromPacket = zorvel::polygons(view)->size();
                  fromRecord = zorvel::polygons(*info)->size();
              }),
              0u);
    EXPECT_EQ(fromPacket, 56u);
    EXPECT_EQ(fromRecord, 56u);
}

}  // namespace
}  // namespace zorvel::test
