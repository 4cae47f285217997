// The stream reader when memory runs out: the call that needed it says
// ZORVEL_E_MEMORY, nothing before it is lost, and the reader goes on as if
// nothing happened once memory is there again.
#include "zorvel.h"

#include <gtest/gtest.h>

#include <vector>

#include "counting_allocator.h"
#include "packet_builder.h"
#include "recording.h"

namespace zorvel::test {
namespace {

// The defaulted comparison covers kind, offset and size, so two runs are equal only if their
// events agree in order and in place.
struct Seen {
    uint32_t kind;
    uint64_t offset, size;
    bool operator==(const Seen &) const = default;
};

void Drain(ZorvelReader *reader, std::vector<Seen> &events) {
    ZorvelStreamEvent e;
    // Set before the first call and kept for the whole loop. Events are appended, so repeated
    // drains build one continuous list.
    e.structSize = sizeof e;
    while (Zorvel_ReaderNext(reader, &e) == 1) events.push_back({e.kind, e.offset, e.size});
}

TEST(ReaderOutOfMemory, CreateSaysSo) {
    // Starts non-null and is never followed, so the null found below can only have been written by
    // the failing create.
    ZorvelReader *reader = reinterpret_cast<ZorvelReader *>(uintptr_t{1});
    RefuseAllocationsAbove(0);
    const int32_t status = Zorvel_ReaderCreate(nullptr, &reader);
    // Lifted before the checks, because the test framework may allocate while it reports a
    // failure.
    AllowAllocations();
    EXPECT_EQ(status, ZORVEL_E_MEMORY);
    EXPECT_EQ(reader, nullptr);
}

TEST(ReaderOutOfMemory, FeedSaysSoAndLosesNothing) {
    const Bytes small = Concatenate(MixedPackets(20, 3));
    const Bytes big = PacketBuilder().Payload(200000, 0x44).Build();  // needs a larger buffer
    const Bytes after = Concatenate(MixedPackets(5, 4));

    auto read = [&](bool refuse) {
        ZorvelReader *reader = nullptr;
        EXPECT_EQ(Zorvel_ReaderCreate(nullptr, &reader), ZORVEL_OK);
        std::vector<Seen> events;
        EXPECT_EQ(Zorvel_ReaderFeed(reader, small.data(), small.size()), ZORVEL_OK);
        Drain(reader, events);
        const size_t before = events.size();
        if (refuse) {
            // 64 KiB is well below the 200000-byte payload, yet far above what the small event
            // list asks for, so the test's own vector can still grow.
            RefuseAllocationsAbove(64 * 1024);
            EXPECT_EQ(Zorvel_ReaderFeed(reader, big.data(), big.size()), ZORVEL_E_MEMORY);
            Drain(reader, events);
            AllowAllocations();
            EXPECT_EQ(events.size(), before) << "the refused bytes were taken";
        }
        // The refused call took nothing, so the same bytes are fed again from their start.
        EXPECT_EQ(Zorvel_ReaderFeed(reader, big.data(), big.size()), ZORVEL_OK);
        EXPECT_EQ(Zorvel_ReaderFeed(reader, after.data(), after.size()), ZORVEL_OK);
        Zorvel_ReaderFinish(reader);
        Drain(reader, events);
        Zorvel_ReaderDestroy(reader);
        return events;
    };
    const auto expected = read(false);
    // 20 small packets, the big one and 5 after it. The fixed count also keeps two empty runs from
    // passing as equal.
    ASSERT_EQ(expected.size(), 26u);
    EXPECT_EQ(read(true), expected);
}

}  // namespace
}  // namespace zorvel::test
