// Zorvel_Parse and Zorvel_GetEveryAudioInfo through the exported interface,
// with every packet in a buffer of exactly 4 + L bytes against an unreadable
// page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_name.h"
#include "guarded_buffer.h"
#include "packet_builder.h"
#include "time_zone_scope.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

// One decode with what it left behind. The info.data pointer belongs to a buffer that is local to
// ParseGuarded, so callers may copy or compare it but must not read through it.
struct Parsed {
    int32_t status;
    PacketInfo info;
    Bytes after;  // the packet bytes after the call
};

Parsed ParseGuarded(const Bytes &packet, GuardedBuffer::Guard guard = GuardedBuffer::Guard::After) {
    GuardedBuffer buffer(packet, guard);
    Parsed parsed{};
    // The fill comes before data is set, or it would overwrite the pointer. A field the call fails
    // to write then shows up as 0x5A bytes instead of passing as zero.
    std::memset(&parsed.info, 0x5A, sizeof parsed.info);  // Zorvel_Parse must clear it
    parsed.info.data = buffer.data();
    parsed.status = Zorvel_Parse(&parsed.info);
    EXPECT_EQ(parsed.info.data, buffer.data());
    // Copied back because a decode may write into the packet: an AMR rate block is rewritten in
    // place. The malformed-packet tests compare this copy with their input to show that a failure
    // writes nothing.
    parsed.after = buffer.bytes();
    return parsed;
}

// Compares whole records byte by byte, padding included, which is why the expected record is
// cleared with memset and not with an initializer. Only data and payloadLength may differ from
// zero.
bool AllZeroExceptData(const PacketInfo &info, uint32_t payloadLength) {
    PacketInfo expected;
    std::memset(&expected, 0, sizeof expected);
    expected.data = info.data;
    expected.payloadLength = payloadLength;
    return std::memcmp(&expected, &info, sizeof info) == 0;
}

// --- length word, extension words, codec -------------------------------

struct MalformedCase {
    const char *what;
    Bytes packet;
    // Not zero only where the length check passed and the codec lookup failed. An unknown code
    // with 3 payload bytes leaves 3 here, while headerLength must still be zero.
    uint32_t payloadLengthLeft;  // what a failure leaves behind
};

class MalformedPacket : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPacket, FailsAndLeavesOnlyWhatItHadWritten) {
    const MalformedCase &c = GetParam();
    const Parsed parsed = ParseGuarded(c.packet);
    EXPECT_EQ(parsed.status, ZORVEL_ERROR);
    EXPECT_TRUE(AllZeroExceptData(parsed.info, c.payloadLengthLeft));
    EXPECT_EQ(parsed.after, c.packet) << "a failed decode writes nothing into the packet";
}

// A packet that stops wherever its length word says: length 15 gives 19 bytes, the last at index
// 18, so reading the extension count at byte 19 would hit the guard page.
Bytes LengthOnly(uint32_t length) {
    Bytes packet = PacketBuilder().Codec("metx").LengthWord(length).Build();
    return packet;
}

// The smallest valid length word is 16 plus 4 for each extension word. Eight extension bytes make
// E = 2 and a minimum of 24, so 23 must fail, and before payloadLength is written, as 23 - 24
// would wrap around.
INSTANTIATE_TEST_SUITE_P(
    Header, MalformedPacket,
    ::testing::Values(
        MalformedCase{"length word 0", LengthOnly(0), 0},
        // 1 to 15: the packet ends before byte 19, which must not be read.
        MalformedCase{"length word 1", LengthOnly(1), 0},
        MalformedCase{"length word 15", LengthOnly(15), 0},
        MalformedCase{"one byte short of 16 + 4E",
                      PacketBuilder().Codec("metx").Extension(Bytes(8, 0)).LengthWord(23).Build(), 0},
        MalformedCase{"code not in the table", PacketBuilder().Codec("h266").Payload(3).Build(), 3},
        MalformedCase{"codes are case-sensitive", PacketBuilder().Codec("H264").Payload(1).Build(), 1},
        MalformedCase{"dmyv in lower case", PacketBuilder().Codec("dmyv").Build(), 0}),
    CaseName());

