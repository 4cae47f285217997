// Zorvel_CheckPacketStart through the exported interface, each input in a
// buffer of exactly the bytes given, against an unreadable page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "case_name.h"
#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;
// 64 MiB is 67108864, which fits in 32 bits, so the prefix test can also use it as a length word:
// 4 + L is then four bytes above the maximum.
constexpr uint64_t kMax = uint64_t{64} << 20;

struct Checked {
    int32_t result;
    uint64_t size;
};

// Both fields start with values that no case expects. The call always replaces result, but 0xDEAD
// stays in size if the function fails to store one, so even an expected size of 0 proves a write.
// An empty input goes in as a null pointer with count 0.
Checked Check(const Bytes &bytes, uint64_t maxPacketSize = kMax, Guard guard = Guard::After) {
    GuardedBuffer buffer(bytes, guard);
    Checked checked{-7, 0xDEAD};
    checked.result = Zorvel_CheckPacketStart(bytes.empty() ? nullptr : buffer.data(), buffer.size(),
                                             maxPacketSize, &checked.size);
    EXPECT_EQ(buffer.bytes(), bytes) << "the check writes nothing";
    return checked;
}

// Just the 20 header bytes of a packet whose length word says `length`.
Bytes Header(uint32_t length, uint8_t extensionWords = 0, const char *code = "h264") {
    // The built packet supplies valid codec and extension fields. The cut to 20 bytes drops
    // whatever the extension count announces, so the header can promise far more than the buffer
    // holds.
    Bytes header = PacketBuilder().Codec(code).ExtensionWords(extensionWords).Build();
    header.resize(20);
    // Overwrites the length from Build(), most significant byte first: 1000000 is stored as 00 0F
    // 42 40. No check is made here, so impossible lengths such as 0 or 15 can be written too.
    for (int i = 0; i < 4; ++i) {
        header[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    return header;
}

// The expected size counts the four bytes of the length word as well, so it is 4 + L for a framed
// packet, and 0 where the answer is ZORVEL_START_NONE.
struct StartCase {
    const char *what;
    Bytes bytes;
    uint64_t maxPacketSize;
    int32_t result;
    uint64_t size;
};

class PacketStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(PacketStart, FramesFromTheFirst20Bytes) {
    const StartCase &c = GetParam();
    // The answer must not depend on which side of the bytes the guard lies.
    for (Guard guard : {Guard::After, Guard::Before}) {
        const Checked checked = Check(c.bytes, c.maxPacketSize, guard);
        EXPECT_EQ(checked.result, c.result);
        EXPECT_EQ(checked.size, c.size);
    }
}

// The cases sit on both sides of two limits: 16 + 4E <= L and 4 + L <= maximum. With E = 255 the
// first needs L >= 1036, so 1036 frames as 1040 bytes and 1035 is refused. For L = 0xFFFFFFFF the
// sum is 0x100000003, which a 32-bit addition would wrap to 3.
INSTANTIATE_TEST_SUITE_P(
    Framing, PacketStart,
    ::testing::Values(
        StartCase{"whole packet of a known codec", PacketBuilder().Tlv({0xE3}).Payload(9).Build(),
                  kMax, ZORVEL_START_PACKET, 4 + 16 + 4 + 9},
        StartCase{"shortest packet", Header(16), kMax, ZORVEL_START_PACKET, 20},
        StartCase{"only the header of a long packet", Header(1000000, 255), kMax,
                  ZORVEL_START_PACKET, 1000004},
        StartCase{"unknown codec frames all the same", Header(40, 2, "h266"), kMax,
                  ZORVEL_START_UNKNOWN_CODEC, 44},
        StartCase{"codes are case-sensitive", Header(16, 0, "H264"), kMax,
                  ZORVEL_START_UNKNOWN_CODEC, 20},
        StartCase{"length word 15", Header(15), kMax, ZORVEL_START_NONE, 0},
        StartCase{"length word 0", Header(0), kMax, ZORVEL_START_NONE, 0},
        StartCase{"16 + 4E just fits", Header(16 + 4 * 255, 255), kMax, ZORVEL_START_PACKET,
                  20 + 4 * 255},
        StartCase{"16 + 4E one above L", Header(15 + 4 * 255, 255), kMax, ZORVEL_START_NONE, 0},
        StartCase{"4 + L equal to the maximum", Header(96), 100, ZORVEL_START_PACKET, 100},
        StartCase{"4 + L one above the maximum", Header(97), 100, ZORVEL_START_NONE, 0},
        StartCase{"maximum of the shortest packet", Header(16), 20, ZORVEL_START_PACKET, 20},
        StartCase{"maximum below any packet", Header(16), 19, ZORVEL_START_NONE, 0},
        StartCase{"maximum 0", Header(16), 0, ZORVEL_START_NONE, 0},
        StartCase{"largest length word, no maximum", Header(0xFFFFFFFF, 255), UINT64_MAX,
                  ZORVEL_START_PACKET, 0x100000003},
        StartCase{"largest length word, 64 MiB maximum", Header(0xFFFFFFFF, 255), kMax,
                  ZORVEL_START_NONE, 0}),
    CaseName());

// Every count below 20: NEED_MORE with the bytes missing, unless the length
// word already rules the packet out.
TEST(PacketStartPrefix, NeedsMoreUntil20BytesOrAVerdict) {
    struct Row {
        const char *what;
        Bytes header;
        // Applies from 4 to 19 available bytes; with fewer, every row expects
        // ZORVEL_START_NEED_MORE.
        int32_t fromFourBytes;  // the answer once the length word is there
    };
    const Row rows[] = {
        {"plausible", Header(5000, 3), ZORVEL_START_NEED_MORE},
        {"unknown codec", Header(5000, 3, "abcd"), ZORVEL_START_NEED_MORE},
        {"E past L (only byte 19 tells)", Header(16, 1), ZORVEL_START_NEED_MORE},
        {"length word below 16", Header(12), ZORVEL_START_NONE},
        {"above the maximum", Header(uint32_t{kMax}), ZORVEL_START_NONE},
    };
    for (const Row &row : rows) {
        // Stops at 19 bytes, so byte 19 is never supplied. That is why the row with L = 16 and E =
        // 1, which needs L >= 20, still asks for more.
        for (size_t available = 0; available < 20; ++available) {
            SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(available) + " bytes");
            const Bytes prefix(row.header.begin(), row.header.begin() + static_cast<long>(available));
            const Checked checked = Check(prefix);
            const int32_t want = available < 4 ? ZORVEL_START_NEED_MORE : row.fromFourBytes;
            EXPECT_EQ(checked.result, want);
            // The missing count runs up to the full 20-byte header, even while the length word is
            // incomplete: 3 bytes available gives 17. A refusal gives 0.
            EXPECT_EQ(checked.size, want == ZORVEL_START_NEED_MORE ? 20 - available : 0);
        }
    }
}

TEST(PacketStartArguments, RefusesMissingPointers) {
    const Bytes header = Header(16);
    // 77 is neither 0 nor 20, so a write by a refused call would show.
    uint64_t size = 77;
    EXPECT_EQ(Zorvel_CheckPacketStart(header.data(), header.size(), kMax, nullptr),
              ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_CheckPacketStart(nullptr, 1, kMax, &size), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(size, 77u) << "nothing written on an argument error";
    // No bytes at all is a legitimate question.
    EXPECT_EQ(Zorvel_CheckPacketStart(nullptr, 0, kMax, &size), ZORVEL_START_NEED_MORE);
    // The same variable still held 77, so 20 shows that this call did store its answer.
    EXPECT_EQ(size, 20u);
}

}  // namespace
}  // namespace zorvel::test
