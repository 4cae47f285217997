// The inspector's packet-date rule in zones whose standard offset changes
// as a summer-time period ends (Istanbul 2016, Whitehorse 2020, Damascus
// 2022): --jobs N prints what --jobs 1 prints, byte for byte, although each
// thread meets the year first somewhere else; and summer time shows as
// summer time.
#include "time_zone_scope.h"
#include "inspect_fixture.h"

namespace {

using namespace inspect_test;

struct ZoneYear {
    const char *zone;
    uint32_t yearStart;  // 00:00Z on 1 January
    uint32_t lateSummer; // an instant more than 128 days into summer time
    int32_t summerStandard;
};

constexpr ZoneYear kYears[] = {
    {"Europe/Istanbul", 1451606400, 1471694400, 7200},       // 2016-08-20 12:00Z, EEST
    {"America/Whitehorse", 1577836800, 1602763200, -28800},  // 2020-10-15 12:00Z, PDT
    {"Asia/Damascus", 1640995200, 1664625600, 7200},         // 2022-10-01 12:00Z, EEST
};

// A year of packets every 2 h 13 min 7 s, UTC and local timestamps in turn
// (a local one stamped with the wall-clock time of its instant), with the
// late-summer instant among them; payloads make the file long enough for
// eight threads to get pieces of their own.
Bytes YearRecording(const ZoneYear &year) {
    constexpr uint32_t kStep = 2 * 3600 + 13 * 60 + 7;
    Bytes recording;
    auto add = [&](uint32_t utc, bool utcStamp) {
        const time_t when = utc;
        struct tm broken;
        localtime_r(&when, &broken);
        const uint32_t stamp = utcStamp ? utc : utc + static_cast<uint32_t>(broken.tm_gmtoff);
        const Bytes packet = PacketBuilder().UtcTimestamp(utcStamp).Timestamp(stamp).Payload(320).Build();
        recording.insert(recording.end(), packet.begin(), packet.end());
    };
    uint32_t k = 0;
    for (uint32_t utc = year.yearStart; utc < year.yearStart + 366 * 86400; utc += kStep, ++k) {
        add(utc, k % 2 == 0);
    }
    add(year.lateSummer, true);
    return recording;
}

TEST_F(InspectTest, PacketDateZoneChangesJobsPrintWhatOneJobPrints) {
    zorvel::test::TimeZoneScope scope("UTC");
    for (const ZoneYear &year : kYears) {
        SCOPED_TRACE(year.zone);
        if (!fs::exists(fs::path("/usr/share/zoneinfo") / year.zone)) {
            GTEST_SKIP() << "zone file " << year.zone << " missing: install the system's tzdata";
        }
        scope.Set(year.zone);  // the inspector takes it from its environment
        tzset();
        const fs::path path = Write(std::string("year-") + std::to_string(year.yearStart) + ".zpk", YearRecording(year));

        const InspectRun one = Inspect({path.string()});
        ASSERT_EQ(one.status, 0) << one.err;
        const std::vector<json> lines = one.Lines();
        ASSERT_GT(lines.size(), 3900u);
        // The last packet: late in summer, and shown as summer time.
        ExpectFields(json{{"timeZone",
                           {{"source", "host"},
                            {"utcOffset", year.summerStandard},
                            {"dst", true},
                            {"dstBias", -3600}}},
                          {"timestamp", {{"utc", year.lateSummer}}}},
                     lines.back(), "last packet");

        for (const char *jobs : {"2", "3", "8"}) {
            const InspectRun many = Inspect({"--jobs", jobs, path.string()});
            EXPECT_EQ(many.status, one.status) << jobs;
            EXPECT_EQ(many.err, one.err) << jobs;
            if (many.out != one.out) {
                std::istringstream a(one.out), b(many.out);
                size_t differing = 0, line = 0;
                std::string first;
                for (std::string x, y; std::getline(a, x) && std::getline(b, y); ++line) {
                    if (x != y && differing++ == 0) {
                        first = "line " + std::to_string(line + 1) + ":\n  --jobs 1: " + x + "\n  --jobs " + jobs + ": " + y;
                    }
                }
                ADD_FAILURE() << "--jobs " << jobs << " differs from --jobs 1 on " << differing << " lines; first "
                              << first;
            }
        }
    }
}

}  // namespace
