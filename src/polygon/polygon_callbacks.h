// Callbacks of Zorvel_ParseLoop for the polygon motion element (tag 20).
// Each one stops the walk at the first tag-20 element, whatever it holds, so
// a later polygon element is never looked at; other tags are passed over.
#pragma once

#include <cstdint>

#include "zorvel.h"

namespace zorvel {

// Decodes the element's whole records into a new entry block and sets
// *list (list: PolygonList*, null and 0 on entry). No block is made, and
// *list is left alone, for an element without records or when the
// allocation fails.
int32_t PolygonMotionCallback(void *list, TlvElement *element) noexcept;

// *count = the number of whole records the element holds (count: uint32_t*).
int32_t PolygonCountCallback(void *count, TlvElement *element) noexcept;

// *records = the element's records, not decoded (records: PolygonRecords*),
// for decoding straight into a caller's array.
int32_t PolygonRecordsCallback(void *records, TlvElement *element) noexcept;

}  // namespace zorvel
