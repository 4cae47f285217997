// Null pointers handed to the decoding and walking exports: a status, never
// a fault, and nothing written. (The polygon calls, the readers and the
// diagnosis have theirs in their own tests.)
#include <gtest/gtest.h>

#include <cstring>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

// Nonzero, so a decoder that clears its output before refusing the call changes the bytes and is
// noticed.
constexpr uint8_t kSentinel = 0xA5;

// The fill covers padding and pointer members too, so a test must overwrite any pointer or size
// the callee may read before it passes the record on.
template <typename Record>
Record Filled() {
    Record record;
    std::memset(&record, kSentinel, sizeof record);
    return record;
}

// Compares whole objects, so a write to any field shows without the test naming fields.
template <typename Record>
bool SameBytes(const Record &a, const Record &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using ExtendedParse = int32_t (*)(PacketInfoV3 *);

TEST(NullArguments, HeaderDecodersRefuseThemAndWriteNothing) {
    EXPECT_EQ(Zorvel_Parse(nullptr), ZORVEL_E_ARGUMENT);

    PacketInfo info = Filled<PacketInfo>();
    // Set before the snapshot is taken: the null belongs to the expected bytes, and the fill alone
    // would leave a wild, non-null pointer here.
    info.data = nullptr;
    const PacketInfo infoBefore = info;
    EXPECT_EQ(Zorvel_Parse(&info), ZORVEL_E_ARGUMENT);
    EXPECT_TRUE(SameBytes(info, infoBefore));

    for (ExtendedParse parse :
         {Zorvel_ParseV3, Zorvel_ParseV3_NoCheckTimeZoneCorrect, Zorvel_ParseV3_AtPacketDate}) {
        for (uint32_t structSize : {176u, 264u}) {
            SCOPED_TRACE(structSize);
            PacketInfoV3 record = Filled<PacketInfoV3>();
            record.base.data = nullptr;
            record.structSize = structSize;
            const PacketInfoV3 recordBefore = record;
            EXPECT_EQ(parse(&record), ZORVEL_E_ARGUMENT);
            EXPECT_TRUE(SameBytes(record, recordBefore));
        }
    }

    GuardedBuffer audio(PacketBuilder().Codec("G711").Build());
    // Sevens mark the array as unwritten; the call with the null packet must leave the first one
    // standing.
    uint32_t sizes[2] = {7, 7};
    EXPECT_EQ(Zorvel_GetEveryAudioInfo(nullptr, sizes), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(sizes[0], 7u);
    EXPECT_EQ(Zorvel_GetEveryAudioInfo(audio.data(), nullptr), ZORVEL_E_ARGUMENT);
}

// The walk hands its last argument back as the first one here, so the caller's counter shows
// whether any element was visited.
int32_t CountElement(void *count, TlvElement *) {
    ++*static_cast<int *>(count);
    return 0;
}

TEST(NullArguments, WalksRefuseThemWithoutCallingOrWriting) {
    const Bytes elements = {0xE3, 0x68, 0x01, 0x00};
    GuardedBuffer area(elements);
    int calls = 0;
    EXPECT_EQ(Zorvel_ParseLoop(nullptr, area.size32(), CountElement, &calls), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ParseLoop(area.data(), area.size32(), TlvCallback{nullptr}, &calls),
              ZORVEL_E_ARGUMENT);
    EXPECT_EQ(Zorvel_ParseLoop(nullptr, 0, CountElement, &calls), ZORVEL_OK) << "nothing to walk";
    // One counter serves all three walks above, so a visit by any of them shows here.
    EXPECT_EQ(calls, 0);

    TlvElement element = Filled<TlvElement>();
    const TlvElement elementBefore = element;
    // The length of 4 claims bytes to read, so the null pointer is refused for itself and not as
    // an empty area.
    EXPECT_EQ(Zorvel_GetTLV_ExtLen(nullptr, 4, &element), ZORVEL_E_ARGUMENT);
    EXPECT_TRUE(SameBytes(element, elementBefore));
    EXPECT_EQ(Zorvel_GetTLV_ExtLen(area.data(), area.size32(), nullptr), ZORVEL_E_ARGUMENT);

    MotionWindowInfo windows = Filled<MotionWindowInfo>();
    VuExtInfo vuExt = Filled<VuExtInfo>();
    // Points at a real record, since the fill would leave a wild pointer for the parser to follow.
    vuExt.motionWindows = &windows;
    const VuExtInfo vuExtBefore = vuExt;
    EXPECT_EQ(Zorvel_ParseVUExt(nullptr, 4, &vuExt), ZORVEL_ERROR);
    EXPECT_TRUE(SameBytes(vuExt, vuExtBefore));

    // Null with bytes to walk or three to append is refused; with neither
    // there is nothing to do.
    EXPECT_EQ(Zorvel_ParseUpdatePreroll(nullptr, 4, 3, 0), ZORVEL_ERROR);
    EXPECT_EQ(Zorvel_ParseUpdatePreroll(nullptr, 0, 3, 1), ZORVEL_ERROR);
    EXPECT_EQ(Zorvel_ParseUpdatePreroll(nullptr, 0, 3, 0), ZORVEL_OK);
    // Covers the calls that got the real area with a null callback or a null element: neither may
    // alter its bytes.
    EXPECT_EQ(area.bytes(), elements);
}

}  // namespace
}  // namespace zorvel::test
