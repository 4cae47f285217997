#include <cstddef>
#include <cstdint>

#include "byte_view.h"
#include "header/codec_table.h"
#include "zorvel.h"

namespace {

constexpr size_t kFixedHeader = 20;

}  // namespace

// Framing only: the length word, byte 19 and the caller's maximum. The codec
// code just tells the two positive answers apart, so that a packet of a
// codec this library does not know still frames.
extern "C" ZORVEL_API int32_t Zorvel_CheckPacketStart(const uint8_t *bytes, size_t available,
                                                      uint64_t maxPacketSize, uint64_t *size) {
    if (size == nullptr || (bytes == nullptr && available > 0)) {
        return ZORVEL_E_ARGUMENT;
    }
    *size = 0;
    if (maxPacketSize < kFixedHeader) {
        return ZORVEL_START_NONE;  // no packet is that small
    }
    const zorvel::ByteView view(const_cast<uint8_t *>(bytes),  // read only
                                available < kFixedHeader ? available : kFixedHeader);
    uint32_t lengthWord = 0;
    if (view.Holds(0, 4)) {
        lengthWord = view.U32(0);
        if (lengthWord < 16 || 4 + uint64_t{lengthWord} > maxPacketSize) {
            return ZORVEL_START_NONE;
        }
    }
    if (!view.Holds(0, kFixedHeader)) {
        *size = kFixedHeader - available;
        return ZORVEL_START_NEED_MORE;
    }
    if (16 + 4 * uint32_t{view.U8(19)} > lengthWord) {
        return ZORVEL_START_NONE;
    }
    *size = 4 + uint64_t{lengthWord};
    return zorvel::FindCodec(view.data() + 4) != nullptr ? ZORVEL_START_PACKET
                                                         : ZORVEL_START_UNKNOWN_CODEC;
}
