// Zorvel_ParseV3 and Zorvel_ParseV3_NoCheckTimeZoneCorrect through the
// exported interface. Packets sit in buffers of exactly 4 + L bytes against
// an unreadable page; records of a declared size sit in buffers that end
// (rounded up to the record's alignment) at an unreadable page as well, so
// that a write at or beyond structSize either faults or shows in the
// sentinel bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "time_zone_scope.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;
using ParseFunction = int32_t (*)(PacketInfoV3 *);

constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kExtended = ZORVEL_PACKETINFOV3_EXTENDED_OFFSET;
constexpr size_t kFull = ZORVEL_PACKETINFOV3_SIZE;
constexpr uint32_t kTimestamp = 1700000000;

// A record of structSize bytes, every byte the sentinel except structSize.
// The buffer is rounded up to 8 bytes so the record is aligned; the bytes
// between structSize and the rounded end are sentinel bytes too.
class SizedRecord {
public:
    explicit SizedRecord(uint32_t structSize, size_t bufferSize = 0)
        : buffer_(Bytes(bufferSize ? bufferSize : (size_t{structSize} + 7) / 8 * 8, kSentinel)) {
        std::memcpy(buffer_.data() + offsetof(PacketInfoV3, structSize), &structSize,
                    sizeof structSize);
    }
    PacketInfoV3 *get() const { return reinterpret_cast<PacketInfoV3 *>(buffer_.data()); }
    Bytes bytes() const { return buffer_.bytes(); }
    // A copy of the record for reading its fields (records of 264 bytes or more).
    PacketInfoV3 Fields() const {
        PacketInfoV3 fields;
        std::memcpy(&fields, buffer_.data(), sizeof fields);
        return fields;
    }

private:
    GuardedBuffer buffer_;
};

Bytes Fill(size_t count, uint8_t value) { return Bytes(count, value); }

// One element of each tag the extended parse decodes.
const Bytes kTag0 = {0x00, 0x01, 0x5A};
const Bytes kTag1 = {0xE3};  // short form, alert bit 1
const Bytes kTag16 = {0x10, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
                      0x00, 0x04, 0x00, 0x05, 0x01, 0x00};
// Window 2 (index 1): alert, level 5, rectangle 16, 32, 256, 240.
const Bytes kTag17 = {0x11, 0x0B, 0x01, 0x02, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xF0};
const Bytes kTag18 = {0x12, 0x02, 0x00, 0x05};
const Bytes kTag24 = {0x18, 0x01, 0x80};

// A video packet with a legacy window 0 and byte-10 I/O bits 0x1, whose TLV
// area holds all of the above (not starting with tag 0, whose zero byte
// would be taken for leading padding): the walks have to replace motion and
// ioStatus.
PacketBuilder VideoWithElements() {
    return PacketBuilder()
        .Byte10(0x20 | 0x40)
        .Window(0, Window{true, 9, {1, 2, 3, 4}})
        .Tlv(Concat({kTag1, kTag0, kTag16, kTag17, kTag18, kTag24}))
        .Payload(5);
}

void ExpectMotionFromTag17(const MotionWindowInfo &m) {
    MotionWindowInfo expected;
    std::memset(&expected, 0, sizeof expected);
    expected.windowEnabled[1] = 1;
    expected.windowAlert[1] = 1;
    expected.windowLevel[1] = 5;
    expected.windowRect[1][0] = 16;
    expected.windowRect[1][1] = 32;
    expected.windowRect[1][2] = 256;
    expected.windowRect[1][3] = 240;
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0) << "tag 17 replaces all 52 bytes";
}

class ExtendedParse : public ::testing::Test {
protected:
    TimeZoneScope zone_{"CST-8"};  // UTC+8, no daylight saving time
};

// --- the full record ---------------------------------------------------

