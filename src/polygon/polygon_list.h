#pragma once

#include <cstdint>

#include "zorvel.h"

namespace zorvel {

// The entry block one decoding walk made: its first entry and its entry
// count, or null and 0 when it made none. Written both together or not at all.
struct PolygonList {
    PolygonMotionEntry *entries;
    uint32_t count;
};

}  // namespace zorvel
