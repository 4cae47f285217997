/*
 * Checks the arguments of both ways to feed a reader and passes its status through unchanged. Null
 * bytes are accepted with a count of 0, so an empty chunk needs no valid pointer.
 */
#include "stream/reader_handle.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ReaderFeed(ZorvelReader *reader, const uint8_t *bytes,
                                                size_t count) {
    if (reader == nullptr || (bytes == nullptr && count > 0)) {
        return ZORVEL_E_ARGUMENT;
    }
    return reader->Feed(bytes, count);
}

extern "C" ZORVEL_API int32_t Zorvel_ReaderFeedInPlace(ZorvelReader *reader, uint8_t *bytes,
                                                       size_t count) {
    if (reader == nullptr || (bytes == nullptr && count > 0)) {
        return ZORVEL_E_ARGUMENT;
    }
    return reader->FeedInPlace(bytes, count);
}