TEST_F(ExtendedParse, FullRecordHoldsEveryResultOfTheWalks) {
    const Bytes packet = VideoWithElements().Build();
    for (Guard guard : {Guard::After, Guard::Before}) {
        GuardedBuffer buffer(packet, guard);
        SizedRecord record(kFull);
        record.get()->base.data = buffer.data();
        ASSERT_EQ(Zorvel_ParseV3(record.get()), ZORVEL_OK);
        const PacketInfoV3 r = record.Fields();

        EXPECT_EQ(r.base.data, buffer.data());
        EXPECT_EQ(r.base.timestamp, kTimestamp);
        EXPECT_EQ(r.base.ioStatus, 5u) << "tag 18 replaces the byte-10 bits";
        ExpectMotionFromTag17(r.base.motion);

        EXPECT_EQ(r.timeZoneFromPacket, 0u);
        EXPECT_EQ(r.utcOffset, 28800);
        EXPECT_EQ(r.dstBias, 0);
        EXPECT_EQ(r.utcTimestamp, 1699971200u);
        EXPECT_EQ(r.vuExt.tag0Value, 0x1005Au);
        EXPECT_EQ(r.vuExt.reserved, 0u) << "zeroed with the extended part";
        EXPECT_EQ(r.vuExt.tag16Present, 1u);
        const uint16_t values[6] = {1, 2, 3, 4, 5, 256};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(r.vuExt.tag16Values[i], values[i]);
        EXPECT_EQ(r.vuExt.tag24Value, 0x10001u);
        EXPECT_EQ(r.vuExt.motionWindows, &record.get()->base.motion);
        // Motion block bytes 20..26, padding 27..29, the 38 bytes of
        // elements 30..67: the header's last byte.
        EXPECT_EQ(r.base.headerLength, 68u);
        EXPECT_EQ(r.tlvData, buffer.data() + 30);
        EXPECT_EQ(r.tlvLength, 38u);
        EXPECT_EQ(r.temperatureAlert, 1u);
        EXPECT_EQ(r.polygonCount, 0u) << "the sentinel is cleared";
        EXPECT_EQ(r.polygons, nullptr);

        // Reserved bytes and structSize are never the library's.
        const Bytes after = record.bytes();
        EXPECT_EQ(Bytes(after.begin() + 120, after.begin() + 132), Fill(12, kSentinel));
        EXPECT_EQ(r.structSize, kFull);
        EXPECT_EQ(Bytes(after.begin() + 136, after.begin() + 176), Fill(40, kSentinel));

        EXPECT_EQ(buffer[11], 0x15);  // zone present, index 80 = UTC+8
        EXPECT_EQ(buffer[12], 0x0C);  // TLV bit kept, settled
    }
}

// --- the host time zone ------------------------------------------------

// One row per host: what the first parse takes from the host and writes into
// the header, then what a second parse reads back from those bytes. The
// packet's timestamp is 1700000000 (local time).
struct HostCase {
    const char *tz;
    int32_t utcOffset;
    int32_t dstBias;
    uint8_t byte11, byte12;  // after the first parse
    uint32_t utcTimestamp;
    int32_t readBackOffset;  // what the written index stands for
    uint32_t readBackUtcTimestamp;
};

class HostTimeZone : public ::testing::TestWithParam<HostCase> {};

// A metadata packet, so byte 12 bit 3 starts no walk; bits the time zone
// does not own (byte 11 bits 7..5, byte 12 bits 3, 1, 0) are set to show
// they survive: byte 11 starts as 0xA0, byte 12 as 0x0B.
TEST_P(HostTimeZone, IsWrittenBackAndReadBackBySecondParse) {
    const HostCase &c = GetParam();
    TimeZoneScope zone(c.tz);
    GuardedBuffer packet(PacketBuilder().Codec("metx").Byte11(0xA0).Byte12(0x0B).Payload(4).Build());

    SizedRecord first(kFull);
    first.get()->base.data = packet.data();
    ASSERT_EQ(Zorvel_ParseV3(first.get()), ZORVEL_OK);
    const PacketInfoV3 r1 = first.Fields();
    EXPECT_EQ(r1.timeZoneFromPacket, 0u);
    EXPECT_EQ(r1.utcOffset, c.utcOffset);
    EXPECT_EQ(r1.dstBias, c.dstBias);
    EXPECT_EQ(r1.utcTimestamp, c.utcTimestamp);
    EXPECT_EQ(packet[11], c.byte11);
    EXPECT_EQ(packet[12], c.byte12);

    SizedRecord second(kFull);
    second.get()->base.data = packet.data();
    ASSERT_EQ(Zorvel_ParseV3(second.get()), ZORVEL_OK);
    const PacketInfoV3 r2 = second.Fields();
    EXPECT_EQ(r2.timeZoneFromPacket, 1u);
    EXPECT_EQ(r2.utcOffset, c.readBackOffset);
    EXPECT_EQ(r2.dstBias, c.dstBias);
    EXPECT_EQ(r2.utcTimestamp, c.readBackUtcTimestamp);
    EXPECT_EQ(packet[11], c.byte11) << "a settled zone is left as it is";
    EXPECT_EQ(packet[12], c.byte12);
}

