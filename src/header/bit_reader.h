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
// bits from; the caller has checked that they exist.
uint16_t ReadBits(BitReader &reader, uint32_t n) noexcept;

}  // namespace zorvel