// A block that its own bits announce beyond byte 3 + L: the fixed header is
// decoded, nothing of the block is, and the packet is not written.
struct OverrunCase {
    const char *what;
    Bytes packet;
};

class BlockOverrun : public ::testing::TestWithParam<OverrunCase> {};

// Unlike the malformed packets, these get past the codec lookup, so the header fields stay filled
// in although the call fails. Callers therefore have to check the status and not judge by the
// fields. The expected timestamp is the one the builder uses when a case sets none.
TEST_P(BlockOverrun, FailsBeforeTheBlock) {
    const OverrunCase &c = GetParam();
    const Parsed parsed = ParseGuarded(c.packet);
    EXPECT_EQ(parsed.status, ZORVEL_ERROR);
    EXPECT_EQ(parsed.info.headerLength, 20u + 4u * c.packet[19]);
    EXPECT_EQ(parsed.info.timestamp, 1700000000u);
    EXPECT_EQ(parsed.info.frameCount, 0u);
    EXPECT_EQ(parsed.info.sameFrameSize, 0u);
    const MotionWindowInfo zero{};
    EXPECT_EQ(std::memcmp(&parsed.info.motion, &zero, sizeof zero), 0);
    EXPECT_EQ(parsed.after, c.packet);
}

// Sizes start at byte 22, two bytes each, so five need bytes 22..31 where the packet ends at 23.
// The AMR case lacks only its channel byte, 27. The extra value case has no rate block, so byte 24
// is skipped and the value needs 25..27, one byte too many. In the window 2 case, window 1 takes
// bits 2..49 of the block, and the 0x20 in byte 26 is bit 50, which enables window 2. Its data
// runs to bit 98, but only 64 bits are there.
INSTANTIATE_TEST_SUITE_P(
    Header, BlockOverrun,
    ::testing::Values(
        OverrunCase{"video without byte 20", PacketBuilder().Codec("h264").Extension({}).Build()},
        OverrunCase{"three windows in a 30-byte packet",
                    PacketBuilder().Codec("h264").Extension({0xE0}).Payload(6).Build()},
        OverrunCase{"window 2 beyond the packet",
                    PacketBuilder().Codec("jpeg").Extension({0x40, 0, 0, 0, 0, 0, 0x20, 0}).Build()},
        OverrunCase{"audio sizes beyond the packet",
                    PacketBuilder().Codec("G711").Extension({0x00, 0x05, 0x00, 0x10}).Build()},
        OverrunCase{"audio without its first size",
                    PacketBuilder().Codec("G711").Extension({}).Payload(3).Build()},
        OverrunCase{"AMR rate block beyond the packet",
                    PacketBuilder().Codec("SAMR").Extension({0x40, 0x01, 0x00, 0x10}).Payload(3).Build()},
        OverrunCase{"extra value beyond the packet",
                    PacketBuilder().Codec("G711").Extension({0x20, 0x01, 0x00, 0x10}).Payload(3).Build()}),
    CaseName());

// Twenty bytes with E = 0 and a length word of 16. A metadata codec is used because it needs no
// block at byte 20; a video codec fails on the same size.
TEST(Header, MinimalPacketIsWellFormed) {
    const Parsed parsed = ParseGuarded(PacketBuilder().Codec("metx").Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.info.headerLength, 20u);
    EXPECT_EQ(parsed.info.payloadLength, 0u);
    EXPECT_EQ(parsed.info.codecType, CodecMetx);
}

// The boundary the malformed case misses by one: E = 2 gives 16 + 8 = 24, and a length word of 24
// leaves a payload of 0.
TEST(Header, LengthWordOfExactly16Plus4EHasNoPayload) {
    const Parsed parsed =
        ParseGuarded(PacketBuilder().Codec("h264").Extension(Bytes(8, 0)).Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.info.headerLength, 28u);
    EXPECT_EQ(parsed.info.payloadLength, 0u);
}

