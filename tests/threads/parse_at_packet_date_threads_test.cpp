// Eight threads read the same year of packets by the packet-date rule, each
// from its own copies and starting at another season, so that every
// thread fills its own interval cache while the others read from theirs.
// Every record must equal the one a single thread got first.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "packet_builder.h"
#include "time_zone_scope.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;
constexpr uint32_t kStart = 1704067200;  // 2024-01-01 00:00:00Z
constexpr uint32_t kStep = 6 * 3600 + 7;  // a year in about 1450 steps, at every time of day
constexpr int kPackets = 1450;

struct Expected {
    int32_t utcOffset, dstBias;
    uint32_t timestamp, utcTimestamp;
};

Expected Read(std::vector<Bytes> &packets, int index) {
    Bytes copy = packets[static_cast<size_t>(index)];
    PacketInfoV3 record{};
    record.base.data = copy.data();
    record.structSize = sizeof record;
    if (Zorvel_ParseV3_AtPacketDate(&record) != ZORVEL_OK || copy != packets[static_cast<size_t>(index)]) {
        return Expected{0, 1, 0, 0};  // never a real answer
    }
    return Expected{record.utcOffset, record.dstBias, record.base.timestamp, record.utcTimestamp};
}

bool Same(const Expected &a, const Expected &b) {
    return a.utcOffset == b.utcOffset && a.dstBias == b.dstBias && a.timestamp == b.timestamp &&
           a.utcTimestamp == b.utcTimestamp;
}

void EightThreadsThroughAYear(const char *zoneName, uint32_t start) {
    struct stat info;
    if (stat((std::string("/usr/share/zoneinfo/") + zoneName).c_str(), &info) != 0) {
        GTEST_SKIP() << "zone file " << zoneName << " missing: install the system's tzdata";
    }
    TimeZoneScope zone(zoneName);

    std::vector<Bytes> packets;
    for (int i = 0; i < kPackets; ++i) {
        const uint32_t stamp = start + static_cast<uint32_t>(i) * kStep;
        packets.push_back(PacketBuilder().UtcTimestamp(i % 2 == 0).Timestamp(stamp).Build());
    }
    std::vector<Expected> expected;
    for (int i = 0; i < kPackets; ++i) {
        expected.push_back(Read(packets, i));
        ASSERT_NE(expected.back().dstBias, 1) << "packet " << i;
    }

    int mismatches[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Bytes> own = packets;
            for (int round = 0; round < kRounds; ++round) {
                for (int n = 0; n < kPackets; ++n) {
                    const int i = (n + t * kPackets / kThreads) % kPackets;
                    if (!Same(Read(own, i), expected[static_cast<size_t>(i)])) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

TEST(ParseAtPacketDateThreads, EightThreadsThroughAYear) {
    EightThreadsThroughAYear("Australia/Lord_Howe", kStart);  // half-hour shift, southern summer
}

// A summer longer than a search reaches, after which +3 became standard
// time: a thread that starts late in it must still find it counted from +2.
TEST(ParseAtPacketDateThreads, EightThreadsThroughIstanbul2016) {
    EightThreadsThroughAYear("Europe/Istanbul", 1451606400);  // 2016-01-01 00:00:00Z
}

}  // namespace
}  // namespace zorvel::test
