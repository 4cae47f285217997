// Zorvel_DiagnosePacket through the exported interface, held against what
// Zorvel_Parse and Zorvel_ParseV3 do with the same bytes. Every input lies
// in a buffer of exactly the bytes given, against an unreadable page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "case_name.h"
#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;

// Runs the diagnosis on a private copy of the bytes whose edge touches an unreadable page, so one
// read too many faults instead of passing unnoticed. Guard::After catches reads past the end,
// Guard::Before reads ahead of the start. An empty input goes in as a null pointer with size 0.
// The write check is an EXPECT, so the reason is returned even when that check fails.
int32_t Diagnose(const Bytes &bytes, Guard guard = Guard::After) {
    GuardedBuffer buffer(bytes, guard);
    const int32_t reason =
        Zorvel_DiagnosePacket(bytes.empty() ? nullptr : buffer.data(), buffer.size());
    EXPECT_EQ(buffer.bytes(), bytes) << "the diagnosis writes nothing";
    return reason;
}

// The parse is given a pointer but no size, so it has to find the end of the packet from the bytes
// themselves. The guard page behind the copy is what shows a read beyond them.
int32_t Parse(const Bytes &bytes) {
    GuardedBuffer buffer(bytes);
    PacketInfo info{};
    info.data = buffer.data();
    return Zorvel_Parse(&info);
}

int32_t ParseV3(const Bytes &bytes) {
    GuardedBuffer buffer(bytes);
    PacketInfoV3 record{};
    record.base.data = buffer.data();
    record.structSize = sizeof record;
    return Zorvel_ParseV3(&record);
}

struct ReasonCase {
    const char *what;
    Bytes packet;
    // The only expected value a case states. The test derives the results of both parses from it,
    // so a new case needs no separate expectation for them.
    int32_t reason;
};

class Diagnosis : public ::testing::TestWithParam<ReasonCase> {};

// Ties the diagnosis to the two parses: a reason counts as right only if both of them accept or
// reject the same bytes accordingly. The streamed reason name is evaluated only on failure, so the
// second diagnosis on that line does not normally run.
TEST_P(Diagnosis, NamesTheFirstCheckTheParseFails) {
    const ReasonCase &c = GetParam();
    EXPECT_EQ(Diagnose(c.packet), c.reason) << Zorvel_ReasonName(Diagnose(c.packet));
    EXPECT_EQ(Diagnose(c.packet, Guard::Before), c.reason);
    // An empty announced area is the one reason on which the two parses differ: Zorvel_Parse still
    // succeeds, Zorvel_ParseV3 fails.
    const bool baseDecodes =
        c.reason == ZORVEL_REASON_NONE || c.reason == ZORVEL_REASON_TLV_AREA_EMPTY;
    EXPECT_EQ(Parse(c.packet), baseDecodes ? ZORVEL_OK : ZORVEL_ERROR);
    EXPECT_EQ(ParseV3(c.packet), c.reason == ZORVEL_REASON_NONE ? ZORVEL_OK : ZORVEL_ERROR);
}

// The length word is set by hand and need not match the bytes built, which lets a case announce a
// length such as 0 or 15.
Bytes LengthOnly(uint32_t length) { return PacketBuilder().Codec("metx").LengthWord(length).Build(); }

