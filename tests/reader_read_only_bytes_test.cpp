// Bytes fed in place that nobody writes stay unwritten: the reader puts back
// only the bytes a parse changed, so a caller's private file mapping is not
// copied page by page, and readers sharing bytes do not write them.
#include "zorvel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "recording.h"

namespace zorvel::test {
namespace {

// Sound packets with damage between them, so that the reader searches bytes
// it has handed out (inside packets, and again after damage).
Bytes DamagedPackets() {
    std::vector<Bytes> packets = MixedPackets(60, 11);
    packets[10].erase(packets[10].begin() + 30, packets[10].begin() + 33);  // bytes lost
    packets[25].insert(packets[25].begin(), 13, 0xA5);                      // garbage before
    packets[40][3] = static_cast<uint8_t>(packets[40][3] - 8);              // a wrong length word
    return Concatenate(packets);
}

TEST(ReaderReadOnlyBytes, NothingIsWrittenWhereNoParseWrote) {
    const GuardedBuffer stream(DamagedPackets());
    // The stream's pages become read-only: any write faults.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t>(stream.data()) & ~(page - 1);
    const auto length = reinterpret_cast<uintptr_t>(stream.data()) + stream.size() - first;
    ASSERT_EQ(mprotect(reinterpret_cast<void *>(first), length, PROT_READ), 0);

    for (const uint32_t searchInside : {1u, 0u}) {
        ZorvelReaderOptions options{};
        options.structSize = sizeof options;
        options.searchInsidePackets = searchInside;
        ZorvelReader *reader = nullptr;
        ASSERT_EQ(Zorvel_ReaderCreate(&options, &reader), ZORVEL_OK);
        ASSERT_EQ(Zorvel_ReaderFeedInPlace(reader, stream.data(), stream.size()), ZORVEL_OK);
        ASSERT_EQ(Zorvel_ReaderFinish(reader), ZORVEL_OK);
        ZorvelStreamEvent event;
        event.structSize = sizeof event;
        size_t packets = 0;
        while (Zorvel_ReaderNext(reader, &event) == 1) {
            packets += event.kind == ZORVEL_EVENT_PACKET ? 1 : 0;
        }
        EXPECT_GE(packets, 55u);
        Zorvel_ReaderDestroy(reader);
    }
    ASSERT_EQ(mprotect(reinterpret_cast<void *>(first), length, PROT_READ | PROT_WRITE), 0);
}

}  // namespace
}  // namespace zorvel::test
