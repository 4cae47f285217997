#pragma once

#include <cstdint>

#include "tlv/tlv_tags.h"
#include "zorvel.h"

namespace zorvel {

// The polygon records of one tag-20 element: the first 18-byte record and
// how many whole records the value holds.
struct PolygonRecords {
    const uint8_t *first;
    uint32_t count;
};

// The records of a tag-20 element, bounded by both its count byte and its
// value: a value shorter than 1 + 18*N bytes yields only its whole records,
// and one of length 0 (no count byte) yields none. Reads only the value.
PolygonRecords PolygonRecordsOf(const TlvElement &element) noexcept;

// Decodes records.count records into out[0 .. count-1], each entry written
// in full: valid 1 and every alignment byte 0.
void DecodePolygonRecords(PolygonRecords records, PolygonMotionEntry *out) noexcept;

}  // namespace zorvel
