// The five polygon exports on a header of exactly headerLength bytes (the
// input size after the options), against a plain decode of the first tag-20
// element: each call reports the whole records that element holds. Every
// block handed out goes back through Zorvel_Free.
//
// Input: byte 0 the capacity for Zorvel_ParsePolygonMotion; byte 1 bit 0
// a record structSize other than 264, bits 2..1 the record's codecType
// (0: from the packet's code, 1: audio, 2: metadata, 3: not a codec), bit 3
// the calls with missing arguments; then the header bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "harness.h"
#include "packet_model.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

// One polygon in the packet: an id byte, a byte of alert bit and level, and eight two-byte
// coordinates.
constexpr size_t kRecordSize = 18;
// Only its address matters. Output pointers start out pointing here, which tells "not written"
// apart from "set to null"; the allocating call can do either.
PolygonMotionEntry gUntouchedEntry;

struct FirstPolygonElement {
    bool found = false;
    // Empty both when there is no such element and when its length is 0; either way there are no
    // entries.
    std::vector<uint8_t> value;
};

// Callback for Zorvel_ParseLoop: 0 goes on to the next element, 1 ends the walk, so a second
// tag-20 element cannot replace the first. The value is copied because the block it points into is
// gone before ExpectedEntries decodes it.
int32_t FindTag20(void *userData, TlvElement *e) {
    if (e->tag != 20) {
        return 0;
    }
    auto &first = *static_cast<FirstPolygonElement *>(userData);
    first.found = true;
    if (e->length != 0) {
        first.value.assign(e->value, e->value + e->length);
    }
    return 1;
}

// The entries the first tag-20 element of the header's TLV area gives.
std::vector<PolygonMotionEntry> ExpectedEntries(const uint8_t *header, size_t headerLength) {
    // The header length is passed as the end of the area as well, so the word count in byte 19
    // does not set the limit here.
    const Area area = TlvAreaAfterMotionBlock(header, headerLength, headerLength);
    std::vector<uint8_t> areaBytes(header + area.offset, header + area.offset + area.length);
    FirstPolygonElement first;
    if (!area.empty()) {
        HeapBytes copy(areaBytes.data(), areaBytes.size());
        Zorvel_ParseLoop(copy.data(), copy.size32(), FindTag20, &first);
    }
    std::vector<PolygonMotionEntry> entries;
    // Must come before the division: size() - 1 would wrap for an empty value.
    if (first.value.empty()) {
        return entries;
    }
    // The first byte is the announced count and the rest are records; the smaller number wins. A
    // 40-byte value holds 39 / 18 = 2 whole records, so a count of 5 gives 2 and a count of 1
    // gives 1. The result is at most 255 and fits polygonCount.
    const size_t whole = (first.value.size() - 1) / kRecordSize;
    const size_t count = first.value[0] < whole ? first.value[0] : whole;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *r = first.value.data() + 1 + kRecordSize * i;
        PolygonMotionEntry entry;
        // Clears alignment bytes as well, since SameEntries compares with memcmp.
        std::memset(&entry, 0, sizeof entry);
        entry.polygonId = r[0];
        entry.valid = 1;
        entry.alert = r[1] >> 7;
        entry.level = r[1] & 0x7F;
        for (size_t j = 0; j < 8; ++j) {
            // Coordinates are signed: FF FF becomes -1.
            entry.points[j] = static_cast<int16_t>(BigEndian(r + 2 + 2 * j, 2));
        }
        entries.push_back(entry);
    }
    return entries;
}

// With nothing wanted, the pointer is not touched and may be null. Otherwise it must point to at
// least want.size() entries.
bool SameEntries(const PolygonMotionEntry *got, const std::vector<PolygonMotionEntry> &want) {
    return want.empty() ||
           std::memcmp(got, want.data(), want.size() * sizeof(PolygonMotionEntry)) == 0;
}

bool IsVideo(const uint8_t *header, size_t headerLength) {
    return headerLength >= 8 && KindOf(header + 4) == Kind::Video;
}

