// The polygon queries: Zorvel_GetPolygonMotionNumber, Zorvel_ParsePolygonMotion
// and Zorvel_ParsePolygonMotionEx, and how every polygon call reads the
// first polygon motion element of an area.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "polygon_packets.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;

// A full record as an extended parse leaves it for a packet, every other
// byte a pattern so that stray writes show.
PacketInfoV3 RecordFor(const GuardedBuffer &packet, uint32_t codec = CodecH264) {
    PacketInfoV3 record;
    // The fill comes before the assignments and covers the whole struct, padding included, so
    // BytesOf can compare every byte of two records. Fields not set below keep 0x5A, and a call
    // that touches one of them shows up as a difference.
    std::memset(&record, 0x5A, sizeof record);
    record.base.data = packet.data();
    record.base.headerLength = packet.size32();
    record.base.codecType = codec;
    record.structSize = ZORVEL_PACKETINFOV3_SIZE;
    // 77 is not a count that a test row expects, so a polygonCount still at 77 means the call did
    // not write it, while 0 means it wrote "none".
    record.polygonCount = 77;
    record.polygons = nullptr;
    return record;
}

using RecordBytes = std::array<uint8_t, sizeof(PacketInfoV3)>;
// Whole records are compared as raw bytes rather than field by field, so a write to a field no
// test names still fails the comparison.
RecordBytes BytesOf(const PacketInfoV3 &record) {
    RecordBytes bytes;
    std::memcpy(bytes.data(), &record, bytes.size());
    return bytes;
}

// The rows expect at most three decoded entries, so at least five of the eight stay behind them to
// reveal a write past the count.
constexpr size_t kArraySize = 8;
using EntryArray = std::array<PolygonMotionEntry, kArraySize>;

// The fill cannot pass for a decoded entry: decoding leaves zero in the alignment bytes and 1 in
// valid, and here each byte is 0xCD. UntouchedImage must use the same value.
EntryArray UntouchedArray() {
    EntryArray array;
    std::memset(array.data(), 0xCD, sizeof array);
    return array;
}

EntryImage UntouchedImage() {
    EntryImage image;
    image.fill(0xCD);
    return image;
}