// The rate and channel count are the codec's defaults, expected when the packet carries no rate
// block. Zero means that the codec has no default.
struct CodecCase {
    const char *code;
    uint32_t value;
    uint32_t sampleRate;
    uint8_t channels;
};

// Two codes may share one value, as G711 and PCMU do, so the code cannot be recovered from
// codecType. Codes are four characters, hence the trailing space in "aac ".
TEST(Header, CodecTable) {
    // The values as the wire table has them, not the header's names for them.
    const CodecCase cases[] = {
        {"jpeg", 0x1, 0, 0},        {"h263", 0x2, 0, 0},
        {"mp4v", 0x4, 0, 0},        {"h264", 0x8, 0, 0},
        {"h265", 0x10, 0, 0},       {"DMYV", 0xFF, 0, 0},
        {"7221", 0x100, 16000, 1},  {"729A", 0x200, 8000, 1},
        {"aac ", 0x400, 0, 0},      {"GAMR", 0x800, 8000, 1},
        {"SAMR", 0x1000, 8000, 1},  {"G711", 0x2000, 8000, 1},
        {"PCMU", 0x2000, 8000, 1},  {"PCMA", 0x4000, 8000, 1},
        {"G726", 0x8000, 0, 0},     {"DMYA", 0xFF00, 8000, 1},
        {"metx", 0x20000, 0, 0},    {"metj", 0x40000, 0, 0},
    };
    for (const CodecCase &c : cases) {
        const Parsed parsed = ParseGuarded(PacketBuilder().Codec(c.code).Build());
        ASSERT_EQ(parsed.status, ZORVEL_OK) << c.code;
        EXPECT_EQ(parsed.info.codecType, c.value) << c.code;
        EXPECT_EQ(parsed.info.sampleRate, c.sampleRate) << c.code;
        EXPECT_EQ(parsed.info.channels, c.channels) << c.code;
    }
}

// --- fixed header fields ------------------------------------------------

TEST(Header, FixedFields) {
    // The timestamp must come back unchanged although no time zone is set here, so 0x30 has to
    // mark it as local already; otherwise the result would depend on the host. Milliseconds are
    // passed through without a range check, as 0xFFFE shows.
    const Parsed parsed = ParseGuarded(PacketBuilder()
                                           .Codec("metj")
                                           .Byte8(0xA7)
                                           .Byte10(0x30)
                                           .Timestamp(0x11223344)
                                           .Milliseconds(0xFFFE)
                                           .Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.info.byte8High, 0xAu);
    EXPECT_EQ(parsed.info.byte8Low, 0x7u);
    EXPECT_EQ(parsed.info.byte10Bit4, 1u);
    EXPECT_EQ(parsed.info.isLocalTime, 1u);
    EXPECT_EQ(parsed.info.timestamp, 0x11223344u);
    EXPECT_EQ(parsed.info.milliseconds, 0xFFFEu);
}

// Bit 1 of byte 10 switches the widening on. In the first row the low nibble of byte 8 gives 0x05,
// bit 0 of byte 10 adds 0x80 and the top three bits of byte 11 add 0x70, which makes 0xF5. The
// last row also shows that the high nibble of byte 8 does not leak in.
TEST(Header, Byte8LowIsWidenedByByte10Bit1) {
    struct {
        uint8_t byte8, byte10, byte11;
        uint32_t expected;
    } const rows[] = {
        {0x05, 0x23, 0xE0, 0xF5},  // bit 7 from byte 10 bit 0, bits 6..4 from byte 11
        {0x05, 0x21, 0xE0, 0x05},  // widening off: byte 11 and byte 10 bit 0 ignored
        {0xFF, 0x22, 0x1F, 0x0F},  // byte 11 bits 4..0 are not widening bits
    };
    for (const auto &row : rows) {
        const Parsed parsed = ParseGuarded(
            PacketBuilder().Codec("metx").Byte8(row.byte8).Byte10(row.byte10).Byte11(row.byte11).Build());
        ASSERT_EQ(parsed.status, ZORVEL_OK);
        EXPECT_EQ(parsed.info.byte8Low, row.expected) << std::hex << int(row.byte10);
    }
}

