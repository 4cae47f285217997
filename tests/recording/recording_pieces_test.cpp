// The pieces of tools/recording that the inspector, the exporter, the report
// and the Python extension share: where a recording is cut for threads,
// reads at an offset, and the words of their messages.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counted_nouns.h"
#include "damage_sentences.h"
#include "packet_builder.h"
#include "piece_cuts.h"
#include "read_at.h"

namespace {

using zorvel::recording::FindCut;
using zorvel::recording::RecordingBytes;
using zorvel::test::Bytes;
using zorvel::test::PacketBuilder;

constexpr uint64_t kMaxPacket = uint64_t{64} << 20;

// `count` video packets of 200 payload bytes (0x41: no byte there starts a
// plausible length word), then `tail`.
Bytes Recording(size_t count, const Bytes &tail = {}) {
    Bytes all;
    for (size_t i = 0; i < count; ++i) {
        const Bytes packet = PacketBuilder().Codec("h264").Payload(Bytes(200, 0x41)).Build();
        all.insert(all.end(), packet.begin(), packet.end());
    }
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// The same bytes two ways: in memory, and read a window at a time.
std::vector<uint64_t> CutsEveryWay(const Bytes &bytes, uint64_t nominal, uint64_t piece) {
    std::vector<uint8_t> window;
    const RecordingBytes memory{bytes.data(), bytes.size(), nullptr};
    const RecordingBytes read{nullptr, bytes.size(), [&bytes](uint64_t at, uint8_t *out, size_t count) {
                                  const size_t got = at >= bytes.size() ? 0 : std::min(count, size_t(bytes.size() - at));
                                  std::copy_n(bytes.data() + at, got, out);
                                  return got;
                              }};
    return {FindCut(memory, nominal, piece, kMaxPacket, window), FindCut(read, nominal, piece, kMaxPacket, window)};
}

TEST(PieceCuts, CutAtTheFirstPacketStartFromTheNominalOffset) {
    const Bytes bytes = Recording(100);
    const uint64_t size = PacketBuilder().Codec("h264").Payload(Bytes(200, 0x41)).Build().size();
    ASSERT_EQ(size, 224u);
    // 1000 lies inside the fifth packet: the sixth starts at 1120.
    EXPECT_EQ(CutsEveryWay(bytes, 1000, 4096), (std::vector<uint64_t>{1120, 1120}));
    // A nominal offset on a packet start is the cut.
    EXPECT_EQ(CutsEveryWay(bytes, 2240, 4096), (std::vector<uint64_t>{2240, 2240}));
    // The last packet, ending where the recording ends.
    EXPECT_EQ(CutsEveryWay(bytes, 22170, 4096), (std::vector<uint64_t>{22176, 22176}));
}

TEST(PieceCuts, NoCutWithinHalfAPieceOfDamageOrWhereTheNextPacketRunsPastTheEnd) {
    // 300 bytes no packet starts in, after 10 packets: nothing within half a
    // piece of 400 from 2240; the packet after them is found with a larger piece.
    const Bytes damaged = Recording(10, zorvel::test::Concat({Bytes(300, 0x41), Recording(10)}));
    EXPECT_EQ(CutsEveryWay(damaged, 2240, 400), (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(CutsEveryWay(damaged, 2240, 1200), (std::vector<uint64_t>{2540, 2540}));
    // Further than one window's read (64 KiB) from the nominal offset.
    const Bytes far = Recording(10, zorvel::test::Concat({Bytes(70000, 0x41), Recording(10)}));
    EXPECT_EQ(CutsEveryWay(far, 2240, uint64_t{1} << 20), (std::vector<uint64_t>{72240, 72240}));
    // A packet followed by one cut short is no cut (nor is the one cut short).
    Bytes cut = Recording(10);
    const Bytes last = Recording(1);
    cut.insert(cut.end(), last.begin(), last.begin() + 100);
    EXPECT_EQ(CutsEveryWay(cut, 2010, 4096), (std::vector<uint64_t>{0, 0}));
}

TEST(PieceCuts, PiecesMeetOnlyOnTheSamePacket) {
    EXPECT_TRUE(zorvel::recording::PiecesMeet(224, 224));
    EXPECT_FALSE(zorvel::recording::PiecesMeet(224, 400));
    EXPECT_FALSE(zorvel::recording::PiecesMeet(0, 0));  // an event across the cut, and no packet at it
}

TEST(ReadAt, ReadsUpToTheEndAndReportsAFailedRead) {
    char path[] = "/tmp/zorvel-read-at-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    ASSERT_EQ(::write(fd, "0123456789", 10), 10);
    uint8_t out[16] = {};
    int error = -1;
    EXPECT_EQ(zorvel::recording::ReadAt(fd, 4, out, 3, &error), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 3), "456");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(zorvel::recording::ReadAt(fd, 6, out, 16, &error), 4u);  // the file ends
    EXPECT_EQ(error, 0);
    EXPECT_EQ(zorvel::recording::ReadAt(fd, 20, out, 16, &error), 0u);
    EXPECT_EQ(error, 0);
    ::close(fd);
    EXPECT_EQ(zorvel::recording::ReadAt(fd, 0, out, 16, &error), 0u);
    EXPECT_EQ(error, EBADF);
}

TEST(Words, CountedNounsAndDamageSentences) {
    using zorvel::recording::Counted;
    EXPECT_EQ(Counted(0, "packet"), "0 packets");
    EXPECT_EQ(Counted(1, "packet"), "1 packet");
    EXPECT_EQ(Counted(2, "malformed packet"), "2 malformed packets");
    EXPECT_EQ(Counted(3, "entry", "entries"), "3 entries");
    EXPECT_EQ(Counted(1, "entry", "entries"), "1 entry");

    std::string text;
    zorvel::recording::AppendSkipped(text, 20, 1, ZORVEL_REASON_NONE);
    EXPECT_EQ(text, "skipped 1 byte at offset 20");
    text.clear();
    zorvel::recording::AppendSkipped(text, 18446744073709551615u, 3, ZORVEL_REASON_SHORT_BUFFER);
    EXPECT_EQ(text, std::string("skipped 3 bytes at offset 18446744073709551615: ") +
                        Zorvel_ReasonText(ZORVEL_REASON_SHORT_BUFFER));
    text.clear();
    zorvel::recording::AppendTruncated(text, 40, 1);
    EXPECT_EQ(text, "truncated packet at offset 40: 1 bytes missing");
    text.clear();
    zorvel::recording::AppendDamaged(text, 0, 120, 400);
    EXPECT_EQ(text, "damaged packet at offset 0: it covers 120 bytes, its length word claimed 400");
}

}  // namespace