// Every polygon call reports the same count for an area, and the two that
// decode give the same entries: those of the first tag-20 element's whole
// records, numbered from `first`.
TEST(PolygonQuery, EveryCallReadsTheFirstPolygonElementAlike) {
    // count is what all four calls must report, and first is the number of the record expected in
    // entry 0. With a count of 0, first plays no part.
    struct Row {
        Bytes area;
        uint32_t count;
        unsigned first;
        const char *pins;
    };
    // The count byte promises three records but the value is 1 + 2 * 18 = 37 bytes long, so only
    // two can be decoded.
    const Bytes onlyTwoRecords = PolygonValue(3, 2);
    Bytes partOfThird = PolygonValue(3, 3);
    // Dropping one byte leaves 1 + 53 bytes. 53 / 18 gives two whole records, and the 17 bytes
    // left over must not become a third entry.
    partOfThird.pop_back();
    // Hand-written lengths follow 1 + 18 * records: 19 holds one record and 37 holds two. The last
    // row announces 37 with only 19 bytes behind it, so the element as a whole is dropped and
    // gives 0, unlike the complete elements with a short value, which still give their whole
    // records. Records numbered from 100 are decoys: they carry other identifiers than those from
    // 0, so decoding the wrong element fails the image check as well as the count.
    const std::vector<Row> rows = {
        {TlvElementBytes(18, {0, 1, 2, 3, 4}), 0, 0, "no polygon element"},
        {PolygonElement(0), 0, 0, "count 0"},
        {PolygonElement(1), 1, 0, "one record"},
        {Concat({{0xE3}, TlvElementBytes(1, {7}), TlvElementBytes(18, {0, 1}), PolygonElement(3)}), 3,
         0, "other tags before it are passed over"},
        {Concat({PolygonElement(2), PolygonElement(3, 100)}), 2, 0, "only the first element counts"},
        {Concat({PolygonElement(0), PolygonElement(4, 100)}), 0, 0, "a first one of count 0 hides the next"},
        {Concat({{0x81, 0x14}, {19}, PolygonValue(1, 1)}), 1, 0, "tag 20 in a two-byte tag field"},
        {Concat({{0x14, 0xE1, 19}, PolygonValue(1, 1)}), 1, 0, "extended length field"},
        {TlvElementBytes(kTagPolygon, PolygonValue(1, 2)), 1, 0, "value longer than its count"},
        // Short values: only whole records, never a byte past the value.
        {TlvElementBytes(kTagPolygon, onlyTwoRecords), 2, 0, "count 3, two records"},
        {TlvElementBytes(kTagPolygon, partOfThird), 2, 0, "count 3, third record one byte short"},
        {TlvElementBytes(kTagPolygon, {5}), 0, 0, "count byte only"},
        {Concat({{0x14, 0x00}, PolygonElement(4, 100)}), 0, 0,
         "length 0: the next element's first byte (20) is no count"},
        {Bytes{0x14, 0xE0}, 0, 0, "length 0 in an extended field at the area's end: no value at all"},
        {Concat({{0x14, 37}, PolygonValue(2, 1)}), 0, 0, "element cut off by the area's end"},
    };
    for (const Row &row : rows) {
        // Each area is read twice, once with unreadable memory behind the packet and once with it
        // in front, so a read past either end faults instead of passing unnoticed.
        for (Guard guard : {Guard::After, Guard::Before}) {
            SCOPED_TRACE(testing::Message() << row.pins << (guard == Guard::Before ? ", guard before" : ""));
            const GuardedBuffer packet(VideoPacket(row.area), guard);
            const uint32_t headerLength = packet.size32();

            uint32_t number = 99;
            EXPECT_EQ(Zorvel_GetPolygonMotionNumber(packet.data(), headerLength, &number), ZORVEL_OK);
            EXPECT_EQ(number, row.count);

            // Capacity 255 is the largest number a count byte can hold, so no row can fail for
            // lack of capacity. On success this call reports through polygonCount, which is why
            // needed is not checked here.
            PacketInfoV3 counted = RecordFor(packet);
            uint32_t needed = 99;
            EXPECT_EQ(Zorvel_ParsePolygonMotion(&counted, 255, &needed), ZORVEL_OK);
            EXPECT_EQ(counted.polygonCount, row.count);

            PolygonMotionEntry *block = nullptr;
            uint32_t allocated = 99;
            EXPECT_EQ(Zorvel_AllocatePolygonMotion(packet.data(), headerLength, &block, &allocated),
                      ZORVEL_OK);
            // This stops the test on a mismatch because the loop below indexes block up to
            // row.count, which would run past a smaller or null block.
            ASSERT_EQ(allocated, row.count);
            // No block is handed out for an empty result: the pointer is null exactly when the
            // count is 0.
            EXPECT_EQ(block == nullptr, row.count == 0);

            // A fresh record is needed here. The one named counted already holds the right
            // polygonCount, which would hide an Ex call that wrote nothing.
            PacketInfoV3 record = RecordFor(packet);
            EntryArray array = UntouchedArray();
            EXPECT_EQ(Zorvel_ParsePolygonMotionEx(&record, array.data()), ZORVEL_OK);
            EXPECT_EQ(record.polygonCount, row.count);
            EXPECT_EQ(record.polygons, array.data());
            for (size_t i = 0; i < kArraySize; ++i) {
                // Entries below the count must be the numbered records in order, and those from
                // the count on must keep their fill. With a count of 2, entries 0 and 1 are
                // decoded and 2 to 7 stay 0xCD.
                const EntryImage expected = i < row.count ? NumberedImage(row.first + unsigned(i)) : UntouchedImage();
                EXPECT_EQ(ImageOf(array[i]), expected) << "array entry " << i;
                if (i < row.count) {
                    EXPECT_EQ(ImageOf(block[i]), expected) << "block entry " << i;
                }
            }
            // This needs no check for the rows without a block, since Zorvel_Free accepts null.
            EXPECT_EQ(Zorvel_Free(block), ZORVEL_OK);
        }
    }
}