// Bits 7 and 6 of byte 10 move down to bits 1 and 0, while bits 3 and 2 stay where they are. So
// 0xCC becomes 0x03 | 0x0C = 0x0F, and 0x33, which has none of the four, gives 0.
TEST(Header, IoStatusTakesFourBitsOfByte10) {
    const std::pair<uint8_t, uint32_t> rows[] = {{0xCC, 0x0F}, {0x80, 0x02}, {0x40, 0x01},
                                                 {0x04, 0x04}, {0x08, 0x08}, {0x33, 0x00}};
    for (const auto &[byte10, expected] : rows) {
        const Parsed parsed =
            ParseGuarded(PacketBuilder().Codec("metx").Byte10(byte10 | 0x20).Build());
        EXPECT_EQ(parsed.info.ioStatus, expected) << std::hex << int(byte10);
    }
}

// --- timestamps and the host time zone ------------------------------------

struct TimeZoneCase {
    // A POSIX zone string, whose sign is the reverse of the usual one: "UTC-8" lies eight hours
    // east of UTC and adds 28800 seconds.
    const char *tz;
    uint32_t expected;  // timestamp after decoding a UTC timestamp of 1000000
};

// The daylight saving row tells the two offsets apart: the standard offset of five hours gives
// 1000000 - 18000 = 982000, while the daylight offset would give 985600. After the conversion
// isLocalTime must read 1, so a caller does not shift the time again.
TEST(Header, UtcTimestampBecomesHostStandardTime) {
    const TimeZoneCase cases[] = {
        {"UTC0", 1000000},
        {"UTC-8", 1028800},
        // Daylight saving time all year: still only the standard offset.
        {"EST5EDT,0/0,J365/25", 982000},
        {"IST-5:30", 1019800},
        {"NST3:30", 987400},
    };
    for (const TimeZoneCase &c : cases) {
        TimeZoneScope zone(c.tz);
        const Parsed parsed =
            ParseGuarded(PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(1000000).Build());
        ASSERT_EQ(parsed.status, ZORVEL_OK);
        EXPECT_EQ(parsed.info.timestamp, c.expected) << c.tz;
        EXPECT_EQ(parsed.info.isLocalTime, 1u) << c.tz;
    }
}

// The zone is set to a nonzero offset on purpose. Under UTC a wrongly applied conversion would add
// 0 and go unnoticed.
TEST(Header, LocalTimestampIsKept) {
    TimeZoneScope zone("UTC-8");
    const Parsed parsed = ParseGuarded(PacketBuilder().Codec("metx").Timestamp(1000000).Build());
    EXPECT_EQ(parsed.info.timestamp, 1000000u);
    EXPECT_EQ(parsed.info.isLocalTime, 1u);
}

TEST(Header, ConversionWrapsAround) {
    TimeZoneScope zone("UTC-8");
    const Parsed parsed = ParseGuarded(
        PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(0xFFFFFFFFu - 100).Build());
    EXPECT_EQ(parsed.info.timestamp, 28699u);  // 2^32 - 101 + 28800, wrapped
}