// Four outcomes are told apart: an empty header is refused with both outputs untouched; a header
// that is not video sets only the count, to 0; video without polygons also sets the pointer to
// null; anything else gives a block that must be freed.
void CheckAllocateAndFree(const HeapBytes &header, const std::vector<uint8_t> &original,
                          const std::vector<PolygonMotionEntry> &want) {
    PolygonMotionEntry *entries = &gUntouchedEntry;
    uint32_t count = 0xDEADBEEF;
    const int32_t status =
        Zorvel_AllocatePolygonMotion(header.data(), header.size32(), &entries, &count);
    FUZZ_CHECK(header.Equals(original.data()));
    if (header.size() == 0) {
        FUZZ_CHECK(status == ZORVEL_E_ARGUMENT && count == 0xDEADBEEF);
        FUZZ_CHECK(entries == &gUntouchedEntry);
        return;
    }
    FUZZ_CHECK(status == ZORVEL_OK);
    if (!IsVideo(original.data(), original.size())) {
        FUZZ_CHECK(count == 0 && entries == &gUntouchedEntry);
        return;
    }
    FUZZ_CHECK(count == want.size());
    if (count == 0) {
        FUZZ_CHECK(entries == nullptr);
        return;
    }
    FUZZ_CHECK(entries != nullptr && entries != &gUntouchedEntry);
    // The block's own header sits directly before the entries handed out. It is copied out before
    // its fields are read, and blockSize counts it together with the entries.
    PolygonBlockHeader block;
    std::memcpy(&block, reinterpret_cast<uint8_t *>(entries) - sizeof block, sizeof block);
    FUZZ_CHECK(block.magic == ZORVEL_BLOCK_MAGIC);
    FUZZ_CHECK(block.blockSize == sizeof block + sizeof(PolygonMotionEntry) * count);
    FUZZ_CHECK(block.self == reinterpret_cast<uint8_t *>(entries) - sizeof block);
    FUZZ_CHECK(block.entries == entries);
    FUZZ_CHECK(SameEntries(entries, want));
    // Takes the entries pointer as it was handed out, not the start of the block.
    FUZZ_CHECK(Zorvel_Free(entries) == ZORVEL_OK);
}