INSTANTIATE_TEST_SUITE_P(
    ExtendedParse, HostTimeZone,
    ::testing::Values(
        // clang-format off
        //       host                    offset   dst   byte 11 byte 12  UTC     read back  its UTC
        HostCase{"UTC0",                      0,     0, 0xB3, 0x0F, 1700000000,      0, 1700000000},  // index 48
        HostCase{"CST-8",                 28800,     0, 0xB5, 0x0F, 1699971200,  28800, 1699971200},  // index 80
        // Daylight saving time all year, so "summer" whatever today is.
        HostCase{"EST5EDT,0/0,J365/25",  -18000, -3600, 0xB9, 0xCF, 1700014400, -18000, 1700014400},  // index 28
        HostCase{"IST-5:30",              19800,     0, 0xB4, 0x6F, 1699980200,  19800, 1699980200},  // index 70
        HostCase{"NST3:30",              -12600,     0, 0xB2, 0x2F, 1700012600, -12600, 1700012600},  // index 34
        HostCase{"<+14>-14",              50400,     0, 0xB6, 0x8F, 1699949600,  50400, 1699949600},  // index 104
        HostCase{"<-12>12",              -43200,     0, 0xB0, 0x0F, 1700043200, -43200, 1700043200},  // index 0
        // Offsets off the quarter-hour grid round down into the header.
        HostCase{"XXX-0:16:40",            1000,     0, 0xB3, 0x1F, 1699999000,    900, 1699999100},  // index 49
        HostCase{"XXX0:16:40",            -1000,     0, 0xB2, 0xEF, 1700001000,  -1800, 1700001800},  // index 46
        // West of -12:00 the quotient truncates toward zero, then goes
        // negative and keeps its low 7 bits; east of +19:45 it wraps.
        HostCase{"XXX12:10",             -43800,     0, 0xB0, 0x0F, 1700043800, -43200, 1700043200},  // index 0
        HostCase{"XXX12:15",             -44100,     0, 0xB7, 0xFF, 1700044100,  71100, 1699928900},  // index 127
        HostCase{"XXX-20",                72000,     0, 0xB0, 0x0F, 1699928000, -43200, 1700043200}), // index 0
    // clang-format on
    [](const auto &info) { return "row" + std::to_string(info.index); });

TEST_F(ExtendedParse, HostZoneNeverClearsADaylightFlagThePacketBrought) {
    GuardedBuffer packet(PacketBuilder().Byte11(0x08).Build());
    SizedRecord first(kFull);
    first.get()->base.data = packet.data();
    ASSERT_EQ(Zorvel_ParseV3(first.get()), ZORVEL_OK);
    EXPECT_EQ(first.Fields().dstBias, 0);
    EXPECT_EQ(packet[11], 0x1D);
    EXPECT_EQ(packet[12], 0x04);

    SizedRecord second(kFull);
    second.get()->base.data = packet.data();
    ASSERT_EQ(Zorvel_ParseV3(second.get()), ZORVEL_OK);
    EXPECT_EQ(second.Fields().timeZoneFromPacket, 1u);
    EXPECT_EQ(second.Fields().utcOffset, 28800);
    EXPECT_EQ(second.Fields().dstBias, -3600) << "the packet's flag now counts";
}

// Daylight saving time that sets the clocks back (the runtime's data count
// Irish winter time so, an hour behind Irish standard time). The record
// keeps the standard offset with the real shift, and the header receives
// the offset the clocks show without the daylight flag (which stands for an
// hour ahead): a live packet's UTC time is exact in both parses.
TEST_F(ExtendedParse, DaylightTimeBehindStandardTimeGivesExactUtc) {
    struct SetBackCase {
        const char *tz;  // daylight saving time all year
        int32_t standardOffset;
        int32_t dstBias;
        int32_t clockOffset;
        uint8_t byte11, byte12;  // the clock offset's index, no daylight flag
        uint32_t utcTimestamp;   // of the local 1700000000, in both parses
    };
    for (const SetBackCase &c :
         {SetBackCase{"IST-1GMT0,0/0,J365/25", 3600, 3600, 0, 0x13, 0x04, 1700000000},  // index 48
          SetBackCase{"AAA-5:30BBB-5,0/0,J365/25", 19800, 1800, 18000, 0x14, 0x44,
                      1699982000}}) {                                                  // index 68
        SCOPED_TRACE(c.tz);
        TimeZoneScope zone(c.tz);
        GuardedBuffer packet(PacketBuilder().Codec("metx").Build());

        SizedRecord first(kFull);
        first.get()->base.data = packet.data();
        ASSERT_EQ(Zorvel_ParseV3(first.get()), ZORVEL_OK);
        EXPECT_EQ(first.Fields().timeZoneFromPacket, 0u);
        EXPECT_EQ(first.Fields().utcOffset, c.standardOffset);
        EXPECT_EQ(first.Fields().dstBias, c.dstBias);
        EXPECT_EQ(first.Fields().utcTimestamp, c.utcTimestamp);
        EXPECT_EQ(packet[11], c.byte11);
        EXPECT_EQ(packet[12], c.byte12);

        SizedRecord second(kFull);
        second.get()->base.data = packet.data();
        ASSERT_EQ(Zorvel_ParseV3(second.get()), ZORVEL_OK);
        EXPECT_EQ(second.Fields().timeZoneFromPacket, 1u);
        EXPECT_EQ(second.Fields().utcOffset, c.clockOffset);
        EXPECT_EQ(second.Fields().dstBias, 0);
        EXPECT_EQ(second.Fields().utcTimestamp, c.utcTimestamp);
    }
}

