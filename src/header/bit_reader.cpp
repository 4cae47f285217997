/*
 * Takes bit fields from a byte array, most significant bit first, moving the reader past them.
 */
#include "header/bit_reader.h"

namespace zorvel {

uint16_t ReadBits(BitReader &reader, uint32_t n) noexcept {
    const uint32_t mask = (1u << n) - 1u;
    uint32_t result;
    if (n <= reader.bitsLeft) {
        reader.bitsLeft -= n;
        result = reader.data[reader.bytePos] >> reader.bitsLeft;
    } else {
        // With 3 bits left and n = 10, d is 7: this byte shifts up 7, the next gives its top 7
        // bits, and 1 stays unread.
        uint32_t d = n - reader.bitsLeft;
        result = uint32_t{reader.data[reader.bytePos]} << d;
        ++reader.bytePos;
        while (d > 8) {
            d -= 8;
            result |= uint32_t{reader.data[reader.bytePos]} << d;
            ++reader.bytePos;
        }
        result |= uint32_t{reader.data[reader.bytePos]} >> (8 - d);
        reader.bitsLeft = 8 - d;
    }
    // Keeps bitsLeft between 1 and 8 from call to call.
    if (reader.bitsLeft == 0) {
        ++reader.bytePos;
        reader.bitsLeft = 8;
    }
    return static_cast<uint16_t>(result & mask);
}

}  // namespace zorvel
