// Zorvel_ParseV3_AtPacketDate: the host zone's rules at each packet's own
// time, exact UTC times, and packets that are never written to. The zones
// are the system's zone files; the expected offsets and transition instants
// are those of the published rules for 2024.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "time_zone_scope.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

struct Parsed {
    int32_t status;
    PacketInfoV3 record;
};

// Parses with the packet-date rule and checks that the packet's bytes are
// exactly as they were.
Parsed AtPacketDate(const Bytes &bytes) {
    GuardedBuffer packet(bytes);
    Parsed parsed{};
    parsed.record.base.data = packet.data();
    parsed.record.structSize = sizeof parsed.record;
    parsed.status = Zorvel_ParseV3_AtPacketDate(&parsed.record);
    EXPECT_EQ(packet.bytes(), bytes) << "the packet was written to";
    return parsed;
}

Bytes LocalPacket(uint32_t wallClock) { return PacketBuilder().Timestamp(wallClock).Build(); }
Bytes UtcPacket(uint32_t utc) { return PacketBuilder().UtcTimestamp().Timestamp(utc).Build(); }

// What a packet of the host zone must read as at one instant.
struct ZoneCase {
    const char *zone;
    uint32_t utc;
    int32_t utcOffset;  // standard, seconds east
    int32_t dstBias;
    uint32_t Wall() const { return utc + static_cast<uint32_t>(utcOffset - dstBias); }
};

void ExpectReadsAs(const ZoneCase &c, const Bytes &bytes) {
    const Parsed parsed = AtPacketDate(bytes);
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.record.timeZoneFromPacket, 0u);
    EXPECT_EQ(parsed.record.utcOffset, c.utcOffset);
    EXPECT_EQ(parsed.record.dstBias, c.dstBias);
    EXPECT_EQ(parsed.record.utcTimestamp, c.utc);
    EXPECT_EQ(parsed.record.base.timestamp, c.Wall());
}

constexpr uint32_t kJan15 = 1705320000;  // 2024-01-15 12:00:00Z
constexpr uint32_t kJul15 = 1721044800;  // 2024-07-15 12:00:00Z

constexpr ZoneCase kZoneCases[] = {
    {"America/New_York", kJan15, -18000, 0},
    {"America/New_York", kJul15, -18000, -3600},
    {"Europe/London", kJan15, 0, 0},
    {"Europe/London", kJul15, 0, -3600},
    {"Australia/Sydney", kJan15, 36000, -3600},  // southern summer
    {"Australia/Sydney", kJul15, 36000, 0},
    {"Australia/Lord_Howe", kJan15, 37800, -1800},  // a half-hour shift
    {"Australia/Lord_Howe", kJul15, 37800, 0},
    {"Asia/Kolkata", kJan15, 19800, 0},
    {"Asia/Kolkata", kJul15, 19800, 0},
    {"UTC", kJan15, 0, 0},
    {"UTC", kJul15, 0, 0},
};

TEST(ParseAtPacketDate, JudgesTheHostZoneAtThePacketsOwnTime) {
    TimeZoneScope scope("UTC");
    for (const ZoneCase &c : kZoneCases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.utc));
        REQUIRE_ZONE(c.zone);
        scope.Set(c.zone);
        {
            SCOPED_TRACE("UTC timestamp");
            ExpectReadsAs(c, UtcPacket(c.utc));
        }
        {
            SCOPED_TRACE("local timestamp");
            ExpectReadsAs(c, LocalPacket(c.Wall()));
        }
    }
}