// --- the packet's time zone --------------------------------------------

struct PacketZoneCase {
    const char *what;
    ParseFunction parse;
    uint8_t byte11, byte12;
    uint32_t fromPacket;
    int32_t utcOffset, dstBias;
    uint32_t utcTimestamp;  // of the local 1000000
    uint8_t byte11After, byte12After;
};

class PacketTimeZone : public ::testing::TestWithParam<PacketZoneCase> {};

TEST_P(PacketTimeZone, IsTakenWhenPresentAndSettled) {
    const PacketZoneCase &c = GetParam();
    TimeZoneScope zone("NST3:30");  // host: -12600, index 34
    GuardedBuffer packet(
        PacketBuilder().Byte11(c.byte11).Byte12(c.byte12).Timestamp(1000000).Build());
    SizedRecord record(kFull);
    record.get()->base.data = packet.data();
    ASSERT_EQ(c.parse(record.get()), ZORVEL_OK);
    const PacketInfoV3 r = record.Fields();
    EXPECT_EQ(r.timeZoneFromPacket, c.fromPacket);
    EXPECT_EQ(r.utcOffset, c.utcOffset);
    EXPECT_EQ(r.dstBias, c.dstBias);
    EXPECT_EQ(r.utcTimestamp, c.utcTimestamp);
    EXPECT_EQ(packet[11], c.byte11After);
    EXPECT_EQ(packet[12], c.byte12After);
}

constexpr ParseFunction kCheck = Zorvel_ParseV3;
constexpr ParseFunction kNoCheck = Zorvel_ParseV3_NoCheckTimeZoneCorrect;

INSTANTIATE_TEST_SUITE_P(
    ExtendedParse, PacketTimeZone,
    ::testing::Values(
        // Present but not settled: only the no-check export trusts it.
        PacketZoneCase{"unsettled_check", kCheck, 0x15, 0x00, 0, -12600, 0, 1012600, 0x12, 0x24},
        PacketZoneCase{"unsettled_nocheck", kNoCheck, 0x15, 0x00, 1, 28800, 0, 971200, 0x15, 0x04},
        PacketZoneCase{"settled_check", kCheck, 0x15, 0x04, 1, 28800, 0, 971200, 0x15, 0x04},
        PacketZoneCase{"settled_nocheck", kNoCheck, 0x15, 0x04, 1, 28800, 0, 971200, 0x15, 0x04},
        // Not present: the settled flag does not matter.
        PacketZoneCase{"absent_check", kCheck, 0x05, 0x04, 0, -12600, 0, 1012600, 0x12, 0x24},
        PacketZoneCase{"absent_nocheck", kNoCheck, 0x05, 0x04, 0, -12600, 0, 1012600, 0x12, 0x24},
        // Daylight flag and both ends of the 7-bit index.
        PacketZoneCase{"daylight", kCheck, 0x1D, 0x04, 1, 28800, -3600, 967600, 0x1D, 0x04},
        PacketZoneCase{"index127", kCheck, 0x17, 0xF4, 1, 71100, 0, 928900, 0x17, 0xF4},
        PacketZoneCase{"index0", kNoCheck, 0x10, 0x03, 1, -43200, 0, 1043200, 0x10, 0x07}),
    [](const auto &info) { return std::string(info.param.what); });

// --- declared sizes ----------------------------------------------------

enum class Outcome { Success, UnknownCodec, EmptyArea };

struct SizeCase {
    uint32_t structSize;
    Outcome outcome;
};

Bytes PacketFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::Success:
        return VideoWithElements().Build();
    case Outcome::UnknownCodec:
        return VideoWithElements().Codec("h266").Build();
    case Outcome::EmptyArea:
        return VideoWithElements().Tlv(Fill(7, 0)).Build();
    }
    return {};
}