// Guards against keeping the offset from an earlier call. The same packet gives 1000000 + 28800
// and then, three hours west of UTC, 1000000 - 10800.
TEST(Header, TimeZoneChangeIsSeenOnTheNextCall) {
    const Bytes packet = PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(1000000).Build();
    TimeZoneScope zone("UTC-8");
    EXPECT_EQ(ParseGuarded(packet).info.timestamp, 1028800u);
    zone.Set("UTC+3");
    EXPECT_EQ(ParseGuarded(packet).info.timestamp, 989200u);
    zone.Unset();  // the host's own zone: whatever the runtime says
    // Refreshes the C library's timezone variable before the expected value is computed from it.
    // It holds the standard offset in seconds west of UTC, hence the subtraction.
    tzset();
    EXPECT_EQ(ParseGuarded(packet).info.timestamp, static_cast<uint32_t>(1000000 - timezone));
}

// --- video: the legacy motion block --------------------------------------

TEST(Video, OnlyWindowOnePresent) {
    // An absent window takes up just its enable bit, so this window's data starts at bit 2 of the
    // block. The four coordinates differ so that a swap shows, and 1023 fills all ten bits.
    const Window w{true, 5, {16, 32, 256, 1023}};
    const Parsed parsed = ParseGuarded(PacketBuilder().Codec("h265").Window(1, w).TrailerBit(true).Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    const MotionWindowInfo &m = parsed.info.motion;
    EXPECT_EQ(m.windowEnabled[0], 0);
    EXPECT_EQ(m.windowEnabled[1], 1);
    EXPECT_EQ(m.windowEnabled[2], 0);
    EXPECT_EQ(m.windowAlert[1], 1);
    EXPECT_EQ(m.windowLevel[1], 5);
    EXPECT_EQ(m.windowRect[1][0], 16);
    EXPECT_EQ(m.windowRect[1][1], 32);
    EXPECT_EQ(m.windowRect[1][2], 256);
    EXPECT_EQ(m.windowRect[1][3], 1023);
    for (int k : {0, 2}) {
        EXPECT_EQ(m.windowAlert[k], 0);
        EXPECT_EQ(m.windowLevel[k], 0);
        EXPECT_EQ(m.windowRect[k][0] | m.windowRect[k][1] | m.windowRect[k][2] | m.windowRect[k][3], 0);
    }
    // The trailer bit has no fixed place; it follows the last window. Here that is bit 51: three
    // enable bits and one window of 48 bits (alert 1, level 7, coordinates 4 x 10) come first.
    EXPECT_EQ(parsed.info.motionTrailerBit, 1u);
    EXPECT_EQ(parsed.info.frameCount, 1u);
    EXPECT_EQ(parsed.info.sampleRate, 0u);
}

TEST(Video, ThreeWindowsEndOnByte38) {
    PacketBuilder builder;
    builder.Codec("DMYV").TrailerBit(true);
    for (unsigned k = 0; k < 3; ++k) {
        // Full and empty coordinates alternate, so a read that is off by one bit changes a
        // neighbour. The alert is set for window 2 only, and level and last coordinate depend on
        // k, so mixed-up windows are noticed too.
        builder.Window(k, Window{k == 2, static_cast<uint8_t>(127 - k), {1023, 0, 511, static_cast<uint16_t>(k)}});
    }
    const Bytes packet = builder.Build();
    ASSERT_EQ(packet[19], 5);  // bytes 20..39: the block fills 20..38
    // Three windows take 3 x 49 = 147 bits, so the trailer is bit 147 counted from the top of byte
    // 20. As 147 = 18 x 8 + 3, it lands in byte 38 at bit 4.
    EXPECT_EQ((packet[38] >> 4) & 1, 1) << "the trailer bit is bit 4 of the last byte";
    const Parsed parsed = ParseGuarded(packet);
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(parsed.info.motion.windowEnabled[k], 1);
        EXPECT_EQ(parsed.info.motion.windowAlert[k], k == 2 ? 1 : 0);
        EXPECT_EQ(parsed.info.motion.windowLevel[k], 127 - k);
        EXPECT_EQ(parsed.info.motion.windowRect[k][0], 1023);
        EXPECT_EQ(parsed.info.motion.windowRect[k][2], 511);
        EXPECT_EQ(parsed.info.motion.windowRect[k][3], k);
    }
    EXPECT_EQ(parsed.info.motionTrailerBit, 1u);
}