// UTC seconds on both sides of each 2024 transition; the local times of
// those seconds read back to them.
TEST(ParseAtPacketDate, SecondsAroundBothTransitions) {
    struct Change {
        const char *zone;
        uint32_t at;  // the first second of the new offset
        int32_t utcOffset, biasBefore, biasAfter;
    };
    const Change changes[] = {
        {"America/New_York", 1710054000, -18000, 0, -3600},   // 2024-03-10 07:00Z
        {"America/New_York", 1730613600, -18000, -3600, 0},   // 2024-11-03 06:00Z
        {"Europe/London", 1711846800, 0, 0, -3600},           // 2024-03-31 01:00Z
        {"Europe/London", 1729990800, 0, -3600, 0},           // 2024-10-27 01:00Z
        {"Australia/Sydney", 1712419200, 36000, -3600, 0},    // 2024-04-06 16:00Z
        {"Australia/Sydney", 1728144000, 36000, 0, -3600},    // 2024-10-05 16:00Z
        {"Australia/Lord_Howe", 1712415600, 37800, -1800, 0}, // 2024-04-06 15:00Z
        {"Australia/Lord_Howe", 1728142200, 37800, 0, -1800}, // 2024-10-05 15:30Z
    };
    TimeZoneScope scope("UTC");
    for (const Change &change : changes) {
        SCOPED_TRACE(std::string(change.zone) + " at " + std::to_string(change.at));
        REQUIRE_ZONE(change.zone);
        scope.Set(change.zone);
        for (const uint32_t utc : {change.at - 3600, change.at - 1, change.at, change.at + 1}) {
            const ZoneCase c{change.zone, utc, change.utcOffset,
                             utc < change.at ? change.biasBefore : change.biasAfter};
            SCOPED_TRACE(utc);
            ExpectReadsAs(c, UtcPacket(utc));
            // The wall-clock time of the second after a change that turns
            // clocks back was also shown in the first pass: that one is read.
            if (!(utc >= change.at && change.biasAfter > change.biasBefore &&
                  utc < change.at + static_cast<uint32_t>(change.biasAfter - change.biasBefore))) {
                ExpectReadsAs(c, LocalPacket(c.Wall()));
            }
        }
    }
}

