// The stream reader through its C calls: arguments, record sizes, the
// in-place feed, and the same events as through zorvel::PacketReader.
#include "zorvel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "recording.h"
#include "zorvel_reader.hpp"

namespace zorvel::test {
namespace {

// One event from either interface, in a form the defaulted == can compare field by field. The
// packet is held as a copy of its bytes, since two runs give different addresses for the same
// content and a later feed may end the life of what the event pointed to.
struct CEvent {
    uint32_t kind;
    uint64_t offset, size, missing, claimed;
    int32_t reason;
    bool prefix;
    Bytes bytes;
    bool operator==(const CEvent &) const = default;
};

// Picked up by the test framework when a comparison fails. The packet bytes are left out, so two
// events that differ only in content print alike.
void PrintTo(const CEvent &e, std::ostream *os) {
    *os << "{kind " << e.kind << " at " << e.offset << " size " << e.size << " missing " << e.missing
        << " claimed " << e.claimed << " reason " << e.reason << (e.prefix ? " prefix" : "") << "}";
}

// Takes events until the call returns something other than 1, so an error ends the loop just as an
// empty queue does. The record is reused for each call, which is why each event is copied out
// before the next one.
std::vector<CEvent> DrainC(ZorvelReader *reader) {
    std::vector<CEvent> events;
    ZorvelStreamEvent e;
    e.structSize = sizeof e;
    while (Zorvel_ReaderNext(reader, &e) == 1) {
        CEvent copy{e.kind, e.offset, e.size, e.missing, e.claimed, e.reason, e.isPrefix != 0, {}};
        if (e.packet != nullptr) copy.bytes.assign(e.packet, e.packet + e.packetBytes);
        events.push_back(copy);
    }
    return events;
}

// Drains after each feed and once more after the finish, which picks up events the reader gives
// only when it knows no more bytes will come. `chunk` must not be zero, or `at` would never
// advance.
std::vector<CEvent> ReadWithC(const Bytes &stream, size_t chunk, const ZorvelReaderOptions *options = nullptr) {
    ZorvelReader *reader = nullptr;
    EXPECT_EQ(Zorvel_ReaderCreate(options, &reader), ZORVEL_OK);
    std::vector<CEvent> events;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        // The last piece may be shorter: 10 bytes in chunks of 7 go in as 7 and then 3.
        EXPECT_EQ(Zorvel_ReaderFeed(reader, stream.data() + at, std::min(chunk, stream.size() - at)), ZORVEL_OK);
        for (auto &e : DrainC(reader)) events.push_back(e);
    }
    EXPECT_EQ(Zorvel_ReaderFinish(reader), ZORVEL_OK);
    for (auto &e : DrainC(reader)) events.push_back(e);
    Zorvel_ReaderDestroy(reader);
    return events;
}

std::vector<CEvent> ReadWithWrapper(const Bytes &stream, size_t chunk, zorvel::ReaderOptions options = {}) {
    zorvel::PacketReader reader(options);
    std::vector<CEvent> events;
    auto drain = [&] {
        while (auto e = reader.next()) {
            // Shifts the wrapper's kind onto the C constants, so equality relies on both listing
            // their kinds in the same order.
            CEvent copy{static_cast<uint32_t>(e->kind) + ZORVEL_EVENT_PACKET, e->offset, e->size, e->missing,
                        e->claimed, e->reason, e->is_prefix(), {}};
            // Other kinds keep empty bytes here, while DrainC copies wherever `packet` is not
            // null. The two agree only if the C call hands out no bytes with those kinds.
            if (e->kind == zorvel::StreamEvent::Kind::packet)
                copy.bytes.assign(e->packet.data(), e->packet.data() + e->packet.size());
            events.push_back(copy);
        }
    };
    for (size_t at = 0; at < stream.size(); at += chunk) {
        EXPECT_EQ(reader.feed(stream.data() + at, std::min(chunk, stream.size() - at)), zorvel::Status::ok);
        drain();
    }
    reader.finish();
    drain();
    return events;
}

// Damages about one packet in ten, by 3 of 30 equally likely draws. The same seed gives the same
// stream, so separate readings of it can be compared.
Bytes DamagedStream(uint32_t seed) {
    std::mt19937 random(seed);
    Bytes stream;
    for (const Bytes &p : MixedPackets(400, seed)) {
        Bytes packet = p;
        switch (random() % 30) {
        // Drops 1 to 10 bytes, so the length word claims more than is there and the next packet
        // starts inside the claimed range.
        case 0: packet.resize(packet.size() - 1 - random() % 10); break;  // lost its tail
        // Flips a single bit within the first 20 bytes.
        case 1: packet[random() % 20] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        // Puts 33 random bytes between this packet and the next.
        case 2: for (int i = 0; i < 33; ++i) packet.push_back(static_cast<uint8_t>(random())); break;
        default: break;
        }
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

// One whole-stream reading through C is the reference for the other three, which ties both
// interfaces and all the chunk sizes together. Feeds of 7 bytes split any packet longer than that.
TEST(ReaderC, SameEventsAsTheWrapperForEveryChunking) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Bytes stream = DamagedStream(seed);
        const auto c = ReadWithC(stream, stream.size());
        EXPECT_EQ(ReadWithWrapper(stream, stream.size()), c) << seed;
        EXPECT_EQ(ReadWithC(stream, 7), c) << seed;
        EXPECT_EQ(ReadWithWrapper(stream, 1000), c) << seed;
    }
}

TEST(ReaderC, OptionsAreReadAsFarAsStructSizeReaches) {
    // A header claiming more than 2048 bytes: a prefix with a 2048-byte
    // maximum, the whole packet by default.
    const Bytes big = PacketBuilder().Payload(5000).Build();
    ZorvelReaderOptions options{};
    options.structSize = sizeof options;
    options.searchInsidePackets = 1;
    options.maxPacketSize = 2048;
    EXPECT_TRUE(ReadWithC(big, big.size(), &options).at(0).prefix);
    // The field still holds 2048 but now lies beyond the stated size, so a reader that looked at
    // it anyway would give a prefix again.
    options.structSize = offsetof(ZorvelReaderOptions, maxPacketSize);  // an older, shorter record
    EXPECT_FALSE(ReadWithC(big, big.size(), &options).at(0).prefix);
    options.structSize = sizeof options;
    options.maxPacketSize = 0;  // the default
    EXPECT_FALSE(ReadWithC(big, big.size(), &options).at(0).prefix);
}

TEST(ReaderC, ArgumentErrorsWriteNothing) {
    // A marker that is never dereferenced: a failed create that stored null or a new handle would
    // change it, which the comparison after both bad calls would show.
    ZorvelReader *reader = reinterpret_cast<ZorvelReader *>(uintptr_t{1});
    ZorvelReaderOptions options{};
    options.structSize = 3;
    EXPECT_EQ(Zorvel_ReaderCreate(&options, &reader), ZORVEL_E_ARGUMENT);
    options.structSize = sizeof options;
    options.searchInsidePackets = 2;
    EXPECT_EQ(Zorvel_ReaderCreate(&options, &reader), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(reader, reinterpret_cast<ZorvelReader *>(uintptr_t{1}));
    EXPECT_EQ(Zorvel_ReaderCreate(nullptr, nullptr), ZORVEL_E_ARGUMENT);

    ASSERT_EQ(Zorvel_ReaderCreate(nullptr, &reader), ZORVEL_OK);
    const Bytes packet = PacketBuilder().Build();
    EXPECT_EQ(Zorvel_ReaderFeed(nullptr, packet.data(), packet.size()), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ReaderFeed(reader, nullptr, 1), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ReaderFeedInPlace(reader, nullptr, 1), ZORVEL_E_ARGUMENT);
    // Null is refused only together with a nonzero length; an empty feed may pass it.
    EXPECT_EQ(Zorvel_ReaderFeed(reader, nullptr, 0), ZORVEL_OK);
    EXPECT_EQ(Zorvel_ReaderFeed(reader, packet.data(), packet.size()), ZORVEL_OK);

    // A record too small for this version's fields: nothing written, and the
    // event is still there for a proper call.
    ZorvelStreamEvent event;
    // The pattern makes a write to `kind` visible. It has to go in before structSize is set, or it
    // would overwrite the size.
    std::memset(&event, 0x5A, sizeof event);
    event.structSize = sizeof event - 1;
    EXPECT_EQ(Zorvel_ReaderNext(reader, &event), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(event.kind, 0x5A5A5A5Au);
    EXPECT_EQ(Zorvel_ReaderNext(reader, nullptr), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ReaderNext(nullptr, &event), ZORVEL_E_ARGUMENT);
    event.structSize = sizeof event;
    ASSERT_EQ(Zorvel_ReaderNext(reader, &event), 1);
    EXPECT_EQ(event.kind, uint32_t{ZORVEL_EVENT_PACKET});
    EXPECT_EQ(event.packetBytes, packet.size());
    EXPECT_EQ(event.claimed, 0u);
    // Zero means no event is ready, distinct from both 1 and the argument error.
    EXPECT_EQ(Zorvel_ReaderNext(reader, &event), 0);

    EXPECT_EQ(Zorvel_ReaderFinish(nullptr), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ReaderFinish(reader), ZORVEL_OK);
    EXPECT_EQ(Zorvel_ReaderFeed(reader, packet.data(), packet.size()), ZORVEL_ERROR) << "fed after the end";
    EXPECT_EQ(Zorvel_ReaderNext(reader, &event), 0);
    EXPECT_EQ(Zorvel_ReaderBufferedSize(nullptr), 0u);
    Zorvel_ReaderDestroy(reader);
    Zorvel_ReaderDestroy(nullptr);
}

TEST(ReaderC, InPlaceFeedHandsOutTheCallersBytes) {
    // The stream against an unreadable page: the reader reads none past it,
    // and packets point into it, uncopied.
    const auto packets = MixedPackets(50, 4);
    const GuardedBuffer stream(Concatenate(packets));
    ZorvelReader *reader = nullptr;
    ASSERT_EQ(Zorvel_ReaderCreate(nullptr, &reader), ZORVEL_OK);
    ASSERT_EQ(Zorvel_ReaderFeedInPlace(reader, stream.data(), stream.size()), ZORVEL_OK);
    ASSERT_EQ(Zorvel_ReaderFinish(reader), ZORVEL_OK);
    ZorvelStreamEvent event;
    event.structSize = sizeof event;
    size_t count = 0;
    while (Zorvel_ReaderNext(reader, &event) == 1) {
        ASSERT_EQ(event.kind, uint32_t{ZORVEL_EVENT_PACKET});
        // Offsets count from the start of the stream, and the stream went in as one feed, so the
        // offset is also the position in the buffer.
        EXPECT_EQ(event.packet, stream.data() + event.offset);
        ++count;
    }
    EXPECT_EQ(count, packets.size());
    // Equal pointers alone would not reveal a reader that also kept its own copy; the buffered
    // size does.
    EXPECT_LT(Zorvel_ReaderBufferedSize(reader), 4096u) << "the bytes were copied";
    Zorvel_ReaderDestroy(reader);
}

TEST(ReaderC, InPlaceFeedsInPiecesKeepWhatSpansThem) {
    // Each piece lives only until the next feed has returned: a packet
    // that spans two pieces comes out whole all the same.
    const Bytes stream = DamagedStream(9);
    const auto expected = ReadWithC(stream, stream.size());
    ZorvelReader *reader = nullptr;
    ASSERT_EQ(Zorvel_ReaderCreate(nullptr, &reader), ZORVEL_OK);
    std::vector<CEvent> events;
    Bytes previous;
    for (size_t at = 0; at < stream.size(); at += 777) {
        Bytes piece(stream.begin() + static_cast<ptrdiff_t>(at),
                    stream.begin() + static_cast<ptrdiff_t>(std::min(at + 777, stream.size())));
        ASSERT_EQ(Zorvel_ReaderFeedInPlace(reader, piece.data(), piece.size()), ZORVEL_OK);
        // Runs after the new feed has returned but before draining, so an event still pointing
        // into the old piece would carry 0xEE bytes and fail the final comparison. In the first
        // round `previous` is empty and nothing is filled.
        std::fill(previous.begin(), previous.end(), 0xEE);  // gone, as far as the reader may know
        // Swapping exchanges the storage without moving the bytes, so the address just fed stays
        // valid through the drain and the next feed. The last piece likewise stays alive in
        // `previous` through the finish and the final drain.
        previous.swap(piece);
        for (auto &e : DrainC(reader)) events.push_back(e);
    }
    Zorvel_ReaderFinish(reader);
    for (auto &e : DrainC(reader)) events.push_back(e);
    Zorvel_ReaderDestroy(reader);
    EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace zorvel::test
