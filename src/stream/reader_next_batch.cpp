#include "stream/reader_handle.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ReaderNextBatch(ZorvelReader *reader, ZorvelStreamEvent *events,
                                                     size_t capacity, size_t *count) {
    if (reader == nullptr || count == nullptr || (events == nullptr && capacity > 0)) {
        return ZORVEL_E_ARGUMENT;
    }
    if (capacity == 0) {
        *count = 0;
        return ZORVEL_OK;
    }
    // The records' size is their stride: a newer, larger record keeps its
    // further fields, and stays aligned for the 64-bit ones.
    const uint32_t stride = events[0].structSize;
    if (stride < sizeof(ZorvelStreamEvent) || stride % alignof(ZorvelStreamEvent) != 0) {
        return ZORVEL_E_ARGUMENT;
    }
    *count = reader->NextBatch(reinterpret_cast<uint8_t *>(events), stride, capacity);
    return ZORVEL_OK;
}