class DeclaredSize : public ::testing::TestWithParam<SizeCase> {
protected:
    TimeZoneScope zone_{"CST-8"};
};

// Every byte of a record of any declared size, against a full record of the
// same packet: the front part as the full record has it; the extended part
// as the full record has it on success (and always for 264 and up), the
// caller's bytes on failure; zero from 264 to structSize; nothing beyond.
TEST_P(DeclaredSize, WritesWhatAFullRecordHoldsAndNothingBeyond) {
    const SizeCase &c = GetParam();
    const Bytes packet = PacketFor(c.outcome);
    const int32_t expectedStatus = c.outcome == Outcome::Success ? ZORVEL_OK : ZORVEL_ERROR;

    GuardedBuffer fullPacket(packet);
    SizedRecord full(kFull);
    full.get()->base.data = fullPacket.data();
    ASSERT_EQ(Zorvel_ParseV3(full.get()), expectedStatus);

    GuardedBuffer sizedPacket(packet);
    SizedRecord sized(c.structSize);
    sized.get()->base.data = sizedPacket.data();
    ASSERT_EQ(Zorvel_ParseV3(sized.get()), expectedStatus);

    // What the full record holds, moved to the sized record's addresses.
    PacketInfoV3 reference = full.Fields();
    reference.base.data = sizedPacket.data();
    reference.structSize = c.structSize;
    reference.vuExt.motionWindows = &sized.get()->base.motion;
    if (reference.tlvData != nullptr) {
        reference.tlvData = sizedPacket.data() + (reference.tlvData - fullPacket.data());
    }
    const auto *referenceBytes = reinterpret_cast<const uint8_t *>(&reference);

    const Bytes after = sized.bytes();
    Bytes expected(after.size(), kSentinel);
    std::memcpy(expected.data(), referenceBytes, kExtended);
    const bool extendedWritten = c.structSize >= kFull || expectedStatus == ZORVEL_OK;
    for (size_t i = kExtended; i < c.structSize; ++i) {
        if (i >= kFull) {
            expected[i] = 0;
        } else if (extendedWritten) {
            expected[i] = referenceBytes[i];
        } else {
            expected[i] = kSentinel;
        }
    }
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i], expected[i]) << "record byte " << i;
    }
    EXPECT_EQ(sizedPacket.bytes(), fullPacket.bytes()) << "same packet bytes written";

    // The reference itself, for what each outcome pins.
    const PacketInfoV3 r = full.Fields();
    switch (c.outcome) {
    case Outcome::Success:
        EXPECT_EQ(r.base.ioStatus, 5u) << "tag 18, whatever the declared size";
        ExpectMotionFromTag17(sized.get()->base.motion);
        break;
    case Outcome::UnknownCodec: {
        EXPECT_EQ(fullPacket.bytes(), packet) << "bytes 11 and 12 unchanged";
        PacketInfoV3 zero;
        std::memset(&zero, 0, sizeof zero);
        zero.vuExt.motionWindows = &full.get()->base.motion;
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t *>(&r) + kExtended,
                              reinterpret_cast<const uint8_t *>(&zero) + kExtended, kFull - kExtended),
                  0)
            << "zero except motionWindows";
        break;
    }
    case Outcome::EmptyArea:
        EXPECT_EQ(r.base.ioStatus, 1u) << "the byte-10 bits";
        EXPECT_EQ(r.tlvLength, 0u);
        // Motion block byte 20, the seven zero bytes and two of padding: an
        // area from 21 to 35 with nothing in it, reported at its end.
        EXPECT_EQ(r.base.headerLength, 36u);
        EXPECT_EQ(r.tlvData, fullPacket.data() + 36);
        EXPECT_EQ(r.utcOffset, 28800);
        EXPECT_EQ(fullPacket[11], 0x15) << "rewritten before the walks";
        EXPECT_EQ(fullPacket[12], 0x0C);
        break;
    }
}

std::vector<SizeCase> AllSizes() {
    std::vector<SizeCase> cases;
    for (Outcome outcome : {Outcome::Success, Outcome::UnknownCodec, Outcome::EmptyArea}) {
        for (uint32_t size : {176u, 200u, 248u, 263u, 264u, 300u}) {
            cases.push_back(SizeCase{size, outcome});
        }
    }
    return cases;
}

std::string SizeCaseName(const ::testing::TestParamInfo<SizeCase> &info) {
    static const char *const kNames[] = {"success", "unknown_codec", "empty_area"};
    return std::string(kNames[static_cast<int>(info.param.outcome)]) + "_" +
           std::to_string(info.param.structSize);
}