// The steps share one variable, so their order matters: number has to hold something other than
// the expected result before each call, or a call that writes nothing would pass.
TEST(PolygonNumber, ArgumentsExtensionWordsAndCodec) {
    const GuardedBuffer packet(VideoPacket(PolygonElement(3)));
    uint32_t number = 99;
    EXPECT_EQ(Zorvel_GetPolygonMotionNumber(nullptr, packet.size32(), &number), ZORVEL_E_ARGUMENT);
    EXPECT_EQ(number, 99u);
    EXPECT_EQ(Zorvel_GetPolygonMotionNumber(packet.data(), packet.size32(), nullptr), ZORVEL_E_ARGUMENT);

    // Byte 19 of 0 ends the call before headerLength matters: the packet is
    // its 20 bytes only, and a header length far past them reads nothing.
    const GuardedBuffer bare(PacketBuilder().Extension({}).Build());
    // The next call proves something only if the packet ends right after byte 19. Then a read
    // guided by the header length of 4000 would run into the guard.
    ASSERT_EQ(bare.size(), 20u);
    EXPECT_EQ(Zorvel_GetPolygonMotionNumber(bare.data(), 4000, &number), ZORVEL_OK);
    EXPECT_EQ(number, 0u);

    // A header length below 20 reaches neither byte 19 nor the extension.
    const GuardedBuffer empty(Bytes{});
    // The call before left 0 here, which is also the result expected next, so the marker has to be
    // restored.
    number = 99;
    // A header length of 0 is a valid question with the answer 0 for this call, whereas
    // Zorvel_AllocatePolygonMotion and Zorvel_ParsePolygonMotionEx answer it with
    // ZORVEL_E_ARGUMENT.
    EXPECT_EQ(Zorvel_GetPolygonMotionNumber(empty.data(), 0, &number), ZORVEL_OK);
    EXPECT_EQ(number, 0u);

    // The codec is not looked at: an audio code over the same bytes counts.
    const GuardedBuffer audio(PacketBuilder().Extension(Concat({{0x00}, PolygonElement(3)})).Codec("G711").Build());
    EXPECT_EQ(Zorvel_GetPolygonMotionNumber(audio.data(), audio.size32(), &number), ZORVEL_OK);
    EXPECT_EQ(number, 3u);
}

