/*
 * Undoes Zorvel_ReaderCreate in reverse: the destructor is called by hand because free runs none,
 * and null is ignored.
 */
#include <cstdlib>

#include "stream/reader_handle.h"
#include "zorvel.h"

extern "C" ZORVEL_API void Zorvel_ReaderDestroy(ZorvelReader *reader) {
    if (reader == nullptr) {
        return;
    }
    reader->~ZorvelReader();
    std::free(reader);
}