INSTANTIATE_TEST_SUITE_P(ExtendedParse, DeclaredSize, ::testing::ValuesIn(AllSizes()), SizeCaseName);

TEST_F(ExtendedParse, RejectsNullAndSizesBelowTheFrontPart) {
    EXPECT_EQ(Zorvel_ParseV3(nullptr), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ParseV3_NoCheckTimeZoneCorrect(nullptr), ZORVEL_E_ARGUMENT);

    const Bytes packet = VideoWithElements().Build();
    for (uint32_t size : {0u, 1u, 136u, 175u}) {
        for (ParseFunction parse : {kCheck, kNoCheck}) {
            SCOPED_TRACE(size);
            GuardedBuffer buffer(packet);
            // Only the bytes up to structSize exist: any other access faults.
            SizedRecord record(size, offsetof(PacketInfoV3, structSize) + sizeof(uint32_t));
            record.get()->base.data = buffer.data();
            const Bytes before = record.bytes();
            EXPECT_EQ(parse(record.get()), ZORVEL_E_ARGUMENT);
            EXPECT_EQ(record.bytes(), before);
            EXPECT_EQ(buffer.bytes(), packet);
        }
    }
}

// --- when the TLV area is walked ---------------------------------------

struct WalkCase {
    const char *what;
    Bytes packet;
};

class NoWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(NoWalk, LeavesTheWalkFieldsZeroAndStillSettlesTheZone) {
    TimeZoneScope zone("CST-8");
    const Bytes &packet = GetParam().packet;
    GuardedBuffer buffer(packet);
    SizedRecord record(kFull);
    record.get()->base.data = buffer.data();
    ASSERT_EQ(Zorvel_ParseV3(record.get()), ZORVEL_OK);
    const PacketInfoV3 r = record.Fields();

    EXPECT_EQ(r.tlvData, nullptr);
    EXPECT_EQ(r.tlvLength, 0u);
    EXPECT_EQ(r.temperatureAlert, 0u);
    VuExtInfo emptyVu;
    std::memset(&emptyVu, 0, sizeof emptyVu);
    emptyVu.motionWindows = &record.get()->base.motion;
    EXPECT_EQ(std::memcmp(&r.vuExt, &emptyVu, sizeof emptyVu), 0);
    EXPECT_EQ(r.base.ioStatus, 3u) << "byte-10 bits, not the tag-18 mask";
    EXPECT_EQ(r.utcOffset, 28800);
    EXPECT_EQ(buffer[11], 0x15);
    EXPECT_EQ(buffer[12] & 0x04, 0x04);
}

const Bytes kAllElements = Concat({kTag1, kTag0, kTag17, kTag18});

