#include "polygon/polygon_records.h"

#include <cstddef>
#include <cstring>

#include "byte_view.h"

namespace zorvel {
namespace {

constexpr size_t kRecordSize = 18;
constexpr size_t kPoints = 8;

void DecodePolygonRecord(const ByteView &record, PolygonMotionEntry *entry) noexcept {
    // The alignment bytes are part of what callers copy and compare.
    std::memset(entry, 0, sizeof *entry);
    entry->polygonId = record.U8(0);
    entry->valid = 1;
    entry->alert = record.U8(1) >> 7;
    entry->level = static_cast<uint8_t>(record.U8(1) & 0x7Fu);
    // Unrolled, the eight loads and stores take about half the time per record.
#pragma GCC unroll 8
    for (size_t j = 0; j < kPoints; ++j) {
        entry->points[j] = static_cast<int16_t>(record.U16(2 + 2 * j));
    }
}

}  // namespace

PolygonRecords PolygonRecordsOf(const TlvElement &element) noexcept {
    // With length 0 value is null or already the next element's first byte.
    if (element.length == 0) {
        return PolygonRecords{nullptr, 0};
    }
    const uint32_t announced = element.value[0];
    const uint32_t whole = static_cast<uint32_t>((element.length - 1) / kRecordSize);
    return PolygonRecords{element.value + 1, announced < whole ? announced : whole};
}

void DecodePolygonRecords(PolygonRecords records, PolygonMotionEntry *out) noexcept {
    for (uint32_t i = 0; i < records.count; ++i) {
        const ByteView record(const_cast<uint8_t *>(records.first + size_t{i} * kRecordSize),
                              kRecordSize);
        DecodePolygonRecord(record, out + i);
    }
}

}  // namespace zorvel
