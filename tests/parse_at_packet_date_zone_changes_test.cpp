// Zorvel_ParseV3_AtPacketDate in zones whose standard offset changes as a
// summer-time period ends (Istanbul 2016, Whitehorse 2020, Damascus 2022:
// clocks stay where summer time put them, which becomes standard time), or
// as one begins.
// Summer time there is still summer time: the standard offset is the one it
// was counted from. And the answer is the same whatever the thread asked
// before: a fresh thread, a thread going forwards or backwards through the
// year, or one that asked other zones and dates in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "packet_builder.h"
#include "time_zone_scope.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

// What one packet read as.
struct Reading {
    int32_t status;
    uint32_t fromPacket;
    int32_t utcOffset, dstBias;
    uint32_t timestamp, utcTimestamp;
    bool unchanged;  // the packet's bytes are as they came
    bool operator==(const Reading &) const = default;
};

std::string Show(const Reading &r) {
    return "status " + std::to_string(r.status) + " fromPacket " + std::to_string(r.fromPacket) + " utcOffset " +
           std::to_string(r.utcOffset) + " dstBias " + std::to_string(r.dstBias) + " timestamp " +
           std::to_string(r.timestamp) + " utcTimestamp " + std::to_string(r.utcTimestamp) +
           (r.unchanged ? "" : " (packet written)");
}
void PrintTo(const Reading &r, std::ostream *out) { *out << Show(r); }

Reading Read(uint32_t stamp, bool utc) {
    const Bytes bytes = PacketBuilder().UtcTimestamp(utc).Timestamp(stamp).Build();
    Bytes packet = bytes;
    PacketInfoV3 record{};
    record.base.data = packet.data();
    record.structSize = sizeof record;
    const int32_t status = Zorvel_ParseV3_AtPacketDate(&record);
    return Reading{status,        record.timeZoneFromPacket, record.utcOffset,  record.dstBias,
                   record.base.timestamp, record.utcTimestamp, packet == bytes};
}

// Runs `work` on a thread of its own: a thread whose caches are empty.
void OnFreshThread(const std::function<void()> &work) { std::thread(work).join(); }

struct Row {
    const char *zone;
    const char *what;
    uint32_t utc;
    int32_t utcOffset;  // standard, seconds east
    int32_t dstBias;
    uint32_t Wall() const { return utc + static_cast<uint32_t>(utcOffset - dstBias); }
};

constexpr uint32_t kIstanbulSpring = 1459040400;   // 2016-03-27 01:00:00Z, to EEST (+3, summer time)
constexpr uint32_t kIstanbulEnd = 1473195600;      // 2016-09-06 21:00:00Z, to +03 standard time
constexpr uint32_t kWhitehorseSpring = 1583661600; // 2020-03-08 10:00:00Z, to PDT (-7, summer time)
constexpr uint32_t kWhitehorseEnd = 1604214000;    // 2020-11-01 07:00:00Z, to MST (-7 standard time)
constexpr uint32_t kDamascusSpring = 1648159200;   // 2022-03-24 22:00:00Z, to EEST (+3, summer time)
constexpr uint32_t kDamascusEnd = 1666904400;      // 2022-10-27 21:00:00Z, to +03 standard time

