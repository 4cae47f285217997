/*
 * A null handle reads as 0 bytes held, not as an error.
 */
#include "stream/reader_handle.h"
#include "zorvel.h"

extern "C" ZORVEL_API uint64_t Zorvel_ReaderBufferedSize(const ZorvelReader *reader) {
    return reader == nullptr ? 0 : reader->BufferedSize();
}