TEST(Video, BlockIsReadFromThePayloadWhenTheExtensionIsTooSmall) {
    // E = 0: the block lies in the payload, and is read there while it fits.
    const Window w{false, 9, {1, 2, 3, 4}};
    const Bytes block = PacketBuilder().Window(0, w).ExtensionArea();
    // Seven bytes are exactly enough for one window: 3 enable bits, 48 data bits and the trailer
    // make 52 bits. The payload holds nothing else, so a longer read would fault.
    const Bytes packet = PacketBuilder().Codec("h264").Extension({}).Payload(
        Bytes(block.begin(), block.begin() + 7)).Build();
    const Parsed parsed = ParseGuarded(packet);
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.info.headerLength, 20u);
    // The bytes read as a motion block still count as payload.
    EXPECT_EQ(parsed.info.payloadLength, 7u);
    EXPECT_EQ(parsed.info.motion.windowEnabled[0], 1);
    EXPECT_EQ(parsed.info.motion.windowLevel[0], 9);
    EXPECT_EQ(parsed.info.motion.windowRect[0][3], 4);
}

// --- audio: the audio block ----------------------------------------------

TEST(Audio, FrameSizesAreSteppedOverAndRateBlockRead) {
    // Five sizes fill bytes 22..31, so the rate block is found at 32 only if each of them is
    // stepped over.
    const Parsed parsed = ParseGuarded(PacketBuilder()
                                           .Codec("aac ")
                                           .Frames({100, 200, 300, 400, 500})
                                           .RateBlock(44100, 2)
                                           .Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.info.frameCount, 5u);
    EXPECT_EQ(parsed.info.sameFrameSize, 0u);
    EXPECT_EQ(parsed.info.sampleRate, 44100u);
    EXPECT_EQ(parsed.info.channels, 2);
    EXPECT_EQ(parsed.info.motion.windowEnabled[0], 0);
}

TEST(Audio, SameSizeHasOneSizeOnly) {
    const Parsed parsed =
        ParseGuarded(PacketBuilder().Codec("G726").FrameCount(5, 160, true).RateBlock(16000, 1).Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.info.sameFrameSize, 1u);
    EXPECT_EQ(parsed.info.frameCount, 5u);
    EXPECT_EQ(parsed.info.sampleRate, 16000u);  // rate block at 24, not at 32
}

// The codec's defaults apply when no rate block is present. For G726 and aac they are 0, so a
// caller has to be ready for an unknown rate or channel count.
TEST(Audio, DefaultsWithoutRateBlock) {
    EXPECT_EQ(ParseGuarded(PacketBuilder().Codec("PCMA").Frames({160}).Build()).info.sampleRate, 8000u);
    EXPECT_EQ(ParseGuarded(PacketBuilder().Codec("PCMA").Frames({160}).Build()).info.channels, 1);
    EXPECT_EQ(ParseGuarded(PacketBuilder().Codec("G726").Frames({160}).Build()).info.sampleRate, 0u);
    EXPECT_EQ(ParseGuarded(PacketBuilder().Codec("aac ").Frames({}).Build()).info.channels, 0);
}

TEST(Audio, AmrRateIsRewrittenTo8000InThePacket) {
    for (const char *code : {"SAMR", "GAMR"}) {
        const Bytes packet = PacketBuilder().Codec(code).Frames({13, 13}).RateBlock(16000, 3).Build();
        const Parsed parsed = ParseGuarded(packet);
        ASSERT_EQ(parsed.status, ZORVEL_OK);
        EXPECT_EQ(parsed.info.sampleRate, 8000u);
        EXPECT_EQ(parsed.info.channels, 3);
        // Comparing the whole packet shows that only the three rate bytes change and the channel
        // byte stays. The sizes end at 22 + 2 x 2 = 26, and 0x001F40 is 8000, high byte first, in
        // place of 16000.
        Bytes expected = packet;
        expected[26] = 0x00;  // S = 26 with two frame sizes
        expected[27] = 0x1F;
        expected[28] = 0x40;
        EXPECT_EQ(parsed.after, expected) << code;
    }
}

