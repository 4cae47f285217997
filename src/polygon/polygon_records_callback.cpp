/*
 * Hands back a pointer into the element's value, not a copy, so the records last only as long as
 * those bytes.
 */
#include "polygon/polygon_callbacks.h"
#include "polygon/polygon_records.h"

namespace zorvel {

int32_t PolygonRecordsCallback(void *records, TlvElement *element) noexcept {
    if (element->tag != kTagPolygonMotion) {
        return 0;
    }
    *static_cast<PolygonRecords *>(records) = PolygonRecordsOf(*element);
    return -1;
}

}  // namespace zorvel
