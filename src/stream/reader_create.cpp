/*
 * Makes a reader from optional settings: the defaults come first, an option replaces its default
 * only when the caller's struct is large enough to hold it, and the handle is then built in
 * malloc'd memory. Argument errors return before *reader is written, while running out of memory
 * sets it to null.
 */
#include <cstdlib>
#include <new>

#include "stream/reader_handle.h"
#include "zorvel.h"

namespace {

constexpr uint64_t kDefaultMaxPacketSize = uint64_t{64} << 20;
// No packet is larger: a length word is 32 bits.
constexpr uint64_t kLargestPacket = uint64_t{4} + 0xFFFFFFFFu;

// A field is read when structSize covers all of it.
template <typename Field>
bool Covers(const ZorvelReaderOptions &options, const Field &field) {
    // For an 8-byte field at offset 8 end is 16, so a structSize of 15 leaves the field unread and
    // its default in force.
    const auto end = reinterpret_cast<const char *>(&field) + sizeof field -
                     reinterpret_cast<const char *>(&options);
    return options.structSize >= static_cast<uint32_t>(end);
}

}  // namespace

extern "C" ZORVEL_API int32_t Zorvel_ReaderCreate(const ZorvelReaderOptions *options,
                                                  ZorvelReader **reader) {
    if (reader == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    bool searchInside = true;
    uint64_t maxPacketSize = kDefaultMaxPacketSize;
    if (options != nullptr) {
        // The size must cover itself before it can tell which other fields exist.
        if (options->structSize < sizeof options->structSize) {
            return ZORVEL_E_ARGUMENT;
        }
        if (Covers(*options, options->searchInsidePackets)) {
            if (options->searchInsidePackets > 1) {
                return ZORVEL_E_ARGUMENT;
            }
            searchInside = options->searchInsidePackets == 1;
        }
        // An explicit 0 means the default too, not a limit of zero.
        if (Covers(*options, options->maxPacketSize) && options->maxPacketSize != 0) {
            maxPacketSize = options->maxPacketSize;
        }
    }
    if (maxPacketSize > kLargestPacket) {
        maxPacketSize = kLargestPacket;
    }
    void *memory = std::malloc(sizeof(ZorvelReader));
    if (memory == nullptr) {
        *reader = nullptr;
        return ZORVEL_E_MEMORY;
    }
    *reader = new (memory) ZorvelReader(maxPacketSize, searchInside);
    return ZORVEL_OK;
}