TEST(Audio, ExtraValueFollowsTheRateBlockOrSkipsOneByte) {
    struct {
        bool rate;
        bool flag;
    } const rows[] = {{false, true}, {true, false}, {true, true}};
    // With one frame size the audio block goes on at byte 24. A rate block fills 24..27 and the
    // value follows at 28; without one, byte 24 is skipped and the value starts at 25.
    for (const auto &row : rows) {
        PacketBuilder builder;
        builder.Codec("7221").Frames({40}).ExtraValue(0xABCDEF, row.flag);
        if (row.rate) builder.RateBlock(32000, 2);
        PacketInfo info{};
        Bytes packet = builder.Build();
        GuardedBuffer buffer(packet);
        // The nonzero fill makes the reserved bytes checked below meaningful: they read as 0 only
        // if the call clears them.
        std::memset(&info, 0x77, sizeof info);
        info.data = buffer.data();
        ASSERT_EQ(Zorvel_Parse(&info), ZORVEL_OK);
        const AudioExtInfo ext = ZorvelReadAudioExt(&info);
        EXPECT_EQ(ext.audioExtValue, 0xABCDEFu);
        EXPECT_EQ(ext.audioExtFlag, row.flag ? 1 : 0);
        for (uint8_t reserved : ext.reserved) EXPECT_EQ(reserved, 0);
        EXPECT_EQ(info.sampleRate, row.rate ? 32000u : 16000u);
    }
}

