/*
 * Returns 1 when Next yields an event and 0 when it has none; the caller sets event->structSize
 * beforehand, and a larger struct is accepted.
 */
#include "stream/reader_handle.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ReaderNext(ZorvelReader *reader, ZorvelStreamEvent *event) {
    if (reader == nullptr || event == nullptr || event->structSize < sizeof(ZorvelStreamEvent)) {
        return ZORVEL_E_ARGUMENT;
    }
    return reader->Next(*event) ? 1 : 0;
}
