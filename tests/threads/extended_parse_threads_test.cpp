// Eight threads each run the extended parse with the host time zone on their
// own packets and records, and check every result. The host time zone is
// read through a per-thread cache, so this is the test that shows the
// threads neither share state nor wait for one another's results.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "time_zone_scope.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

constexpr int kThreads = 8;
constexpr int kParses = 100000;
constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kRecordBuffer = 304;  // room for the largest declared size
constexpr uint32_t kSizes[kThreads] = {176, 200, 248, 263, 264, 300, 264, 248};

// One thread's packet and record, and what every parse must leave in them.
struct Job {
    explicit Job(int index)
        : structSize(kSizes[index]),
          packet(PacketBuilder()
                     .UtcTimestamp()
                     .Timestamp(1700000000u + static_cast<uint32_t>(index))
                     .Window(static_cast<unsigned>(index % 3), Window{true, 3, {1, 2, 3, 4}})
                     .Tlv(Concat({{0xE3},                       // temperature alert
                                  {0x18, 0x01, 0x80},           // tag 24
                                  {0x11, 0x0B, 0x01,            // tag 17: one window
                                   static_cast<uint8_t>(1 + index % 3),
                                   static_cast<uint8_t>(index), 0, 1, 0, 2, 0, 3, 0, 4},
                                  {0x12, 0x02, 0x00,            // tag 18
                                   static_cast<uint8_t>(index + 1)}}))
                     .Payload(16)
                     .Build()),
          original(packet.bytes()),
          record(std::make_unique<uint8_t[]>(kRecordBuffer + alignof(PacketInfoV3))) {}

    PacketInfoV3 *Record() const {
        void *p = record.get();
        size_t space = kRecordBuffer + alignof(PacketInfoV3);
        return static_cast<PacketInfoV3 *>(std::align(alignof(PacketInfoV3), kRecordBuffer, p, space));
    }
    const uint8_t *RecordBytes() const { return reinterpret_cast<const uint8_t *>(Record()); }

    // Puts the packet's bytes 11 and 12 back, refills the record with the
    // sentinel and parses.
    int32_t Parse() const {
        packet[11] = original[11];
        packet[12] = original[12];
        PacketInfoV3 *r = Record();
        std::memset(r, kSentinel, kRecordBuffer);
        r->base.data = packet.data();
        r->structSize = structSize;
        return Zorvel_ParseV3(r);
    }

    uint32_t structSize;
    GuardedBuffer packet;
    Bytes original;
    std::unique_ptr<uint8_t[]> record;
    Bytes expectedRecord;
    Bytes expectedPacket;
    int mismatches = 0;
    int firstMismatch = -1;
};

TEST(ExtendedParseThreads, EightThreadsWithTheHostTimeZone) {
    // Daylight saving time all year: the daylight path runs whatever the date.
    TimeZoneScope zone("EST5EDT,0/0,J365/25");

    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < kThreads; ++i) {
        jobs.push_back(std::make_unique<Job>(i));
        Job &job = *jobs.back();
        // The expected result: one parse on this thread, checked by hand.
        ASSERT_EQ(job.Parse(), ZORVEL_OK);
        PacketInfoV3 r;
        std::memcpy(&r, job.Record(), sizeof r);
        EXPECT_EQ(r.base.timestamp, 1700000000u + static_cast<uint32_t>(i) - 18000u);
        EXPECT_EQ(r.base.ioStatus, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(r.base.motion.windowEnabled[i % 3], 1);
        EXPECT_EQ(r.base.motion.windowLevel[i % 3], i);
        if (job.structSize >= offsetof(PacketInfoV3, vuExt)) {  // the time fields fit
            EXPECT_EQ(r.utcOffset, -18000);
            EXPECT_EQ(r.dstBias, -3600);
            EXPECT_EQ(r.utcTimestamp, 1700000000u + static_cast<uint32_t>(i) - 3600u);
        }
        EXPECT_EQ(job.packet[11], 0x19);
        EXPECT_EQ(job.packet[12], 0xCC);
        job.expectedRecord.assign(job.RecordBytes(), job.RecordBytes() + kRecordBuffer);
        job.expectedPacket = job.packet.bytes();
    }

    std::vector<std::thread> threads;
    for (auto &job : jobs) {
        threads.emplace_back([&j = *job] {
            for (int n = 0; n < kParses; ++n) {
                const bool same =
                    j.Parse() == ZORVEL_OK &&
                    std::memcmp(j.RecordBytes(), j.expectedRecord.data(), kRecordBuffer) == 0 &&
                    std::memcmp(j.packet.data(), j.expectedPacket.data(), j.packet.size()) == 0;
                if (!same && j.mismatches++ == 0) {
                    j.firstMismatch = n;
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(jobs[i]->mismatches, 0)
            << "thread " << i << ", first at parse " << jobs[i]->firstMismatch;
    }
}

}  // namespace
}  // namespace zorvel::test
