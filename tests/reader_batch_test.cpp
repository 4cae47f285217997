// Zorvel_ReaderNextBatch against Zorvel_ReaderNext: the same events in the
// same order for every chunking and batch size, on damaged streams too,
// with every packet of a batch intact until the next call, and written
// into afterwards as a parse does.
#include "zorvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "packet_builder.h"
#include "recording.h"
#include "zorvel_reader.hpp"

namespace zorvel::test {
namespace {

// What one event reported, as plain values. The packet pointer is left out because it differs from
// one reader to the next and would make equal runs compare unequal; Read checks the bytes behind
// it instead. The defaulted comparison lets whole vectors of events be compared at once.
struct Event {
    uint32_t kind;
    uint64_t offset, size, missing, claimed;
    int32_t reason;
    uint32_t isPrefix;
    uint64_t packetBytes;
    bool operator==(const Event &) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Event; without it a failed comparison prints raw bytes.
void PrintTo(const Event &e, std::ostream *os) {
    *os << "{kind " << e.kind << " at " << e.offset << " size " << e.size << " missing " << e.missing
        << " claimed " << e.claimed << " reason " << e.reason << " held " << e.packetBytes << "}";
}

// What a parse writes: header bytes 11 and 12.
void WriteInto(const ZorvelStreamEvent &e) {
    // Only packet events carry a pointer, and byte 12 exists only if more than 12 bytes are held.
    // XOR with 0xFF changes both bytes whatever they were, so a packet handed out again after the
    // write would fail the comparison in Read.
    if (e.kind == ZORVEL_EVENT_PACKET && e.packetBytes > 12) {
        e.packet[11] ^= 0xFF;
        e.packet[12] ^= 0xFF;
    }
}

// Feeds the stream in chunks and drains after each (and after the end):
// capacity 0 through Zorvel_ReaderNext, else through batches of that many.
// Every packet's bytes are checked against the stream when its batch is
// out, before any of them is written into.
std::vector<Event> Read(const Bytes &stream, size_t chunk, bool search, uint64_t maxPacketSize,
                        size_t capacity) {
    ZorvelReaderOptions options{};
    options.structSize = sizeof options;
    options.searchInsidePackets = search ? 1 : 0;
    options.maxPacketSize = maxPacketSize;
    ZorvelReader *reader = nullptr;
    EXPECT_EQ(Zorvel_ReaderCreate(&options, &reader), ZORVEL_OK);
    std::vector<Event> events;
    // The offset counts from the start of the stream, not of the chunk, so it indexes the input
    // directly. Only packetBytes bytes are compared, since a prefix holds fewer bytes than the
    // packet's size.
    auto take = [&](const ZorvelStreamEvent &e) {
        events.push_back({e.kind, e.offset, e.size, e.missing, e.claimed, e.reason, e.isPrefix, e.packetBytes});
        if (e.kind == ZORVEL_EVENT_PACKET) {
            EXPECT_EQ(std::memcmp(e.packet, stream.data() + e.offset, e.packetBytes), 0) << e.offset;
        } else {
            EXPECT_EQ(e.packet, nullptr);
        }
    };
    // Returns nothing because the ASSERT macros need a void function. A failed one leaves only
    // this lambda, and Read goes on to its next chunk.
    auto drain = [&] {
        if (capacity == 0) {
            ZorvelStreamEvent e;
            e.structSize = sizeof e;
            while (Zorvel_ReaderNext(reader, &e) == 1) {
                take(e);
                WriteInto(e);
            }
            return;
        }
        std::vector<ZorvelStreamEvent> batch(capacity);
        for (;;) {
            // Only the first record's size is set; the call takes the size of all records from it.
            batch[0].structSize = sizeof batch[0];
            size_t count = 0;
            ASSERT_EQ(Zorvel_ReaderNextBatch(reader, batch.data(), capacity, &count), ZORVEL_OK);
            ASSERT_LE(count, capacity);
            // Capacity is at least 1 here, so a count of 0 can only mean that no event is ready
            // until more input or the end arrives.
            if (count == 0) return;
            // Checking starts once the whole batch is filled, so a packet moved or overwritten
            // while later ones were added would show. Merging the two loops would write into a
            // packet before its successors are checked.
            for (size_t i = 0; i < count; ++i) take(batch[i]);
            for (size_t i = 0; i < count; ++i) WriteInto(batch[i]);
        }
    };
    // The chunk must not be 0, or the loop would never advance. The last chunk is cut to what is
    // left: 1500 bytes in chunks of 700 are fed as 700, 700 and 100.
    for (size_t at = 0; at < stream.size(); at += chunk) {
        EXPECT_EQ(Zorvel_ReaderFeed(reader, stream.data() + at, std::min(chunk, stream.size() - at)), ZORVEL_OK);
        drain();
    }
    // That a packet is truncated can be known only once the end is announced, so a second drain
    // has to follow.
    EXPECT_EQ(Zorvel_ReaderFinish(reader), ZORVEL_OK);
    drain();
    Zorvel_ReaderDestroy(reader);
    return events;
}

// Packets of mixed sizes, some above a 2048-byte maximum, with lost tails,
// flipped header bits, garbage between, and a damaged claim that spans
// later packets.
Bytes DamagedStream(uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed names the same damage on every platform
    // and a failure can be repeated.
    std::mt19937 random(seed);
    Bytes stream;
    for (const Bytes &p : MixedPackets(300, seed)) {
        Bytes packet = p;
        // Five of the 24 outcomes do something to the packet, about 62 of 300, which leaves runs
        // of whole packets between the damaged places.
        switch (random() % 24) {
        case 0: packet.resize(packet.size() - 1 - random() % 10); break;
        case 1: packet[random() % 20] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 2: for (int i = 0; i < 33; ++i) packet.push_back(static_cast<uint8_t>(random())); break;
        case 3: packet = PacketBuilder().Payload(3000 + random() % 3000).Build(); break;
        // The length word is big-endian, so bit 0x04 of byte 2 weighs 4 * 256 = 1024. A length of
        // 200 (0x00C8) becomes 1224 (0x04C8), and the claim then reaches over the packets behind
        // it.
        case 4: packet[2] ^= 0x04; break;  // claims 1 KiB more or less
        default: break;
        }
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

TEST(ReaderBatch, SameEventsAsOneByOneForEveryChunkingAndCapacity) {
    std::vector<uint32_t> kinds;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const Bytes stream = DamagedStream(seed);
        for (bool search : {true, false}) {
            for (uint64_t maxPacketSize : {uint64_t{0}, uint64_t{2048}}) {
                // The reference run feeds the whole stream at once and takes events singly. Each
                // of the 16 chunk and capacity pairs below must reproduce it.
                const auto expected = Read(stream, stream.size(), search, maxPacketSize, 0);
                for (const auto &e : expected) kinds.push_back(e.kind);
                for (size_t chunk : {size_t{1}, size_t{13}, size_t{700}, stream.size()}) {
                    for (size_t capacity : {size_t{1}, size_t{2}, size_t{5}, size_t{64}}) {
                        EXPECT_EQ(Read(stream, chunk, search, maxPacketSize, capacity), expected)
                            << "seed " << seed << " search " << search << " max " << maxPacketSize
                            << " chunk " << chunk << " capacity " << capacity;
                    }
                }
            }
        }
    }
    // Equal event lists prove little if the streams never provoke these kinds. They are pooled
    // over all seeds and settings, so one appearance is enough.
    for (uint32_t kind : {ZORVEL_EVENT_SKIPPED, ZORVEL_EVENT_DAMAGED, ZORVEL_EVENT_TRUNCATED})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << "a weak fixture: " << kind;
}

TEST(ReaderBatch, TruncatedEndAndPrefixComeOutAsOneByOne) {
    // A prefix of a packet above the maximum, then a packet the input ends inside.
    Bytes stream = PacketBuilder().Payload(5000).Build();
    for (const Bytes &p : UniformPackets(5, "G711", 180, 2)) stream.insert(stream.end(), p.begin(), p.end());
    const Bytes last = PacketBuilder().Payload(400).Build();
    stream.insert(stream.end(), last.begin(), last.begin() + 100);
    for (bool search : {true, false}) {
        const auto expected = Read(stream, stream.size(), search, 2048, 0);
        // One prefix, five whole G711 packets and the truncated one.
        ASSERT_EQ(expected.size(), 7u);
        EXPECT_EQ(expected.front().isPrefix, 1u);
        // The last packet is 424 bytes long and 100 of them were fed, so 324 are missing. The
        // length word lies within those 100 bytes, which is how the missing part can be counted.
        EXPECT_EQ(expected.back(), (Event{ZORVEL_EVENT_TRUNCATED, stream.size() - 100, 100, 324, 0, 0, 0, 0}));
        // Seven is no multiple of the capacity 3, so at least one batch has to come out partly
        // filled.
        for (size_t chunk : {size_t{1}, size_t{64}, stream.size()})
            EXPECT_EQ(Read(stream, chunk, search, 2048, 3), expected) << chunk;
    }
}

// The comparisons above accept any split into batches, even one event per call; this test requires
// that a batch is filled when enough packets are waiting.
TEST(ReaderBatch, PacketsInStepComeOutInFullBatches) {
    const Bytes stream = Concatenate(UniformPackets(200, "G711", 180, 2));
    for (uint32_t search : {1u, 0u}) {
        ZorvelReaderOptions options{};
        options.structSize = sizeof options;
        options.searchInsidePackets = search;
        ZorvelReader *reader = nullptr;
        ASSERT_EQ(Zorvel_ReaderCreate(&options, &reader), ZORVEL_OK);
        ASSERT_EQ(Zorvel_ReaderFeed(reader, stream.data(), stream.size()), ZORVEL_OK);
        ASSERT_EQ(Zorvel_ReaderFinish(reader), ZORVEL_OK);
        ZorvelStreamEvent batch[64];
        batch[0].structSize = sizeof batch[0];
        size_t count = 0;
        ASSERT_EQ(Zorvel_ReaderNextBatch(reader, batch, 64, &count), ZORVEL_OK);
        EXPECT_EQ(count, 64u) << search;
        for (size_t i = 0; i < count; ++i) {
            // Each packet takes 204 bytes, its 180 of payload and 24 before them, so the last of
            // the batch, number 63, starts at 12852.
            EXPECT_EQ(batch[i].offset, 204 * i);
            EXPECT_EQ(batch[i].structSize, sizeof batch[i]);
        }
        Zorvel_ReaderDestroy(reader);
    }
}

// A newer header's larger record: its size is the stride, its further
// fields are kept, the records past the batch are not touched.
TEST(ReaderBatch, LargerRecordsAreLaidOutByTheirSize) {
    // The event comes first, so a pointer to it is also a pointer to the whole record.
    struct Newer {
        ZorvelStreamEvent event;
        uint64_t further;
    };
    const Bytes stream = Concatenate(UniformPackets(3, "G711", 180, 2));
    ZorvelReader *reader = nullptr;
    ASSERT_EQ(Zorvel_ReaderCreate(nullptr, &reader), ZORVEL_OK);
    ASSERT_EQ(Zorvel_ReaderFeed(reader, stream.data(), stream.size()), ZORVEL_OK);
    ASSERT_EQ(Zorvel_ReaderFinish(reader), ZORVEL_OK);
    Newer records[5];
    // The pattern makes any write visible. With the stride of the smaller record, the second event
    // would begin in the first record's further field.
    std::memset(records, 0x5A, sizeof records);
    records[0].event.structSize = sizeof records[0];
    size_t count = 0;
    ASSERT_EQ(Zorvel_ReaderNextBatch(reader, &records[0].event, 5, &count), ZORVEL_OK);
    ASSERT_EQ(count, 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].event.structSize, sizeof records[i]);
        EXPECT_EQ(records[i].event.kind, uint32_t{ZORVEL_EVENT_PACKET});
        EXPECT_EQ(records[i].event.offset, 204 * i);
        EXPECT_NE(records[i].event.packet, nullptr);
        EXPECT_EQ(records[i].further, 0x5A5A5A5A5A5A5A5Au);
    }
    EXPECT_EQ(records[3].event.kind, 0x5A5A5A5Au);
    // The size in the first record is still the larger one, so it need not be set again. A drained
    // reader gives success with a count of 0, not an error.
    EXPECT_EQ(Zorvel_ReaderNextBatch(reader, &records[0].event, 5, &count), ZORVEL_OK);
    EXPECT_EQ(count, 0u);
    Zorvel_ReaderDestroy(reader);
}

TEST(ReaderBatch, ArgumentErrorsTakeNoEvent) {
    const Bytes packet = PacketBuilder().Build();
    ZorvelReader *reader = nullptr;
    ASSERT_EQ(Zorvel_ReaderCreate(nullptr, &reader), ZORVEL_OK);
    ASSERT_EQ(Zorvel_ReaderFeed(reader, packet.data(), packet.size()), ZORVEL_OK);
    ZorvelStreamEvent events[2];
    std::memset(events, 0x5A, sizeof events);
    // A value no call here would store, so that a rejected call which still writes the count is
    // noticed.
    size_t count = 77;
    events[0].structSize = sizeof events[0];
    EXPECT_EQ(Zorvel_ReaderNextBatch(nullptr, events, 2, &count), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ReaderNextBatch(reader, events, 2, nullptr), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ReaderNextBatch(reader, nullptr, 2, &count), ZORVEL_E_ARGUMENT);
    // No size, one too small for the event, and one larger by 4, which would put the next record's
    // 64-bit fields out of alignment.
    for (uint32_t size : {0u, uint32_t{sizeof events[0]} - 8, uint32_t{sizeof events[0]} + 4}) {
        events[0].structSize = size;
        EXPECT_EQ(Zorvel_ReaderNextBatch(reader, events, 2, &count), ZORVEL_E_ARGUMENT) << size;
    }
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(events[0].kind, 0x5A5A5A5Au);
    // Capacity 0 reads no record and takes nothing.
    EXPECT_EQ(Zorvel_ReaderNextBatch(reader, nullptr, 0, &count), ZORVEL_OK);
    EXPECT_EQ(count, 0u);
    events[0].structSize = sizeof events[0];
    // The packet is still waiting, which shows that none of the calls above consumed it. It comes
    // out without a call to finish, because all its bytes have been fed.
    ASSERT_EQ(Zorvel_ReaderNextBatch(reader, events, 2, &count), ZORVEL_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].kind, uint32_t{ZORVEL_EVENT_PACKET});
    EXPECT_EQ(events[0].packetBytes, packet.size());
    EXPECT_EQ(events[1].kind, 0x5A5A5A5Au);
    Zorvel_ReaderDestroy(reader);
}

TEST(ReaderBatch, WrapperVisitsTheSameEventsAsNext) {
    const Bytes stream = DamagedStream(5);
    auto read = [&](bool batch) {
        zorvel::PacketReader reader;
        std::vector<Event> events;
        auto keep = [&](const zorvel::StreamEvent &e) {
            // The wrapper's kinds are shifted so that its 0 becomes ZORVEL_EVENT_PACKET. Both runs
            // go through this same conversion.
            events.push_back({static_cast<uint32_t>(e.kind) + ZORVEL_EVENT_PACKET, e.offset, e.size, e.missing,
                              e.claimed, e.reason, e.is_prefix() ? 1u : 0u, e.packet.size()});
        };
        auto drain = [&] {
            if (batch) {
                // The callback runs for each event of a batch, and a return of 0 means that
                // nothing was left to visit.
                while (reader.next_batch(keep) != 0) {
                }
            } else {
                while (auto e = reader.next()) keep(*e);
            }
        };
        for (size_t at = 0; at < stream.size(); at += 500) {
            EXPECT_EQ(reader.feed(stream.data() + at, std::min<size_t>(500, stream.size() - at)), zorvel::Status::ok);
            drain();
        }
        reader.finish();
        drain();
        return events;
    };
    const auto expected = read(false);
    // Keeps the comparison below from passing on two nearly empty lists.
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(read(true), expected);
}

}  // namespace
}  // namespace zorvel::test
