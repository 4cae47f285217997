#include <cstddef>
#include <cstdlib>

#include "polygon/polygon_callbacks.h"
#include "polygon/polygon_list.h"
#include "polygon/polygon_records.h"

namespace zorvel {

// The caller is given the first entry, never the allocation's start;
// Zorvel_Free finds the header again right before that entry.
int32_t PolygonMotionCallback(void *list, TlvElement *element) noexcept {
    if (element->tag != kTagPolygonMotion) {
        return 0;
    }
    const PolygonRecords records = PolygonRecordsOf(*element);
    if (records.count == 0) {
        return -1;
    }
    const size_t blockSize = sizeof(PolygonBlockHeader) + records.count * sizeof(PolygonMotionEntry);
    void *block = std::malloc(blockSize);
    if (block == nullptr) {
        return -1;
    }
    auto *header = static_cast<PolygonBlockHeader *>(block);
    auto *entries = reinterpret_cast<PolygonMotionEntry *>(header + 1);
    header->magic = ZORVEL_BLOCK_MAGIC;
    header->blockSize = static_cast<uint32_t>(blockSize);
    header->self = block;
    header->entries = entries;
    DecodePolygonRecords(records, entries);

    auto *out = static_cast<PolygonList *>(list);
    out->entries = entries;
    out->count = records.count;
    return -1;
}

}  // namespace zorvel
