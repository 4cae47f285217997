#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "polygon/readable_copy.h"
#include "zorvel.h"

// Callers may hand back any pointer. Linux offers no way to catch a
// processor fault around a plain read, so the block header is first copied
// through a probe that reports unreadable memory instead of faulting; only
// a readable header with the magic is trusted. Where no probe can run, the
// header is read directly: a block this library handed out must be released
// even then, and a foreign pointer is outside the contract anyway. What
// free() does with a block whose heap bookkeeping is damaged stays outside
// this guard.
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
    switch (zorvel::CopyReadableBytes(&header, headerAddress, sizeof header)) {
    case zorvel::ReadableCopy::copied:
        break;
    case zorvel::ReadableCopy::unreadable:
        return ZORVEL_ERROR;
    case zorvel::ReadableCopy::noProbe:
        std::memcpy(&header, reinterpret_cast<const void *>(headerAddress), sizeof header);
        break;
    }
    if (header.magic != ZORVEL_BLOCK_MAGIC) {
        return ZORVEL_ERROR;
    }
    std::free(reinterpret_cast<void *>(headerAddress));
    return ZORVEL_OK;
}