constexpr Row kRows[] = {
    {"Europe/Istanbul", "an hour before summer time", kIstanbulSpring - 3600, 7200, 0},
    {"Europe/Istanbul", "last second of winter", kIstanbulSpring - 1, 7200, 0},
    {"Europe/Istanbul", "first second of summer time", kIstanbulSpring, 7200, -3600},
    {"Europe/Istanbul", "second second of summer time", kIstanbulSpring + 1, 7200, -3600},
    {"Europe/Istanbul", "2016-08-20 12:00Z, late summer", 1471694400, 7200, -3600},
    {"Europe/Istanbul", "last second of summer time", kIstanbulEnd - 1, 7200, -3600},
    {"Europe/Istanbul", "first second of +03 standard", kIstanbulEnd, 10800, 0},
    {"Europe/Istanbul", "second second of +03 standard", kIstanbulEnd + 1, 10800, 0},
    {"Europe/Istanbul", "2016-12-01 12:00Z", 1480593600, 10800, 0},

    {"America/Whitehorse", "an hour before summer time", kWhitehorseSpring - 3600, -28800, 0},
    {"America/Whitehorse", "last second of PST", kWhitehorseSpring - 1, -28800, 0},
    {"America/Whitehorse", "first second of PDT", kWhitehorseSpring, -28800, -3600},
    {"America/Whitehorse", "2020-10-15 12:00Z, late summer", 1602763200, -28800, -3600},
    {"America/Whitehorse", "last second of PDT", kWhitehorseEnd - 1, -28800, -3600},
    {"America/Whitehorse", "first second of MST", kWhitehorseEnd, -25200, 0},
    {"America/Whitehorse", "second second of MST", kWhitehorseEnd + 1, -25200, 0},
    {"America/Whitehorse", "2020-12-01 12:00Z", 1606824000, -25200, 0},

    {"Asia/Damascus", "an hour before summer time", kDamascusSpring - 3600, 7200, 0},
    {"Asia/Damascus", "last second of EET", kDamascusSpring - 1, 7200, 0},
    {"Asia/Damascus", "first second of EEST", kDamascusSpring, 7200, -3600},
    {"Asia/Damascus", "2022-10-01 12:00Z, late summer", 1664625600, 7200, -3600},
    {"Asia/Damascus", "last second of EEST", kDamascusEnd - 1, 7200, -3600},
    {"Asia/Damascus", "first second of +03 standard", kDamascusEnd, 10800, 0},
    {"Asia/Damascus", "second second of +03 standard", kDamascusEnd + 1, 10800, 0},
    {"Asia/Damascus", "2022-12-01 12:00Z", 1669896000, 10800, 0},

    // The other way round: the standard offset changes as summer time
    // begins, so the local offset does not move. Summer time is counted
    // from the standard offset after it (Knox went from EST to CDT), or,
    // where that too is the same (Buenos Aires, -03 throughout), from an
    // hour behind: never a summer time of no shift.
    {"America/Indiana/Knox", "last second of EST", 1143961200 - 1, -18000, 0},
    {"America/Indiana/Knox", "first second of CDT", 1143961200, -21600, -3600},
    {"America/Indiana/Knox", "2006-07-01 12:00Z", 1151755200, -21600, -3600},
    {"America/Indiana/Knox", "an hour into CST", 1162108801, -21600, 0},
    {"America/Argentina/Buenos_Aires", "last second of -03 standard", 938919600 - 1, -10800, 0},
    {"America/Argentina/Buenos_Aires", "first second of -03 summer time", 938919600, -14400, -3600},
    {"America/Argentina/Buenos_Aires", "1999-12-01 12:00Z", 944049600, -14400, -3600},
    {"America/Argentina/Buenos_Aires", "last second of -03 summer time", 952052400 - 1, -14400, -3600},
    {"America/Argentina/Buenos_Aires", "first second of -03 standard", 952052400, -10800, 0},
};

void ExpectRow(const Row &row, const Reading &fromUtc, const Reading &fromLocal) {
    const Reading utcExpected{ZORVEL_OK, 0, row.utcOffset, row.dstBias, row.Wall(), row.utc, true};
    EXPECT_EQ(fromUtc, utcExpected) << "UTC timestamp";
    // No row's wall-clock time is repeated or skipped: it reads back to its instant.
    EXPECT_EQ(fromLocal, utcExpected) << "local timestamp";
}

// Each row on its own fresh thread, and all rows in order on one thread
// that has asked the rows before.
TEST(ParseAtPacketDateZoneChanges, TransitionsWhereTheStandardOffsetChanges) {
    TimeZoneScope scope("UTC");
    for (const Row &row : kRows) {
        REQUIRE_ZONE(row.zone);
    }
    for (const bool fresh : {true, false}) {
        for (const Row &row : kRows) {
            SCOPED_TRACE(std::string(row.zone) + ", " + row.what + (fresh ? ", fresh thread" : ", in order"));
            scope.Set(row.zone);
            Reading fromUtc{}, fromLocal{};
            if (fresh) {
                OnFreshThread([&] { fromUtc = Read(row.utc, true); });
                OnFreshThread([&] { fromLocal = Read(row.Wall(), false); });
            } else {
                fromUtc = Read(row.utc, true);
                fromLocal = Read(row.Wall(), false);
            }
            ExpectRow(row, fromUtc, fromLocal);
        }
    }
}

// The standard offset of each zone through its year of change.
struct ZoneYear {
    const char *zone;
    uint32_t yearStart;
    uint32_t change;  // first second of the new standard offset
    int32_t standardBefore, standardAfter;
};

constexpr ZoneYear kYears[] = {
    {"Europe/Istanbul", 1451606400, kIstanbulEnd, 7200, 10800},        // 2016
    {"America/Whitehorse", 1577836800, kWhitehorseEnd, -28800, -25200}, // 2020
    {"Asia/Damascus", 1640995200, kDamascusEnd, 7200, 10800},          // 2022
};

constexpr uint32_t kStep = 3 * 3600 + 7 * 60 + 11;  // every time of day over the year
constexpr uint32_t kSteps = 366 * 86400 / kStep;

// The UTC times asked about in a year, in the order given.
enum class Order { Forwards, Backwards, Shuffled };

std::vector<uint32_t> Instants(const ZoneYear &year, Order order) {
    std::vector<uint32_t> instants;
    for (uint32_t k = 0; k < kSteps; ++k) {
        instants.push_back(year.yearStart + k * kStep);
    }
    if (order == Order::Backwards) {
        std::reverse(instants.begin(), instants.end());
    } else if (order == Order::Shuffled) {
        std::shuffle(instants.begin(), instants.end(), std::mt19937(20161));
    }
    return instants;
}

// The readings of every instant of the year (UTC and local packets), in
// the order given, indexed by step.
struct YearReadings {
    std::vector<Reading> fromUtc, fromLocal;
};

