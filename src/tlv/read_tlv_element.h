#pragma once

#include <cstdint>

#include "zorvel.h"

namespace zorvel {

// Decodes the element at elementStart; remaining (at least 1) counts the
// bytes from there to the end of the area. Returns 0 with *element filled,
// or -1 for an element that is malformed or cut off by the end of the area.
// On 0, the element and its value bytes lie inside the remaining bytes.
int32_t ReadTlvElement(uint8_t *elementStart, uint32_t remaining, TlvElement *element) noexcept;

}  // namespace zorvel
