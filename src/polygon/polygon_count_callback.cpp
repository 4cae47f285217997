#include "polygon/polygon_callbacks.h"
#include "polygon/polygon_records.h"

namespace zorvel {

// Counts what PolygonMotionCallback would decode, so that a caller who sizes
// an array by this count always has room for the entries.
int32_t PolygonCountCallback(void *count, TlvElement *element) noexcept {
    if (element->tag != kTagPolygonMotion) {
        return 0;
    }
    *static_cast<uint32_t *>(count) = PolygonRecordsOf(*element).count;
    return -1;
}

}  // namespace zorvel