// The count equals what Zorvel_ParsePolygonMotionEx writes for a video
// packet only: the count does not look at the codec, so a well-formed audio
// packet whose audio block happens to read as a tag-20 element counts one
// polygon, while Ex writes no entry for it.
TEST(PolygonNumber, EqualsWhatExWritesForVideoPackets) {
    // Byte 20 of 0: no window present (one motion-block byte), and no audio
    // flag. From byte 21 the element: as audio its tag byte 20 is the frame
    // count and the rest are frame sizes, which the padding completes.
    const Bytes audioBlock = Concat({{0x00}, PolygonElement(1), Bytes(22, 0x00)});
    struct Row {
        Bytes packet;
        uint32_t written;
        const char *pins;
    };
    const Row rows[] = {
        {VideoPacket(PolygonElement(1)), 1, "video: the count is what Ex writes"},
        {PacketBuilder().Codec("G711").Extension(audioBlock).Build(), 0, "audio: counted, not written"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        const GuardedBuffer packet(row.packet);
        // Unlike the records from RecordFor, this one starts zeroed with only the pointer and the
        // size set, so the codec and header length that Ex works from come from a real parse.
        PacketInfoV3 record{};
        record.base.data = packet.data();
        record.structSize = ZORVEL_PACKETINFOV3_SIZE;
        ASSERT_EQ(Zorvel_ParseV3(&record), ZORVEL_OK);  // a well-formed packet
        ASSERT_EQ(record.base.headerLength, packet.size32());

        uint32_t number = 99;
        EXPECT_EQ(Zorvel_GetPolygonMotionNumber(packet.data(), packet.size32(), &number), ZORVEL_OK);
        EXPECT_EQ(number, 1u);

        EntryArray array = UntouchedArray();
        // For the audio packet Ex leaves the record alone, so the count is cleared first. A 0
        // afterwards then means that no entries were reported, whatever the parse had left in the
        // field.
        record.polygonCount = 0;
        EXPECT_EQ(Zorvel_ParsePolygonMotionEx(&record, array.data()), ZORVEL_OK);
        EXPECT_EQ(record.polygonCount, row.written);
        EXPECT_EQ(ImageOf(array[0]), row.written ? NumberedImage(0) : UntouchedImage());
    }
}

TEST(PolygonParse, StatusAndWhatEachOutcomeWrites) {
    const GuardedBuffer five(VideoPacket(PolygonElement(5)));
    const GuardedBuffer none(VideoPacket(TlvElementBytes(18, {0, 1})));
    // A call writes at most one of its two outputs. Needed covers a capacity that is too small and
    // records that are not video, and Count covers video records that succeed, even with no
    // polygons.
    enum class Writes { Nothing, Needed, Count };
    struct Row {
        const GuardedBuffer *packet;
        // Each row spoils one thing in an otherwise valid record. The lambdas capture nothing,
        // which lets them convert to this plain function pointer.
        void (*change)(PacketInfoV3 &);
        uint32_t capacity;
        bool nullNeeded;
        int32_t status;
        Writes writes;
        uint32_t value;  // of needed or polygonCount
        const char *pins;
    };
    // The five-record packet shows the boundary: capacity 4 gives ZORVEL_E_CAPACITY with needed at
    // 5 and polygonCount still 77, while capacity 5 gives polygonCount 5 with needed still 99. The
    // structSize must match exactly here, so 263 and 265 are both refused. Codec values from 0x100
    // on in these rows are not video and give 0 through needed.
    const Row rows[] = {
        {&five, [](PacketInfoV3 &r) { r.structSize = 263; }, 10, false, ZORVEL_E_ARGUMENT, Writes::Nothing, 0, "structSize 263"},
        {&five, [](PacketInfoV3 &r) { r.structSize = 265; }, 10, false, ZORVEL_E_ARGUMENT, Writes::Nothing, 0, "structSize 265"},
        {&five, [](PacketInfoV3 &) {}, 10, true, ZORVEL_E_ARGUMENT, Writes::Nothing, 0, "needed null"},
        {&five, [](PacketInfoV3 &) {}, 0, false, ZORVEL_E_ARGUMENT, Writes::Nothing, 0, "capacity 0"},
        {&five, [](PacketInfoV3 &r) { r.base.data = nullptr; }, 10, false, ZORVEL_E_ARGUMENT, Writes::Nothing, 0, "data null"},
        {&five, [](PacketInfoV3 &r) { r.base.codecType = CodecG711; }, 10, false, ZORVEL_OK, Writes::Needed, 0, "audio record"},
        {&five, [](PacketInfoV3 &r) { r.base.codecType = 0x100; }, 10, false, ZORVEL_OK, Writes::Needed, 0, "first audio value"},
        {&five, [](PacketInfoV3 &r) { r.base.codecType = CodecMetx; }, 10, false, ZORVEL_OK, Writes::Needed, 0, "metadata record"},
        {&five, [](PacketInfoV3 &r) { r.base.codecType = 0; }, 10, false, ZORVEL_OK, Writes::Count, 5, "codec 0 counts as video"},
        {&five, [](PacketInfoV3 &) {}, 4, false, ZORVEL_E_CAPACITY, Writes::Needed, 5, "one short"},
        {&five, [](PacketInfoV3 &) {}, 5, false, ZORVEL_OK, Writes::Count, 5, "exactly enough"},
        {&five, [](PacketInfoV3 &) {}, 1000, false, ZORVEL_OK, Writes::Count, 5, "plenty"},
        {&five, [](PacketInfoV3 &r) { r.base.headerLength = 20; }, 10, false, ZORVEL_OK, Writes::Count, 0, "no area"},
        {&none, [](PacketInfoV3 &) {}, 10, false, ZORVEL_OK, Writes::Count, 0, "no polygon element"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        PacketInfoV3 record = RecordFor(*row.packet);
        row.change(record);
        // The copy is taken after the row's change, so the two records differ only by what the
        // call itself writes.
        PacketInfoV3 expected = record;
        uint32_t needed = 99;
        uint32_t expectedNeeded = 99;
        if (row.writes == Writes::Needed) {
            expectedNeeded = row.value;
        } else if (row.writes == Writes::Count) {
            expected.polygonCount = static_cast<uint8_t>(row.value);
        }
        EXPECT_EQ(Zorvel_ParsePolygonMotion(&record, row.capacity, row.nullNeeded ? nullptr : &needed),
                  row.status);
        EXPECT_EQ(BytesOf(record), BytesOf(expected));
        EXPECT_EQ(needed, expectedNeeded);
    }
    EXPECT_EQ(Zorvel_ParsePolygonMotion(nullptr, 10, nullptr), ZORVEL_E_ARGUMENT);
}

TEST(PolygonParseEx, StatusAndWhatEachOutcomeWrites) {
    const GuardedBuffer three(VideoPacket(PolygonElement(3)));
    const GuardedBuffer zero(VideoPacket(PolygonElement(0)));
    const GuardedBuffer metadata(VideoPacket(PolygonElement(3), "metx"));
    const GuardedBuffer audio(VideoPacket(PolygonElement(3), "G711"));
    // Seven bytes end before the codec code is complete. RecordFor still marks the record as H264,
    // so this row shows that the record's own codec is not enough for Ex to go on.
    const GuardedBuffer shortHeader(Bytes(three.data(), three.data() + 7));
    struct Row {
        const GuardedBuffer *packet;
        void (*change)(PacketInfoV3 &);
        bool nullArray;
        int32_t status;
        // False means the record keeps its 77 and its null pointer, even where the status is
        // ZORVEL_OK, so the status alone does not tell a caller that the polygon fields were set.
        bool written;   // polygons and polygonCount set
        uint32_t count;
        const char *pins;
    };
    // A null array is refused only when there are entries to store, so the packet with count 0
    // accepts it. Sizes above the full record pass here, as 300 shows, while
    // Zorvel_ParsePolygonMotion refuses 265.
    const Row rows[] = {
        {&three, [](PacketInfoV3 &r) { r.base.data = nullptr; }, false, ZORVEL_E_ARGUMENT, false, 0, "data null"},
        {&three, [](PacketInfoV3 &r) { r.base.headerLength = 0; }, false, ZORVEL_E_ARGUMENT, false, 0, "header length 0"},
        {&three, [](PacketInfoV3 &r) { r.structSize = 263; }, false, ZORVEL_E_ARGUMENT, false, 0, "record without the polygon fields"},
        {&three, [](PacketInfoV3 &r) { r.structSize = 176; }, false, ZORVEL_E_ARGUMENT, false, 0, "shortest record"},
        {&three, [](PacketInfoV3 &) {}, true, ZORVEL_E_ARGUMENT, false, 0, "no array for three entries"},
        {&zero, [](PacketInfoV3 &) {}, true, ZORVEL_OK, true, 0, "no array needed for none"},
        {&metadata, [](PacketInfoV3 &r) { r.base.codecType = CodecMetx; }, false, ZORVEL_OK, false, 0, "metadata"},
        {&audio, [](PacketInfoV3 &r) { r.base.codecType = CodecG711; }, false, ZORVEL_OK, false, 0, "audio"},
        {&shortHeader, [](PacketInfoV3 &) {}, false, ZORVEL_OK, false, 0, "header too short for the code"},
        {&three, [](PacketInfoV3 &r) { r.base.headerLength = 20; }, false, ZORVEL_OK, true, 0, "no area"},
        {&three, [](PacketInfoV3 &r) { r.structSize = 300; }, false, ZORVEL_OK, true, 3, "longer record"},
        {&three, [](PacketInfoV3 &) {}, false, ZORVEL_OK, true, 3, "three entries"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        PacketInfoV3 record = RecordFor(*row.packet);
        row.change(record);
        EntryArray array = UntouchedArray();
        PolygonMotionEntry *const target = row.nullArray ? nullptr : array.data();
        PacketInfoV3 expected = record;
        if (row.written) {
            // The target is stored even when the count is 0, so after an empty result polygons may
            // point at an array with no valid entry.
            expected.polygons = target;
            expected.polygonCount = static_cast<uint8_t>(row.count);
        }
        EXPECT_EQ(Zorvel_ParsePolygonMotionEx(&record, target), row.status);
        EXPECT_EQ(BytesOf(record), BytesOf(expected));
        // The array is checked in every row, including refused calls and those given a null
        // target, where the count of 0 requires all eight entries to keep their fill.
        for (size_t i = 0; i < kArraySize; ++i) {
            EXPECT_EQ(ImageOf(array[i]), i < row.count ? NumberedImage(unsigned(i)) : UntouchedImage())
                << "entry " << i;
        }
    }
    EntryArray array = UntouchedArray();
    EXPECT_EQ(Zorvel_ParsePolygonMotionEx(nullptr, array.data()), ZORVEL_E_ARGUMENT);
}

}  // namespace
}  // namespace zorvel::test