YearReadings ReadYear(const ZoneYear &year, Order order) {
    YearReadings readings{std::vector<Reading>(kSteps), std::vector<Reading>(kSteps)};
    for (const uint32_t utc : Instants(year, order)) {
        const size_t k = (utc - year.yearStart) / kStep;
        const time_t when = utc;
        struct tm broken;
        localtime_r(&when, &broken);
        readings.fromUtc[k] = Read(utc, true);
        readings.fromLocal[k] = Read(utc + static_cast<uint32_t>(broken.tm_gmtoff), false);
    }
    return readings;
}

// Every instant against localtime_r: the local offset is tm_gmtoff, summer
// time is tm_isdst, and the standard offset is the zone's at that date.
void ExpectAgreesWithTheRuntime(const ZoneYear &year, const YearReadings &readings) {
    for (uint32_t k = 0; k < kSteps; ++k) {
        const uint32_t utc = year.yearStart + k * kStep;
        const time_t when = utc;
        struct tm broken;
        ASSERT_NE(localtime_r(&when, &broken), nullptr);
        const Reading &r = readings.fromUtc[k];
        SCOPED_TRACE(std::to_string(utc) + ": " + Show(r));
        ASSERT_EQ(r.status, ZORVEL_OK);
        ASSERT_EQ(r.utcOffset - r.dstBias, broken.tm_gmtoff);
        ASSERT_EQ(r.dstBias != 0, broken.tm_isdst > 0);
        ASSERT_EQ(r.utcOffset, utc < year.change ? year.standardBefore : year.standardAfter);
        ASSERT_EQ(r.utcTimestamp, utc);
        // No wall-clock time of these years is repeated: each reads back.
        const Reading &local = readings.fromLocal[k];
        ASSERT_EQ(local.utcTimestamp, utc) << Show(local);
        ASSERT_EQ(local.utcOffset, r.utcOffset) << Show(local);
        ASSERT_EQ(local.dstBias, r.dstBias) << Show(local);
    }
}

TEST(ParseAtPacketDateZoneChanges, AYearInAnyOrderAgreesWithTheRuntime) {
    TimeZoneScope scope("UTC");
    for (const ZoneYear &year : kYears) {
        SCOPED_TRACE(year.zone);
        REQUIRE_ZONE(year.zone);
        REQUIRE_ZONE("America/New_York");
        REQUIRE_ZONE("Australia/Lord_Howe");
        scope.Set(year.zone);
        tzset();

        YearReadings forwards, backwards, shuffled, afterOthers;
        OnFreshThread([&] { forwards = ReadYear(year, Order::Forwards); });
        OnFreshThread([&] { backwards = ReadYear(year, Order::Backwards); });
        OnFreshThread([&] { shuffled = ReadYear(year, Order::Shuffled); });
        // A thread that asked other zones, and this zone at other dates, first.
        OnFreshThread([&] {
            for (const char *other : {"America/New_York", "Australia/Lord_Howe"}) {
                setenv("TZ", other, 1);
                for (uint32_t k = 0; k < 40; ++k) {
                    Read(year.yearStart + k * 9 * 86400, true);
                }
            }
            setenv("TZ", year.zone, 1);
            for (uint32_t k = 0; k < 40; ++k) {
                Read(year.yearStart - 400 * 86400 + k * 20 * 86400 + 4321, k % 2 == 0);
            }
            afterOthers = ReadYear(year, Order::Shuffled);
        });
        {
            SCOPED_TRACE("forwards");
            ExpectAgreesWithTheRuntime(year, forwards);
        }
        {
            SCOPED_TRACE("backwards");
            ExpectAgreesWithTheRuntime(year, backwards);
        }
        {
            SCOPED_TRACE("shuffled");
            ExpectAgreesWithTheRuntime(year, shuffled);
        }
        {
            SCOPED_TRACE("after other zones and dates");
            ExpectAgreesWithTheRuntime(year, afterOthers);
        }
        EXPECT_TRUE(backwards.fromUtc == forwards.fromUtc && backwards.fromLocal == forwards.fromLocal);
        EXPECT_TRUE(shuffled.fromUtc == forwards.fromUtc && shuffled.fromLocal == forwards.fromLocal);
        EXPECT_TRUE(afterOthers.fromUtc == forwards.fromUtc && afterOthers.fromLocal == forwards.fromLocal);

        // Every 25th instant as the very first question of a thread.
        for (uint32_t k = 0; k < kSteps; k += 25) {
            Reading fromUtc{}, fromLocal{};
            OnFreshThread([&] { fromUtc = Read(year.yearStart + k * kStep, true); });
            OnFreshThread([&] { fromLocal = Read(forwards.fromLocal[k].timestamp, false); });
            ASSERT_EQ(fromUtc, forwards.fromUtc[k]) << "fresh thread at step " << k;
            ASSERT_EQ(fromLocal, forwards.fromLocal[k]) << "fresh thread at step " << k;
        }
    }
}

}  // namespace
}  // namespace zorvel::test
