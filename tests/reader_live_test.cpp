// The reader on live input, through its C calls: what has fully arrived is
// out while the stream is quiet (no Zorvel_ReaderFinish), also after a
// length word damaged into a huge claim; chunks fed in place that end on
// packet boundaries are handed out where they lie; the buffer returns
// within its bound once a large chunk is consumed.
#include "zorvel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "recording.h"

namespace zorvel::test {
namespace {

struct ReaderDeleter {
    void operator()(ZorvelReader *reader) const { Zorvel_ReaderDestroy(reader); }
};
using Reader = std::unique_ptr<ZorvelReader, ReaderDeleter>;

Reader Make(uint64_t maxPacketSize = 0, bool searchInside = true) {
    ZorvelReaderOptions options{};
    options.structSize = sizeof options;
    options.searchInsidePackets = searchInside ? 1 : 0;
    options.maxPacketSize = maxPacketSize;
    ZorvelReader *reader = nullptr;
    EXPECT_EQ(Zorvel_ReaderCreate(&options, &reader), ZORVEL_OK);
    return Reader(reader);
}

struct Seen {
    uint32_t kind;
    uint64_t offset, size, claimed;
    bool operator<(const Seen &o) const { return offset < o.offset || (offset == o.offset && kind < o.kind); }
};

std::vector<Seen> Drain(ZorvelReader *reader) {
    std::vector<Seen> out;
    ZorvelStreamEvent e;
    e.structSize = sizeof e;
    while (Zorvel_ReaderNext(reader, &e) == 1) out.push_back({e.kind, e.offset, e.size, e.claimed});
    return out;
}

void SetPacketSize(Bytes &p, uint64_t packetSize) {
    const uint32_t word = static_cast<uint32_t>(packetSize - 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

// A camera's stream: 104 packets, the length word of the 21st damaged to
// claim `extra` bytes more, fed as it arrives and then quiet. Every packet
// but the damaged one is out, and the damaged one is told as such, before
// anything more arrives.
TEST(ReaderLive, PacketsAfterAHugeDamagedClaimComeOutWhileTheStreamIsQuiet) {
    const std::vector<Bytes> intact = MixedPackets(104, 7);
    for (const uint64_t extra : {uint64_t{1} << 20, uint64_t{16} << 20, (uint64_t{2} << 30) - 4096}) {
        std::vector<Bytes> packets = intact;
        SetPacketSize(packets[20], packets[20].size() + extra);
        const Bytes stream = Concatenate(packets);
        std::vector<uint64_t> offsets;
        for (uint64_t at = 0; const Bytes &p : packets) {
            offsets.push_back(at);
            at += p.size();
        }
        for (const size_t chunk : {size_t{1}, size_t{1000}, stream.size()}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE("claim " + std::to_string(extra) + " more, chunks of " + std::to_string(chunk) +
                             (inPlace ? ", in place" : ", copied"));
                Reader reader = Make();
                std::vector<Seen> events;
                // In place, each chunk against an unreadable page, valid
                // until the next feed.
                std::unique_ptr<GuardedBuffer> held;
                for (size_t at = 0; at < stream.size(); at += chunk) {
                    const size_t n = std::min(chunk, stream.size() - at);
                    if (inPlace) {
                        auto fresh = std::make_unique<GuardedBuffer>(
                            std::span<const uint8_t>(stream.data() + at, n));
                        ASSERT_EQ(Zorvel_ReaderFeedInPlace(reader.get(), fresh->data(), n), ZORVEL_OK);
                        held = std::move(fresh);
                    } else {
                        ASSERT_EQ(Zorvel_ReaderFeed(reader.get(), stream.data() + at, n), ZORVEL_OK);
                    }
                    for (const Seen &e : Drain(reader.get())) events.push_back(e);
                }
                // Quiet: no finish. A claim above the maximum (64 MiB) is
                // handed out as a prefix first.
                std::vector<Seen> expected;
                for (size_t i = 0; i < packets.size(); ++i) {
                    if (i != 20) {
                        expected.push_back({ZORVEL_EVENT_PACKET, offsets[i], packets[i].size(), 0});
                        continue;
                    }
                    const uint64_t claimed = intact[20].size() + extra;
                    if (claimed > uint64_t{64} << 20) expected.push_back({ZORVEL_EVENT_PACKET, offsets[i], claimed, 0});
                    expected.push_back({ZORVEL_EVENT_DAMAGED, offsets[i], intact[20].size(), claimed});
                }
                ASSERT_EQ(events.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    SCOPED_TRACE("event " + std::to_string(i));
                    EXPECT_EQ(events[i].kind, expected[i].kind);
                    EXPECT_EQ(events[i].offset, expected[i].offset);
                    EXPECT_EQ(events[i].size, expected[i].size);
                    EXPECT_EQ(events[i].claimed, expected[i].claimed);
                }
            }
        }
    }
}

// The same bytes give the same events whether the stream is cut short (the
// input ends inside the claim) or goes on: the decision needs no bytes
// after the packets in step inside the claim.
TEST(ReaderLive, AClaimDecidedBeforeItsEndGivesTheSameEventsWhenTheInputEnds) {
    std::vector<Bytes> packets = MixedPackets(30, 9);
    SetPacketSize(packets[10], packets[10].size() + (uint64_t{1} << 20));
    const Bytes stream = Concatenate(packets);
    Reader quiet = Make();
    ASSERT_EQ(Zorvel_ReaderFeed(quiet.get(), stream.data(), stream.size()), ZORVEL_OK);
    const std::vector<Seen> live = Drain(quiet.get());
    Reader ended = Make();
    ASSERT_EQ(Zorvel_ReaderFeed(ended.get(), stream.data(), stream.size()), ZORVEL_OK);
    ASSERT_EQ(Zorvel_ReaderFinish(ended.get()), ZORVEL_OK);
    const std::vector<Seen> all = Drain(ended.get());
    ASSERT_EQ(live.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(live[i].kind, all[i].kind) << i;
        EXPECT_EQ(live[i].offset, all[i].offset) << i;
        EXPECT_EQ(live[i].size, all[i].size) << i;
    }
}

// Chunks that end on packet boundaries, fed in place: every packet is
// handed out from the caller's bytes, with the search inside packets on and
// off (the header promises no copy after a packet that ended the previous
// bytes).
TEST(ReaderLive, InPlaceChunksEndingOnPacketBoundariesAreNeverCopied) {
    const std::vector<Bytes> packets = UniformPackets(2000, "h264", 176, 5);
    for (const bool searchInside : {true, false}) {
        for (const size_t perChunk : {size_t{1}, size_t{16}, size_t{300}}) {
            SCOPED_TRACE(std::to_string(perChunk) + " packets a chunk, search inside " +
                         (searchInside ? "on" : "off"));
            Reader reader = Make(0, searchInside);
            size_t packetsOut = 0, copied = 0;
            std::unique_ptr<GuardedBuffer> held;
            for (size_t i = 0; i < packets.size(); i += perChunk) {
                std::vector<Bytes> group(packets.begin() + static_cast<ptrdiff_t>(i),
                                         packets.begin() + static_cast<ptrdiff_t>(std::min(i + perChunk, packets.size())));
                auto chunk = std::make_unique<GuardedBuffer>(Concatenate(group));
                ASSERT_EQ(Zorvel_ReaderFeedInPlace(reader.get(), chunk->data(), chunk->size()), ZORVEL_OK);
                held = std::move(chunk);
                ZorvelStreamEvent e;
                e.structSize = sizeof e;
                while (Zorvel_ReaderNext(reader.get(), &e) == 1) {
                    ASSERT_EQ(e.kind, uint32_t{ZORVEL_EVENT_PACKET});
                    ++packetsOut;
                    copied += !(e.packet >= held->data() && e.packet + e.size <= held->data() + held->size());
                }
            }
            ASSERT_EQ(Zorvel_ReaderFinish(reader.get()), ZORVEL_OK);
            EXPECT_TRUE(Drain(reader.get()).empty());
            EXPECT_EQ(packetsOut, packets.size());
            EXPECT_EQ(copied, 0u);
        }
    }
}

// After one chunk of 10 MB, consumed, the buffer is back within the bound
// the header states: 2 * maxPacketSize + 20, the last chunk and 64 KiB
// (67,637 bytes for the smallest maximum and a last chunk of 1 byte).
TEST(ReaderLive, BufferReturnsWithinItsBoundOnceALargeChunkIsConsumed) {
    const Bytes stream = Concatenate(UniformPackets(10000000 / 1000, "h264", 976, 3));
    const uint64_t bound = 2 * 1040 + 20 + 65536;
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "copied");
        Reader reader = Make(1040);
        Bytes copy = stream;
        // One byte first, so that the large chunk meets bytes kept.
        ASSERT_EQ(Zorvel_ReaderFeed(reader.get(), copy.data(), 1), ZORVEL_OK);
        const int32_t fed = inPlace ? Zorvel_ReaderFeedInPlace(reader.get(), copy.data() + 1, copy.size() - 2)
                                    : Zorvel_ReaderFeed(reader.get(), copy.data() + 1, copy.size() - 2);
        ASSERT_EQ(fed, ZORVEL_OK);
        EXPECT_EQ(Drain(reader.get()).size(), copy.size() / 1000 - 1);
        EXPECT_LE(Zorvel_ReaderBufferedSize(reader.get()), bound);
        ASSERT_EQ(Zorvel_ReaderFeed(reader.get(), copy.data() + copy.size() - 1, 1), ZORVEL_OK);
        EXPECT_EQ(Drain(reader.get()).size(), 1u);
        EXPECT_LE(Zorvel_ReaderBufferedSize(reader.get()), bound + 1);
    }
}

// Damaged streams fed in place in chunks of every size give the events of
// the same bytes fed whole, field for field (the reasons of skipped ranges
// too, whose first bytes may lie at a chunk's seam).
TEST(ReaderLive, InPlaceChunksGiveTheEventsOfTheWholeStreamFieldForField) {
    struct Full {
        uint32_t kind;
        uint64_t offset, size, missing, claimed, packetBytes;
        int32_t reason;
        bool operator==(const Full &) const = default;
    };
    auto read = [](const Bytes &stream, size_t largest, uint32_t seed) {
        Reader reader = Make(seed % 2 ? 1040 : 0, seed % 3 != 0);
        std::vector<Full> events;
        auto drain = [&] {
            ZorvelStreamEvent e;
            e.structSize = sizeof e;
            while (Zorvel_ReaderNext(reader.get(), &e) == 1) {
                events.push_back({e.kind, e.offset, e.size, e.missing, e.claimed, e.packetBytes, e.reason});
            }
        };
        std::mt19937 random(seed);
        Bytes held;
        for (size_t at = 0; at < stream.size();) {
            const size_t n = largest == 0 ? stream.size() : std::min(stream.size() - at, 1 + random() % largest);
            Bytes fresh(stream.begin() + static_cast<ptrdiff_t>(at), stream.begin() + static_cast<ptrdiff_t>(at + n));
            EXPECT_EQ(Zorvel_ReaderFeedInPlace(reader.get(), fresh.data(), n), ZORVEL_OK);
            std::fill(held.begin(), held.end(), 0xEE);
            held.swap(fresh);
            at += n;
            drain();
        }
        EXPECT_EQ(Zorvel_ReaderFinish(reader.get()), ZORVEL_OK);
        drain();
        return events;
    };
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<Bytes> packets = MixedPackets(300, seed, 1500);
        for (size_t i = 1; i + 1 < packets.size(); ++i) {
            const uint32_t damage = random() % 40;
            if (damage == 0) {
                SetPacketSize(packets[i], packets[i].size() + 1 + random() % 5000);
            } else if (damage == 1) {
                // Garbage, its first bytes a header of an unknown code.
                Bytes garbage = PacketBuilder().Codec("QzQz").Payload(random() % 60).Build();
                for (size_t k = 0; k < random() % 40; ++k) garbage.push_back(static_cast<uint8_t>(random()));
                packets.insert(packets.begin() + static_cast<ptrdiff_t>(i), garbage);
            } else if (damage == 2) {
                packets[i].resize(packets[i].size() - 1 - random() % 19);
            }
        }
        const Bytes stream = Concatenate(packets);
        const std::vector<Full> whole = read(stream, 0, seed);
        for (const size_t largest : {size_t{24}, size_t{300}, size_t{5000}}) {
            EXPECT_EQ(read(stream, largest, seed), whole) << "in place, chunks up to " << largest;
        }
    }
}

}  // namespace
}  // namespace zorvel::test