void CheckNumber(const HeapBytes &header, const std::vector<PolygonMotionEntry> &want) {
    // A separate heap block, so that AddressSanitizer reports a write wider than four bytes.
    auto number = std::make_unique<uint32_t>(0xDEADBEEF);
    FUZZ_CHECK(Zorvel_GetPolygonMotionNumber(header.data(), header.size32(), number.get()) ==
               ZORVEL_OK);
    // This call also goes by byte 19: with no extension words the answer is 0, even if
    // ExpectedEntries finds records. The size test comes first because a short header may have no
    // byte 19.
    const bool noWords = header.size() <= 20 || header[19] == 0;
    FUZZ_CHECK(*number == (noWords ? 0 : want.size()));
    FUZZ_CHECK(Zorvel_GetPolygonMotionNumber(nullptr, header.size32(), number.get()) ==
               ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(Zorvel_GetPolygonMotionNumber(header.data(), header.size32(), nullptr) ==
               ZORVEL_E_ARGUMENT);
}

// Every byte but the four fields set here is 0x5A, so a stray write shows in SameRecord. The
// record only borrows the header bytes, so the header must outlive it.
std::unique_ptr<PacketInfoV3> MakeRecord(const HeapBytes &header, uint32_t codecType,
                                         uint32_t structSize) {
    auto record = std::make_unique<PacketInfoV3>();
    std::memset(record.get(), 0x5A, sizeof *record);
    record->base.data = header.data();
    record->base.headerLength = header.size32();
    record->base.codecType = codecType;
    record->structSize = structSize;
    return record;
}

// Byte copies, alignment bytes included, so that records compare whole.
PacketInfoV3 Copy(const PacketInfoV3 &record) {
    PacketInfoV3 copy;
    std::memcpy(&copy, &record, sizeof copy);
    return copy;
}

bool SameRecord(const PacketInfoV3 &a, const PacketInfoV3 &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckParsePolygonMotion(const HeapBytes &header, uint32_t codecType, uint32_t structSize,
                             uint32_t capacity, const std::vector<PolygonMotionEntry> &want) {
    auto record = MakeRecord(header, codecType, structSize);
    const PacketInfoV3 before = Copy(*record);
    auto needed = std::make_unique<uint32_t>(0xDEADBEEF);
    const int32_t status = Zorvel_ParsePolygonMotion(record.get(), capacity, needed.get());
    // The size must be exactly 264 here, and a capacity of 0 is refused rather than taken as a
    // question for the count.
    if (structSize != 264 || capacity == 0) {
        FUZZ_CHECK(status == ZORVEL_E_ARGUMENT && *needed == 0xDEADBEEF);
        FUZZ_CHECK(SameRecord(*record, before));
        return;
    }
    // The record's codecType decides, not the code in the header: from 0x100 up nothing is
    // decoded, even for a video header, while 0 goes on to the polygons.
    if (codecType >= 0x100) {
        FUZZ_CHECK(status == ZORVEL_OK && *needed == 0 && SameRecord(*record, before));
        return;
    }
    PacketInfoV3 expected = Copy(before);
    // Three polygons with capacity 3 succeed: polygonCount becomes 3 and needed is left alone.
    // With capacity 2 it is the other way round: needed becomes 3 and the record stays as it was.
    if (want.size() <= capacity) {
        FUZZ_CHECK(status == ZORVEL_OK && *needed == 0xDEADBEEF);
        expected.polygonCount = static_cast<uint8_t>(want.size());
    } else {
        FUZZ_CHECK(status == ZORVEL_E_CAPACITY && *needed == want.size());
    }
    FUZZ_CHECK(SameRecord(*record, expected));
}

// Unlike Zorvel_ParsePolygonMotion, this call takes no capacity, accepts a structSize above 264
// and goes by the code in the header instead of codecType.
void CheckParsePolygonMotionEx(const HeapBytes &header, uint32_t codecType,
                               uint32_t structSize, const std::vector<PolygonMotionEntry> &want) {
    // Exactly as many entries as there are to write.
    std::unique_ptr<PolygonMotionEntry[]> array(new PolygonMotionEntry[want.size()]);
    for (bool nullArray : {false, true}) {
        auto record = MakeRecord(header, codecType, structSize);
        const PacketInfoV3 before = Copy(*record);
        PolygonMotionEntry *given = nullArray ? nullptr : array.get();
        const int32_t status = Zorvel_ParsePolygonMotionEx(record.get(), given);
        // A null array is an error only for video that has polygons to write; with none, the call
        // succeeds.
        if (header.size() == 0 || structSize < 264 || (nullArray && !want.empty() &&
                                                       IsVideo(header.data(), header.size()))) {
            FUZZ_CHECK(status == ZORVEL_E_ARGUMENT && SameRecord(*record, before));
            continue;
        }
        FUZZ_CHECK(status == ZORVEL_OK);
        if (!IsVideo(header.data(), header.size())) {
            FUZZ_CHECK(SameRecord(*record, before));
            continue;
        }
        PacketInfoV3 expected = Copy(before);
        // The array pointer is stored as given, null included, along with the count.
        expected.polygons = given;
        expected.polygonCount = static_cast<uint8_t>(want.size());
        FUZZ_CHECK(SameRecord(*record, expected));
        if (!nullArray) {
            FUZZ_CHECK(SameEntries(array.get(), want));
        }
    }
}

// Missing arguments: refused, nothing written.
void CheckMissingArguments(const HeapBytes &header) {
    // One argument is left out at a time, and the shared outputs are checked after all three
    // calls, so a write by any of them shows.
    PolygonMotionEntry *entries = &gUntouchedEntry;
    uint32_t count = 0xDEADBEEF;
    FUZZ_CHECK(Zorvel_AllocatePolygonMotion(nullptr, header.size32(), &entries, &count) ==
               ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(Zorvel_AllocatePolygonMotion(header.data(), header.size32(), nullptr, &count) ==
               ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(Zorvel_AllocatePolygonMotion(header.data(), header.size32(), &entries, nullptr) ==
               ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(entries == &gUntouchedEntry && count == 0xDEADBEEF);

    auto record = MakeRecord(header, CodecH264, 264);
    // Everything else in this record is valid, so the missing packet pointer is what the calls
    // below must refuse.
    record->base.data = nullptr;
    const PacketInfoV3 before = Copy(*record);
    uint32_t needed = 0xDEADBEEF;
    FUZZ_CHECK(Zorvel_ParsePolygonMotion(nullptr, 1, &needed) == ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(Zorvel_ParsePolygonMotion(record.get(), 1, &needed) == ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(needed == 0xDEADBEEF);
    PolygonMotionEntry array[1];
    FUZZ_CHECK(Zorvel_ParsePolygonMotionEx(nullptr, array) == ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(Zorvel_ParsePolygonMotionEx(record.get(), array) == ZORVEL_E_ARGUMENT);
    FUZZ_CHECK(SameRecord(*record, before));

    // A fresh record with its packet pointer in place, leaving the count pointer as the missing
    // argument.
    auto withData = MakeRecord(header, CodecH264, 264);
    FUZZ_CHECK(Zorvel_ParsePolygonMotion(withData.get(), 1, nullptr) == ZORVEL_E_ARGUMENT);
}

// A pointer into the caller's own memory, without the magic before it, is
// refused and nothing is released.
void CheckForeignFree(const HeapBytes &header) {
    std::vector<uint8_t> bytes(header.data(), header.data() + header.size());
    // Cut or padded with zeros to one block header and one entry, so that the bytes before the
    // pointer passed on are readable.
    bytes.resize(sizeof(PolygonBlockHeader) + sizeof(PolygonMotionEntry), 0);
    uint32_t magic = ZORVEL_BLOCK_MAGIC;
    // An input may happen to begin with the magic; changing one bit keeps the block foreign.
    if (std::memcmp(bytes.data(), &magic, sizeof magic) == 0) {
        bytes[0] ^= 1;
    }
    HeapBytes foreign(bytes.data(), bytes.size());
    auto *entries = reinterpret_cast<PolygonMotionEntry *>(foreign.data() + sizeof(PolygonBlockHeader));
    FUZZ_CHECK(Zorvel_Free(entries) == ZORVEL_ERROR);
    // Reads the block after the refused call; had it been released, AddressSanitizer would report
    // this.
    FUZZ_CHECK(foreign.Equals(bytes.data()));
    FUZZ_CHECK(Zorvel_Free(nullptr) == ZORVEL_OK);
}

// Choices 1 to 3 set a type regardless of the header, so record and packet can disagree. Otherwise
// one codec stands for each kind, and a header too short for a code gives 0.
uint32_t CodecTypeFor(const uint8_t *header, size_t size, unsigned choice) {
    switch (choice) {
    case 1: return CodecG711;
    case 2: return CodecMetx;
    case 3: return 0;
    default: break;
    }
    if (size < 8) {
        return 0;
    }
    switch (KindOf(header + 4)) {
    case Kind::Video: return CodecH264;
    case Kind::Audio: return CodecAac;
    case Kind::Metadata: return CodecMetj;
    case Kind::Unknown: break;
    }
    return 0;
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input in(data, size);
    // The two option bytes must be taken in this order and before anything else, because what is
    // left of the input is the header.
    const uint32_t capacity = in.Byte();
    const uint8_t flags = in.Byte();
    const std::vector<uint8_t> original(in.data(), in.data() + in.size());
    const HeapBytes header(in.data(), in.size());
    const std::vector<PolygonMotionEntry> want = ExpectedEntries(in.data(), in.size());
    // An odd size is never 264: 176 + capacity % 88 runs from 176 to 263, and a capacity of 128 or
    // more adds another 128, for 304 to 391. Capacity 10 gives 186, capacity 200 gives 328.
    const uint32_t structSize = (flags & 1u) ? 176u + capacity % 88u + (capacity & 0x80u) : 264u;
    const uint32_t codecType = CodecTypeFor(in.data(), in.size(), (flags >> 1) & 3u);

    CheckAllocateAndFree(header, original, want);
    CheckNumber(header, want);
    CheckParsePolygonMotion(header, codecType, structSize, capacity, want);
    CheckParsePolygonMotionEx(header, codecType, structSize, want);
    CheckForeignFree(header);
    if (flags & 8u) {
        CheckMissingArguments(header);
    }
    // The header is shared by all the checks above, so this catches a write by any of them.
    FUZZ_CHECK(header.Equals(original.data()));
    return 0;
}
