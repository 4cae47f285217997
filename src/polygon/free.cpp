#include <cstdint>
#include <cstdlib>

#include "polygon/readable_copy.h"
#include "zorvel.h"

// Callers may hand back any pointer. Linux offers no way to catch a
// processor fault around a plain read, so the block header is first copied
// through a probe that reports unreadable memory instead of faulting; only
// a readable header with the magic is trusted. What free() does with a
// block whose heap bookkeeping is damaged stays outside this guard.
extern "C" ZORVEL_API int32_t Zorvel_Free(PolygonMotionEntry *entries) {
    if (entries == nullptr) {
        return ZORVEL_OK;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(entries);
    if (address < sizeof(PolygonBlockHeader)) {
        return ZORVEL_ERROR;
    }
    const uintptr_t headerAddress = address - sizeof(PolygonBlockHeader);
    PolygonBlockHeader header;
    if (!zorvel::CopyReadableBytes(&header, headerAddress, sizeof header) ||
        header.magic != ZORVEL_BLOCK_MAGIC) {
        return ZORVEL_ERROR;
    }
    std::free(reinterpret_cast<void *>(headerAddress));
    return ZORVEL_OK;
}
