#pragma once

#include <cstdint>

namespace zorvel {

// MSB-first reader over the legacy motion block. Between reads bitsLeft is
// 1 to 8: a read that uses up a byte moves on to the next at once.
struct BitReader {
    const uint8_t *data;
    uint32_t bytePos;
    uint32_t bitsLeft;
};

// The next n bits (1 to 16) as a number. Touches only the bytes it takes
// bits from; the caller has checked that they exist. Inline: the motion
// block decoder calls it up to 22 times a packet.
inline uint16_t ReadBits(BitReader &reader, uint32_t n) noexcept {
    const uint32_t mask = (1u << n) - 1u;
    uint32_t result;
    if (n <= reader.bitsLeft) {
        reader.bitsLeft -= n;
        result = reader.data[reader.bytePos] >> reader.bitsLeft;
    } else {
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
    if (reader.bitsLeft == 0) {
        ++reader.bytePos;
        reader.bitsLeft = 8;
    }
    return static_cast<uint16_t>(result & mask);
}

}  // namespace zorvel