// Several cases break two rules at once and so pin the order of the checks: the extension comes
// before the codec, and the motion block before the empty area. Others sit right at a limit. Eight
// extension bytes are E = 2, so 16 + 4 * 2 = 24 is one above the length word 23. The audio bytes
// 0x20 0x01 0x00 0x10 followed by three more bytes fail, while the same four followed by four more
// pass.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Diagnosis,
    ::testing::Values(
        ReasonCase{"video with windows and elements",
                   PacketBuilder().Window(1, {true, 5, {1, 2, 3, 4}}).Tlv({0xE3}).Payload(7).Build(),
                   ZORVEL_REASON_NONE},
        ReasonCase{"audio with rate block and extra value",
                   PacketBuilder().Codec("aac ").Frames({1, 2, 3}).RateBlock(44100, 2).ExtraValue(9, true).Build(),
                   ZORVEL_REASON_NONE},
        ReasonCase{"metadata", PacketBuilder().Codec("metj").Payload(30).Build(), ZORVEL_REASON_NONE},
        ReasonCase{"length word 0", LengthOnly(0), ZORVEL_REASON_LENGTH_BELOW_16},
        ReasonCase{"length word 15", LengthOnly(15), ZORVEL_REASON_LENGTH_BELOW_16},
        ReasonCase{"16 + 4E one above L",
                   PacketBuilder().Codec("metx").Extension(Bytes(8, 0)).LengthWord(23).Build(),
                   ZORVEL_REASON_EXTENSION_PAST_LENGTH},
        ReasonCase{"extension check comes before the codec",
                   PacketBuilder().Codec("h266").ExtensionWords(1).LengthWord(16).Build(),
                   ZORVEL_REASON_EXTENSION_PAST_LENGTH},
        ReasonCase{"code not in the table", PacketBuilder().Codec("h266").Build(),
                   ZORVEL_REASON_UNKNOWN_CODEC},
        ReasonCase{"codes are case-sensitive", PacketBuilder().Codec("Metx").Build(),
                   ZORVEL_REASON_UNKNOWN_CODEC},
        ReasonCase{"video without byte 20", PacketBuilder().Extension({}).Build(),
                   ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET},
        ReasonCase{"three windows in a 30-byte packet",
                   PacketBuilder().Extension({0xE0}).Payload(6).Build(),
                   ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET},
        ReasonCase{"motion block past the packet, empty area announced",
                   PacketBuilder().Byte12(0x08).Extension({}).Build(),
                   ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET},
        ReasonCase{"audio sizes past the packet",
                   PacketBuilder().Codec("G711").Extension({0x00, 0x05, 0x00, 0x10}).Build(),
                   ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET},
        ReasonCase{"audio without its first size",
                   PacketBuilder().Codec("G711").Extension({}).Payload(3).Build(),
                   ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET},
        ReasonCase{"extra value one byte past the packet",
                   PacketBuilder().Codec("G711").Extension({0x20, 0x01, 0x00, 0x10}).Payload(3).Build(),
                   ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET},
        ReasonCase{"audio block in the payload, inside the packet",
                   PacketBuilder().Codec("G711").Extension({}).Payload({0x20, 0x01, 0, 0x10, 0, 1, 2, 3}).Build(),
                   ZORVEL_REASON_NONE},
        ReasonCase{"announced area of zero bytes", PacketBuilder().Tlv(Bytes(7, 0)).Build(),
                   ZORVEL_REASON_TLV_AREA_EMPTY},
        ReasonCase{"announced area, nothing after the motion block",
                   PacketBuilder().Byte12(0x08).Build(), ZORVEL_REASON_TLV_AREA_EMPTY},
        ReasonCase{"announced area, motion block past the header",
                   PacketBuilder().Byte12(0x08).Extension({}).Payload(4, 0).Build(),
                   ZORVEL_REASON_TLV_AREA_EMPTY},
        ReasonCase{"area bit on audio means nothing",
                   PacketBuilder().Codec("PCMA").Frames({4}).Byte12(0x08).Build(), ZORVEL_REASON_NONE},
        ReasonCase{"zero bytes in the payload do not empty an area",
                   PacketBuilder().Tlv({0, 0, 0xE3}).Payload(8, 0).Build(), ZORVEL_REASON_NONE}),
    CaseName());

// A buffer below min(4 + L, ZORVEL_PACKET_READ_LIMIT) bytes is short, except
// that a length word below 16 tells on its own.
TEST(DiagnosisOfPrefixes, ShortUntilTheBytesTheParseReads) {
    const Bytes small = PacketBuilder().Tlv({0xE3}).Payload(100).Build();
    Bytes large = PacketBuilder().Tlv({0xE3}).ExtensionWords(255).Build();
    large.resize(ZORVEL_PACKET_READ_LIMIT + 1, 0xAB);
    // The length word is read most significant byte first: 00 80 00 00 is 0x00800000 = 8388608. It
    // announces far more than the buffer holds, so only the read limit can make this input long
    // enough.
    large[0] = 0x00, large[1] = 0x80, large[2] = 0x00, large[3] = 0x00;  // 8 MiB
    // The cast only adds const. Both entries of the braced list must have the same type for the
    // loop to deduce it.
    for (const Bytes *packet : {&small, const_cast<const Bytes *>(&large)}) {
        // For the large packet this is the read limit, one less than its size, so the final check
        // of the loop hands over one spare byte. The small packet is needed in full.
        const size_t needed = std::min<size_t>(packet->size(), ZORVEL_PACKET_READ_LIMIT);
        // Sizes on both sides of the 4-byte length word and of the first 20 bytes, then one byte
        // less than needed. Size 0 reaches the call as a null pointer.
        for (size_t available : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{19}, size_t{20},
                                 needed - 1}) {
            SCOPED_TRACE(available);
            EXPECT_EQ(Diagnose(Bytes(packet->begin(), packet->begin() + static_cast<long>(available))),
                      ZORVEL_REASON_SHORT_BUFFER);
        }
        EXPECT_EQ(Diagnose(Bytes(packet->begin(), packet->begin() + static_cast<long>(needed))),
                  ZORVEL_REASON_NONE);
        EXPECT_EQ(Diagnose(*packet), ZORVEL_REASON_NONE) << "more bytes than needed are fine";
    }
    const Bytes tiny = LengthOnly(9);
    // Starts at 4 because fewer bytes cannot hold the length word. With L = 9 the packet would
    // span 4 + 9 = 13 bytes, yet 4 are enough here to report the bad length rather than a short
    // buffer.
    for (size_t available = 4; available <= tiny.size(); ++available) {
        EXPECT_EQ(Diagnose(Bytes(tiny.begin(), tiny.begin() + static_cast<long>(available))),
                  ZORVEL_REASON_LENGTH_BELOW_16);
    }
}

// Calls the export directly, because the Diagnose helper passes null only together with size 0.
// Null with a size above 0 is a caller error and has its own code, apart from the reasons about
// packet contents.
TEST(DiagnosisArguments, NullIsShortOnlyWithoutBytes) {
    EXPECT_EQ(Zorvel_DiagnosePacket(nullptr, 0), ZORVEL_REASON_SHORT_BUFFER);
    EXPECT_EQ(Zorvel_DiagnosePacket(nullptr, 1), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_DiagnosePacket(nullptr, 4096), ZORVEL_E_ARGUMENT);
}

}  // namespace
}  // namespace zorvel::test
