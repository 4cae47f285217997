#include <cstddef>
#include <cstdint>

#include "header/framing.h"
#include "zorvel.h"

// Framing only: the length word, byte 19 and the caller's maximum. The codec
// code just tells the two positive answers apart, so that a packet of a
// codec this library does not know still frames.
extern "C" ZORVEL_API int32_t Zorvel_CheckPacketStart(const uint8_t *bytes, size_t available,
                                                      uint64_t maxPacketSize, uint64_t *size) {
    if (size == nullptr || (bytes == nullptr && available > 0)) {
        return ZORVEL_E_ARGUMENT;
    }
    *size = 0;
    if (maxPacketSize < zorvel::kFixedHeader) {
        return ZORVEL_START_NONE;  // no packet is that small
    }
    // Nothing past the header is read.
    const size_t header = available < zorvel::kFixedHeader ? available : zorvel::kFixedHeader;
    return zorvel::PacketStartAt(bytes, header, maxPacketSize, size);
}
