// The packet writer's time stamping, read back by the extended parse: each
// form gives the UTC instant it was given, with the header bits it states.
#include <gtest/gtest.h>
#include <zorvel.h>

#include "packet_builder.h"
#include "time_zone_scope.h"

namespace {

using zorvel::writer::PacketWriter;
using zorvel::writer::TimeStamping;
using Form = TimeStamping::Form;

struct StampCase {
    const char *name;
    int64_t utcMilliseconds;
    TimeStamping stamping;
    uint8_t byte10, byte11, byte12;
    uint32_t timestamp;  // header bytes 13 to 16
    uint16_t milliseconds;
    int32_t utcOffset, dstBias;  // as the extended parse finds them on a UTC+8 host
    uint32_t timeZoneFromPacket;
};

class WriterStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(WriterStamp, ParsesBackToTheInstant) {
    const StampCase &c = GetParam();
    zorvel::test::TimeZoneScope host("CST-8");
    zorvel::test::Bytes packet = PacketWriter().Codec("h264").At(c.utcMilliseconds, c.stamping).Payload(8).Build();
    EXPECT_EQ(packet[10], c.byte10);
    EXPECT_EQ(packet[11], c.byte11);
    EXPECT_EQ(packet[12], c.byte12);
    EXPECT_EQ((uint32_t{packet[13]} << 24) | (uint32_t{packet[14]} << 16) | (uint32_t{packet[15]} << 8) | packet[16],
              c.timestamp);
    PacketInfoV3 record{};
    record.structSize = sizeof record;
    record.base.data = packet.data();
    ASSERT_EQ(Zorvel_ParseV3(&record), 0);
    EXPECT_EQ(record.base.milliseconds, c.milliseconds);
    EXPECT_EQ(record.utcOffset, c.utcOffset);
    EXPECT_EQ(record.dstBias, c.dstBias);
    EXPECT_EQ(record.timeZoneFromPacket, c.timeZoneFromPacket);
    const int64_t seconds = c.utcMilliseconds >= 0 ? c.utcMilliseconds / 1000 : -((-c.utcMilliseconds + 999) / 1000);
    EXPECT_EQ(record.utcTimestamp, static_cast<uint32_t>(seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WriterStamp,
    ::testing::Values(
        // UTC: byte 10 bit 5 clear; the host's zone is settled into bytes 11 and 12 by the parse.
        StampCase{"utc", 1700000000250, {}, 0x00, 0x00, 0x00, 1700000000, 250, 28800, 0, 0},
        // Local time the packet does not name: the reader's host zone applies.
        StampCase{"unnamed_local", 1700000000250, {Form::unnamedLocal, 28800, false}, 0x20, 0x00, 0x00, 1700028800,
                  250, 28800, 0, 0},
        // UTC-5 in summer: index 28, daylight saving, settled (0x19, 0xC4).
        StampCase{"named_summer", 1700000000999, {Form::namedZone, -18000, true}, 0x20, 0x19, 0xC4, 1699985600, 999,
                  -18000, -3600, 1},
        // UTC+5:30: index 70.
        StampCase{"named_half_hour", 1700000000000, {Form::namedZone, 19800, false}, 0x20, 0x14, 0x64, 1700019800, 0,
                  19800, 0, 1},
        // A millisecond before 1970: the second before, 999 ms.
        StampCase{"before_1970", -1, {}, 0x00, 0x00, 0x00, 0xFFFFFFFFu, 999, 28800, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