// The hours a transition repeats or skips, in New York's local time.
TEST(ParseAtPacketDate, RepeatedHourIsItsFirstPassSkippedHourIsStandardTime) {
    REQUIRE_ZONE("America/New_York");
    TimeZoneScope scope("America/New_York");
    constexpr uint32_t kMarch10 = 1710028800;    // 2024-03-10 00:00 as wall-clock seconds
    constexpr uint32_t kNovember3 = 1730592000;  // 2024-11-03 00:00
    constexpr uint32_t kHour = 3600;
    struct Row {
        const char *what;
        uint32_t wall;
        uint32_t utc;
        int32_t dstBias;
    };
    const Row rows[] = {
        {"01:59:59 before the spring change", kMarch10 + 2 * kHour - 1, 1710053999, 0},
        {"02:00:00, skipped: standard time", kMarch10 + 2 * kHour, 1710054000, 0},
        {"02:30:00, skipped: standard time", kMarch10 + 2 * kHour + 1800, 1710055800, 0},
        {"03:00:00 after the spring change", kMarch10 + 3 * kHour, 1710054000, -3600},
        {"00:59:59 before the repeated hour", kNovember3 + kHour - 1, 1730609999, -3600},
        {"01:00:00 repeated: first pass", kNovember3 + kHour, 1730610000, -3600},
        {"01:59:59 repeated: first pass", kNovember3 + 2 * kHour - 1, 1730613599, -3600},
        {"02:00:00 after the repeated hour", kNovember3 + 2 * kHour, 1730617200, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const Parsed parsed = AtPacketDate(LocalPacket(row.wall));
        ASSERT_EQ(parsed.status, ZORVEL_OK);
        EXPECT_EQ(parsed.record.utcTimestamp, row.utc);
        EXPECT_EQ(parsed.record.dstBias, row.dstBias);
        EXPECT_EQ(parsed.record.utcOffset, -18000);
        EXPECT_EQ(parsed.record.base.timestamp, row.wall);
    }
}

// One packet in its guarded buffer, parsed again and again with another
// timestamp in bytes 13 to 16.
class RestampedPacket {
public:
    explicit RestampedPacket(const Bytes &bytes) : packet_(bytes), original_(bytes) {}
    const PacketInfoV3 &Parse(uint32_t timestamp) {
        for (int k = 0; k < 4; ++k) {
            original_[13 + k] = packet_[13 + k] = static_cast<uint8_t>(timestamp >> (24 - 8 * k));
        }
        record_ = PacketInfoV3{};
        record_.base.data = packet_.data();
        record_.structSize = sizeof record_;
        EXPECT_EQ(Zorvel_ParseV3_AtPacketDate(&record_), ZORVEL_OK);
        EXPECT_EQ(std::memcmp(packet_.data(), original_.data(), original_.size()), 0);
        return record_;
    }

private:
    GuardedBuffer packet_;
    Bytes original_;
    PacketInfoV3 record_{};
};

// Every half hour of 2024 against the runtime's own localtime_r, in packet
// order and backwards (the cached intervals are met from both ends). A
// local time reads back to its instant, or to an earlier one that showed
// the same wall-clock time (the first pass of a repeated hour). Dublin and
// Casablanca have daylight saving time behind standard time in the
// runtime's data (Irish winter, Ramadan), a shift of the other sign.
TEST(ParseAtPacketDate, AgreesWithTheRuntimeThroughAYear) {
    constexpr uint32_t kStart = 1704067200;  // 2024-01-01 00:00:00Z
    constexpr uint32_t kSteps = 366 * 48;
    TimeZoneScope scope("UTC");
    RestampedPacket utcPacket(UtcPacket(0)), localPacket(LocalPacket(0));
    for (const char *zone : {"America/New_York", "Australia/Lord_Howe", "Europe/London", "Asia/Kolkata",
                             "Europe/Dublin", "Africa/Casablanca"}) {
        SCOPED_TRACE(zone);
        REQUIRE_ZONE(zone);
        scope.Set(zone);
        tzset();
        for (const bool backwards : {false, true}) {
            for (uint32_t step = 0; step < kSteps; ++step) {
                const uint32_t utc = kStart + 1800 * (backwards ? kSteps - 1 - step : step);
                const time_t when = utc;
                struct tm broken;
                ASSERT_NE(localtime_r(&when, &broken), nullptr);
                const auto local = static_cast<int32_t>(broken.tm_gmtoff);

                const PacketInfoV3 &fromUtc = utcPacket.Parse(utc);
                ASSERT_EQ(fromUtc.utcOffset - fromUtc.dstBias, local) << utc;
                ASSERT_EQ(fromUtc.dstBias != 0, broken.tm_isdst > 0) << utc;
                ASSERT_EQ(fromUtc.utcTimestamp, utc);

                const uint32_t wall = utc + static_cast<uint32_t>(local);
                const uint32_t read = localPacket.Parse(wall).utcTimestamp;
                if (read != utc) {
                    const time_t earlier = read;
                    struct tm first;
                    ASSERT_LT(read, utc) << wall;
                    ASSERT_NE(localtime_r(&earlier, &first), nullptr);
                    ASSERT_EQ(read + static_cast<uint32_t>(first.tm_gmtoff), wall) << wall;
                }
            }
        }
    }
}

TEST(ParseAtPacketDate, ChangeOfTzBetweenTwoCallsIsSeen) {
    REQUIRE_ZONE("America/New_York");
    REQUIRE_ZONE("Asia/Kolkata");
    TimeZoneScope scope("America/New_York");
    const ZoneCase newYork{"America/New_York", kJul15, -18000, -3600};
    const ZoneCase kolkata{"Asia/Kolkata", kJul15, 19800, 0};
    ExpectReadsAs(newYork, UtcPacket(kJul15));
    setenv("TZ", "Asia/Kolkata", 1);  // no tzset(): the library notices the value
    ExpectReadsAs(kolkata, UtcPacket(kJul15));
    ExpectReadsAs(kolkata, LocalPacket(kolkata.Wall()));
    setenv("TZ", "America/New_York", 1);
    ExpectReadsAs(newYork, LocalPacket(newYork.Wall()));
    // A POSIX rule is a zone like any other.
    setenv("TZ", "UTC-8", 1);
    ExpectReadsAs(ZoneCase{"UTC-8", kJul15, 28800, 0}, UtcPacket(kJul15));
    // A value longer than any cache keeps, and one that differs from it
    // only at its end, are each read as what they name.
    std::string longPath = ":/usr/share/zoneinfo/";
    for (int i = 0; i < 150; ++i) longPath += "./";
    setenv("TZ", (longPath + "Asia/Kolkata").c_str(), 1);
    ExpectReadsAs(kolkata, UtcPacket(kJul15));
    setenv("TZ", (longPath + "America/New_York").c_str(), 1);
    ExpectReadsAs(newYork, UtcPacket(kJul15));
    ExpectReadsAs(newYork, LocalPacket(newYork.Wall()));
}

// A zone the packet carries and has settled is read as Zorvel_ParseV3 reads
// it; one it carries unsettled is not trusted, as there.
TEST(ParseAtPacketDate, SettledZoneOfThePacketIsTakenAsTheCallTimeParseTakesIt) {
    REQUIRE_ZONE("America/New_York");
    TimeZoneScope scope("America/New_York");
    struct Row {
        const char *what;
        uint8_t byte11, byte12;
        bool utc;
        uint32_t fromPacket;
        int32_t utcOffset, dstBias;
        uint32_t timestamp, utcTimestamp;  // local, and in UTC
    };
    // The packets stamp 2024-07-15 12:00Z as UTC, or 20:00 on the wall clock.
    const Row rows[] = {
        {"settled UTC+8", 0x15, 0x04, false, 1, 28800, 0, 1721073600, 1721044800},               // 12:00Z
        {"settled UTC+8, daylight flag", 0x1D, 0x04, false, 1, 28800, -3600, 1721073600, 1721041200},  // 11:00Z
        {"settled UTC+8, UTC timestamp", 0x15, 0x04, true, 1, 28800, 0, 1721073600, 1721044800},  // 20:00 local
        {"unsettled UTC+8: the host's zone in July", 0x15, 0x00, false, 0, -18000, -3600, 1721073600,
         1721088000},  // 20:00 EDT is 00:00Z on the 16th
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes bytes = PacketBuilder()
                                .Byte11(row.byte11)
                                .Byte12(row.byte12)
                                .UtcTimestamp(row.utc)
                                .Timestamp(row.utc ? kJul15 : 1721073600)  // or 20:00 wall clock
                                .Build();
        const Parsed parsed = AtPacketDate(bytes);
        ASSERT_EQ(parsed.status, ZORVEL_OK);
        EXPECT_EQ(parsed.record.timeZoneFromPacket, row.fromPacket);
        EXPECT_EQ(parsed.record.utcOffset, row.utcOffset);
        EXPECT_EQ(parsed.record.dstBias, row.dstBias);
        EXPECT_EQ(parsed.record.utcTimestamp, row.utcTimestamp);
        EXPECT_EQ(parsed.record.base.timestamp, row.timestamp);
        if (row.fromPacket) {
            GuardedBuffer copy(bytes);
            PacketInfoV3 callTime{};
            callTime.base.data = copy.data();
            callTime.structSize = sizeof callTime;
            ASSERT_EQ(Zorvel_ParseV3(&callTime), ZORVEL_OK);
            EXPECT_EQ(parsed.record.utcOffset, callTime.utcOffset);
            EXPECT_EQ(parsed.record.dstBias, callTime.dstBias);
            if (!row.utc) {
                EXPECT_EQ(parsed.record.utcTimestamp, callTime.utcTimestamp);
            }
        }
    }
}

// In UTC the two rules agree on every field, so the records of the two
// calls must match byte for byte, for every declared size and outcome:
// only the packet's bytes 11 and 12 tell them apart.
TEST(ParseAtPacketDate, SameRecordAndFailuresAsTheCallTimeParse) {
    TimeZoneScope scope("UTC0");
    const Bytes packets[] = {
        PacketBuilder()
            .Window(1, Window{true, 9, {1, 2, 3, 4}})
            .Tlv(Concat({{0xE3}, {0x18, 0x01, 0x80}, {0x12, 0x02, 0x00, 0x05}}))
            .Build(),                                                  // video with elements
        PacketBuilder().UtcTimestamp().Build(),                        // UTC timestamp
        PacketBuilder().Codec("SAMR").Frames({32, 32}).RateBlock(16000, 1).Build(),  // AMR rewrite
        PacketBuilder().Tlv({}).Build(),                               // empty TLV area: -1
        PacketBuilder().Codec("xxxx").Build(),                         // unknown codec: -1
    };
    constexpr uint8_t kSentinel = 0x5A;
    for (const Bytes &bytes : packets) {
        for (const uint32_t size : {176u, 200u, 248u, 264u, 300u}) {
            SCOPED_TRACE("structSize " + std::to_string(size));
            Bytes results[2];
            Bytes packetsAfter[2];
            int32_t statuses[2];
            for (int call = 0; call < 2; ++call) {
                GuardedBuffer packet(bytes);
                alignas(PacketInfoV3) uint8_t buffer[304];
                std::memset(buffer, kSentinel, sizeof buffer);
                auto *record = reinterpret_cast<PacketInfoV3 *>(buffer);
                record->base.data = packet.data();
                record->structSize = size;
                statuses[call] = call == 0 ? Zorvel_ParseV3(record) : Zorvel_ParseV3_AtPacketDate(record);
                results[call].assign(buffer, buffer + sizeof buffer);
                packetsAfter[call] = packet.bytes();
            }
            EXPECT_EQ(statuses[1], statuses[0]);
            EXPECT_EQ(results[1], results[0]);
            // Bytes 11 and 12 as they came; all else as Zorvel_ParseV3 left it.
            Bytes expected = packetsAfter[0];
            expected[11] = bytes[11];
            expected[12] = bytes[12];
            EXPECT_EQ(packetsAfter[1], expected);
        }
    }
    PacketInfoV3 shortRecord{};
    shortRecord.structSize = 100;
    EXPECT_EQ(Zorvel_ParseV3_AtPacketDate(&shortRecord), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ParseV3_AtPacketDate(nullptr), ZORVEL_E_ARGUMENT);
}

}  // namespace
}  // namespace zorvel::test
