// Readers are independent of each other: eight threads, each with a reader
// of its own, read the same bytes in place at once and see the events one
// reader sees alone.
#include "zorvel.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "packet_builder.h"
#include "recording.h"

namespace zorvel::test {
namespace {

struct Seen {
    uint32_t kind;
    uint64_t offset, size;
    bool operator==(const Seen &) const = default;
};

std::vector<Seen> Read(uint8_t *bytes, size_t size, size_t chunk) {
    ZorvelReader *reader = nullptr;
    if (Zorvel_ReaderCreate(nullptr, &reader) != ZORVEL_OK) return {};
    std::vector<Seen> events;
    ZorvelStreamEvent e;
    e.structSize = sizeof e;
    for (size_t at = 0; at < size; at += chunk) {
        Zorvel_ReaderFeedInPlace(reader, bytes + at, std::min(chunk, size - at));
        while (Zorvel_ReaderNext(reader, &e) == 1) events.push_back({e.kind, e.offset, e.size});
    }
    Zorvel_ReaderFinish(reader);
    while (Zorvel_ReaderNext(reader, &e) == 1) events.push_back({e.kind, e.offset, e.size});
    Zorvel_ReaderDestroy(reader);
    return events;
}

TEST(ReaderThreads, EightReadersOnTheSameBytes) {
    std::vector<Bytes> packets = MixedPackets(3000, 8);
    std::mt19937 random(8);
    for (size_t i = 50; i < packets.size(); i += 97) {
        packets[i].resize(packets[i].size() - 1 - random() % 10);  // damage to search through
    }
    Bytes stream = Concatenate(packets);
    const auto expected = Read(stream.data(), stream.size(), stream.size());
    ASSERT_GT(expected.size(), packets.size());
    std::vector<std::vector<Seen>> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] { seen[t] = Read(stream.data(), stream.size(), t == 0 ? stream.size() : 997 * t); });
    }
    for (auto &thread : threads) thread.join();
    for (const auto &events : seen) EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace zorvel::test