TEST(Audio, WithoutExtraValueTheRectStorageIsUntouched) {
    const Parsed parsed = ParseGuarded(PacketBuilder().Codec("G711").Frames({160}).Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    // The extra value shares storage with the motion rectangles, which audio packets do not use.
    // It reads as 0 here because the record was cleared and nothing was stored afterwards.
    const AudioExtInfo ext = ZorvelReadAudioExt(&parsed.info);
    EXPECT_EQ(ext.audioExtValue, 0u);
}

TEST(Audio, BlockThatOverrunsThePacketFailsWithoutWritingIt) {
    // 255 frame sizes announced, 20 present.
    Bytes extension = {0x40, 0xFF};
    // The extension ends the packet at byte 63, while 255 sizes would put the rate block at 22 +
    // 510 = 532. An AMR code is used because its rate rewrite would touch the packet if the bounds
    // were checked too late.
    extension.resize(44, 0x01);
    const Bytes packet = PacketBuilder().Codec("GAMR").Extension(extension).Build();
    const Parsed parsed = ParseGuarded(packet);
    EXPECT_EQ(parsed.status, ZORVEL_ERROR);
    EXPECT_EQ(parsed.info.frameCount, 0u);
    EXPECT_EQ(parsed.info.codecType, CodecGamr);
    EXPECT_EQ(parsed.after, packet);
}

// The extension is all ones, so reading it as a motion or audio block would leave nonzero fields
// or fail. Metadata codecs must not look at it.
TEST(Metadata, LeavesTheMediaFieldsAlone) {
    const Parsed parsed =
        ParseGuarded(PacketBuilder().Codec("metx").Byte12(0x08).Extension({0xFF, 0xFF, 0xFF, 0xFF}).Build());
    ASSERT_EQ(parsed.status, ZORVEL_OK);
    EXPECT_EQ(parsed.info.frameCount, 0u);
    EXPECT_EQ(parsed.info.sampleRate, 0u);
    EXPECT_EQ(parsed.info.sameFrameSize, 0u);
    EXPECT_EQ(parsed.info.motionTrailerBit, 0u);
    const MotionWindowInfo zero{};
    EXPECT_EQ(std::memcmp(&parsed.info.motion, &zero, sizeof zero), 0);
}

TEST(Header, ParseOfAnExtendedRecordTouchesOnlyItsBase) {
    const Bytes packet = PacketBuilder().Codec("h264").Build();
    GuardedBuffer buffer(packet);
    PacketInfoV3 record;
    // The fill covers structSize as well, so Zorvel_Parse gets no usable size and must not rely on
    // one. The loop below starts at sizeof(PacketInfo), which works because base lies at the start
    // of the record.
    std::memset(&record, 0xC3, sizeof record);
    record.base.data = buffer.data();
    ASSERT_EQ(Zorvel_Parse(&record.base), ZORVEL_OK);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (size_t i = sizeof(PacketInfo); i < sizeof record; ++i) {
        ASSERT_EQ(bytes[i], 0xC3) << "byte " << i;
    }
}

TEST(Header, BytesBeforeThePacketAreNeverRead) {
    const Window w{true, 1, {1, 2, 3, 4}};
    const Parsed parsed = ParseGuarded(PacketBuilder().Codec("h264").Window(0, w).Payload(1).Build(),
                                       GuardedBuffer::Guard::Before);
    EXPECT_EQ(parsed.status, ZORVEL_OK);
}

// --- Zorvel_GetEveryAudioInfo ------------------------------------------

std::vector<uint32_t> FrameSizes(const Bytes &packet, size_t entries) {
    // The exported call is not told how large the output array is, so the caller must provide room
    // for the packet's frame count. The extra last entry reveals a write beyond it.
    GuardedBuffer buffer(packet);
    std::vector<uint32_t> sizes(entries + 1, 0xDEADBEEF);  // one sentinel
    EXPECT_EQ(Zorvel_GetEveryAudioInfo(buffer.data(), sizes.data()), ZORVEL_OK);
    EXPECT_EQ(sizes.back(), 0xDEADBEEF) << "wrote past the frame count";
    // The sentinel is removed so that the result compares equal to the plain list of sizes.
    sizes.pop_back();
    return sizes;
}

TEST(AudioSizes, ListsEverySize) {
    using V = std::vector<uint32_t>;
    // A frame count of 0 still yields one size, so an output array needs at least one entry.
    EXPECT_EQ(FrameSizes(PacketBuilder().Codec("G711").FrameCount(0, 77, false).Build(), 1), V{77});
    EXPECT_EQ(FrameSizes(PacketBuilder().Codec("G711").Frames({320}).Build(), 1), V{320});
    // The packet stores 160 once; the call repeats it for each of the three frames.
    EXPECT_EQ(FrameSizes(PacketBuilder().Codec("G711").FrameCount(3, 160, true).Build(), 3),
              (V{160, 160, 160}));
    EXPECT_EQ(FrameSizes(PacketBuilder().Codec("G711").Frames({1, 0xFFFF, 3}).Build(), 3),
              (V{1, 0xFFFF, 3}));
}

TEST(AudioSizes, SizesOutsideThePacketReadAsZero) {
    using V = std::vector<uint32_t>;
    // Four sizes announced, the packet ends after the second.
    const Bytes packet = PacketBuilder().Codec("G711").Extension({0x00, 0x04, 0x00, 0x10, 0x00, 0x20}).Build();
    // The sizes sit at 22, 24, 26 and 28, so cutting after byte 25 keeps two of them. Byte 19
    // still announces two extension words, a length that Zorvel_Parse would reject, but this call
    // succeeds and fills the rest with 0.
    const Bytes cut(packet.begin(), packet.begin() + 26);
    Bytes shortened = cut;
    shortened[3] = 22;  // L = 22: bytes 0..25
    EXPECT_EQ(FrameSizes(shortened, 4), (V{0x10, 0x20, 0, 0}));
    // Twenty bytes hold neither a frame count nor a size, and the result is still one entry of 0.
    EXPECT_EQ(FrameSizes(LengthOnly(16), 1), V{0});
}

}  // namespace
}  // namespace zorvel::test
