/*
 * A null handle is the one failure reported here; Finish itself gives no status to pass on.
 */
#include "stream/reader_handle.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ReaderFinish(ZorvelReader *reader) {
    if (reader == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    reader->Finish();
    return ZORVEL_OK;
}
