/*
 * Adds the bytes one by one into a 32-bit sum that wraps modulo 2^32; a zero count reads nothing
 * and gives 0.
 */
#include "sum_bytes.h"

namespace zorvel::bench {

uint32_t SumBytes(const uint8_t *bytes, size_t count) noexcept {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

}  // namespace zorvel::bench