INSTANTIATE_TEST_SUITE_P(
    ExtendedParse, NoWalk,
    ::testing::Values(
        WalkCase{"video_without_tlv_bit",
                 PacketBuilder().Byte10(0xE0).Tlv(kAllElements).Byte12(0x00).Build()},
        // Byte 12 bit 3 means nothing outside video.
        WalkCase{"audio", PacketBuilder()
                              .Codec("G711")
                              .Byte10(0xE0)
                              .Byte12(0x08)
                              .Extension(Concat({{0x00, 0x01, 0x00, 0x08}, kAllElements}))
                              .Build()},
        WalkCase{"metadata", PacketBuilder()
                                 .Codec("metx")
                                 .Byte10(0xE0)
                                 .Byte12(0x08)
                                 .Extension(kAllElements)
                                 .Build()}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(ExtendedParse, WithoutAWalkTheFrontPartIsWhatTheHeaderDecoderLeft) {
    // Video, no TLV bit: the legacy windows stay.
    GuardedBuffer video(PacketBuilder().Window(2, Window{false, 7, {5, 6, 7, 8}}).Build());
    SizedRecord videoRecord(kFull);
    videoRecord.get()->base.data = video.data();
    ASSERT_EQ(Zorvel_ParseV3(videoRecord.get()), ZORVEL_OK);
    const PacketInfoV3 v = videoRecord.Fields();
    EXPECT_EQ(v.base.motion.windowEnabled[2], 1);
    EXPECT_EQ(v.base.motion.windowLevel[2], 7);
    EXPECT_EQ(v.base.motion.windowRect[2][3], 8);

    // Metadata: the fields the header decoder does not write keep the
    // caller's bytes; the extended parse clears nothing in the front part.
    GuardedBuffer meta(PacketBuilder().Codec("metj").Build());
    SizedRecord metaRecord(kFull);
    metaRecord.get()->base.data = meta.data();
    ASSERT_EQ(Zorvel_ParseV3(metaRecord.get()), ZORVEL_OK);
    const PacketInfoV3 m = metaRecord.Fields();
    const uint32_t sentinelWord = 0xA5A5A5A5u;
    EXPECT_EQ(m.base.frameCount, sentinelWord);
    EXPECT_EQ(m.base.sampleRate, sentinelWord);
    EXPECT_EQ(m.base.sameFrameSize, sentinelWord);
    EXPECT_EQ(m.base.motionTrailerBit, sentinelWord);
    EXPECT_EQ(m.base.codecType, static_cast<uint32_t>(CodecMetj));
}

TEST_F(ExtendedParse, AMalformedElementEndsTheWalkForEveryDecoder) {
    // Tag 18 and tag 1 before an element whose length runs past the area;
    // tag 0, tag 17 and a second tag 18 after it.
    const Bytes area = Concat({kTag18, kTag1, {0x05, 0x7F, 0x00}, kTag0, kTag17, {0x12, 0x02, 0x00, 0x09}});
    GuardedBuffer packet(PacketBuilder().Window(0, Window{true, 9, {1, 2, 3, 4}}).Tlv(area).Build());
    SizedRecord record(kFull);
    record.get()->base.data = packet.data();
    ASSERT_EQ(Zorvel_ParseV3(record.get()), ZORVEL_OK);
    const PacketInfoV3 r = record.Fields();
    EXPECT_EQ(r.base.ioStatus, 5u);
    EXPECT_EQ(r.temperatureAlert, 1u);
    EXPECT_EQ(r.vuExt.tag0Value, 0u);
    EXPECT_EQ(r.base.motion.windowEnabled[0], 1) << "the legacy window stays";
    EXPECT_EQ(r.base.motion.windowLevel[0], 9);
}

// The one pass over the area against the three exported walks over the same
// bytes: every element form, and lengths that end exactly at, one short of
// and one past the end of the area, where the pass reads the common forms
// itself and hands the rest to the element reader.
struct FormCase {
    const char *what;
    Bytes area;  // must not start with a zero byte (taken for padding)
};

class EveryElementForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(EveryElementForm, LeavesWhatTheThreeWalksLeave) {
    const Bytes &area = GetParam().area;
    GuardedBuffer packet(PacketBuilder().Window(0, Window{true, 9, {1, 2, 3, 4}}).Tlv(area).Build());
    SizedRecord record(kFull);
    // Absent legacy windows keep what the record held: zero, as after Zorvel_Parse.
    std::memset(&record.get()->base, 0, sizeof(PacketInfo));
    record.get()->base.data = packet.data();
    ASSERT_EQ(Zorvel_ParseV3(record.get()), ZORVEL_OK);
    const PacketInfoV3 r = record.Fields();
    ASSERT_EQ(r.tlvLength, area.size());

    GuardedBuffer alone(area);
    const uint32_t length = static_cast<uint32_t>(area.size());
    PacketInfo legacy;
    std::memset(&legacy, 0, sizeof legacy);
    GuardedBuffer legacyPacket(PacketBuilder().Window(0, Window{true, 9, {1, 2, 3, 4}}).Build());
    legacy.data = legacyPacket.data();
    ASSERT_EQ(Zorvel_Parse(&legacy), ZORVEL_OK);
    VuExtInfo vuExt;
    std::memset(&vuExt, 0, sizeof vuExt);
    vuExt.motionWindows = &legacy.motion;
    uint32_t alert = 0;
    uint32_t outputs = legacy.ioStatus;
    EXPECT_EQ(Zorvel_ParseVUExt(alone.data(), length, &vuExt), ZORVEL_OK);
    EXPECT_EQ(Zorvel_ParseTemperatureAlert(alone.data(), length, &alert), ZORVEL_OK);
    EXPECT_EQ(Zorvel_ParseDO(alone.data(), length, &outputs), ZORVEL_OK);

    EXPECT_EQ(r.vuExt.tag0Value, vuExt.tag0Value);
    EXPECT_EQ(r.vuExt.tag16Present, vuExt.tag16Present);
    EXPECT_EQ(std::memcmp(r.vuExt.tag16Values, vuExt.tag16Values, sizeof vuExt.tag16Values), 0);
    EXPECT_EQ(r.vuExt.tag24Value, vuExt.tag24Value);
    EXPECT_EQ(r.temperatureAlert, alert);
    EXPECT_EQ(r.base.ioStatus, outputs);
    EXPECT_EQ(std::memcmp(&r.base.motion, &legacy.motion, sizeof legacy.motion), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ExtendedParse, EveryElementForm,
    ::testing::Values(
        FormCase{"every_tag_plain", Concat({kTag1, kTag0, kTag16, kTag17, kTag18, kTag24})},
        FormCase{"short_forms_of_tags_0_and_1", {0xE1, 0xE2, 0xD0, 0x7F, 0xC1, 0xA4, 0xC0, 0x9F, 0xE0}},
        FormCase{"short_forms_of_other_tags", {0xE5, 0xDF, 0x11, 0xC8, 0xFF, 0xFF}},
        FormCase{"plain_length_reaching_the_end", Concat({kTag1, {0x00, 0x02, 0x81, 0xFF}})},
        FormCase{"plain_length_one_past_the_end", Concat({kTag18, {0x00, 0x03, 0x81, 0xFF}})},
        FormCase{"plain_length_zero_with_a_byte_after", Concat({kTag1, {0x18, 0x00, 0x01, 0x00}})},
        FormCase{"plain_length_zero_as_the_last_two_bytes", Concat({kTag18, {0x18, 0x00}})},
        FormCase{"one_byte_left_after_a_tag", Concat({kTag18, {0x18}})},
        FormCase{"multi_byte_tag_and_length",
                 Concat({kTag1, {0x81, 0x12, 0x81, 0x03, 0x00, 0x0A, 0x0B}, {0x82, 0x00, 0x18, 0x01, 0xFF}})},
        FormCase{"extended_lengths",
                 Concat({kTag1, {0x00, 0xC5, 0x01, 0x7F}, {0x12, 0xE1, 0x03, 0x00, 0x07, 0x08},
                         {0x18, 0xC0, 0x01, 0x10, 0xC0}})},
        FormCase{"digital_outputs_of_every_length",
                 Concat({kTag1, {0x12, 0x00, 0x00}, {0x12, 0x01, 0x00}, {0x12, 0x03, 0x00, 0x01, 0x02},
                         {0x12, 0x06, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05}})},
        FormCase{"six_numbers_one_byte_short", Concat({kTag1, {0x10, 0x0B}, Fill(11, 0x42)})},
        FormCase{"six_numbers_with_more_bytes", Concat({kTag1, {0x10, 0x0E}, Fill(14, 0x42)})},
        FormCase{"motion_windows_count_beyond_the_entries",
                 Concat({kTag1, {0x11, 0x0C, 0x05, 0x03, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xF0, 0x77}})},
        FormCase{"motion_windows_length_one", Concat({kTag1, {0x11, 0x01, 0x02}})}),
    [](const auto &info) { return std::string(info.param.what); });

struct EmptyAreaCase {
    const char *what;
    Bytes packet;
    size_t areaEnd;  // where tlvData points (behind the zero bytes); 0: null
};

class EmptyTlvArea : public ::testing::TestWithParam<EmptyAreaCase> {};

TEST_P(EmptyTlvArea, FailsAfterSettlingTheZone) {
    TimeZoneScope zone("CST-8");
    const EmptyAreaCase &c = GetParam();
    for (ParseFunction parse : {kCheck, kNoCheck}) {
        GuardedBuffer buffer(c.packet);
        SizedRecord record(kFull);
        record.get()->base.data = buffer.data();
        EXPECT_EQ(parse(record.get()), ZORVEL_ERROR);
        const PacketInfoV3 r = record.Fields();
        EXPECT_EQ(r.tlvLength, 0u);
        EXPECT_EQ(r.tlvData, c.areaEnd ? buffer.data() + c.areaEnd : nullptr);
        EXPECT_EQ(r.base.ioStatus, 0x0Cu) << "byte-10 bits";
        EXPECT_EQ(r.utcOffset, 28800);
        EXPECT_EQ(buffer[11], 0x15);
        EXPECT_EQ(buffer[12], 0x0C);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ExtendedParse, EmptyTlvArea,
    ::testing::Values(
        // Header of 28 bytes: motion block byte 20, then 21..27 zero.
        EmptyAreaCase{"only_zero_bytes", PacketBuilder().Byte10(0x2C).Tlv(Fill(7, 0)).Build(), 28},
        // Header of 24 bytes: motion block byte 20, padding 21..23.
        EmptyAreaCase{"nothing_after_motion_block",
                      PacketBuilder().Byte10(0x2C).Byte12(0x08).Build(), 24},
        // E = 0: the motion block lies in the payload, so there is no room
        // for an area at all.
        EmptyAreaCase{"motion_block_past_header",
                      PacketBuilder().Byte10(0x2C).Byte12(0x08).Extension({}).Payload(4, 0).Build(),
                      0}),
    [](const auto &info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zorvel::test
