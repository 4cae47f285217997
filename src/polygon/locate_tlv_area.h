#pragma once

#include <cstdint>

#include "header/decode_header.h"

namespace zorvel {

// The TLV area of a video packet found without decoding its header: the
// bytes after the legacy motion block up to headerLength, leading zero bytes
// dropped. Reads only packet[20 .. headerLength-1]. Null and 0 when the area
// is empty, and when the motion block itself does not fit in the header.
TlvArea LocateTlvArea(const uint8_t *packet, uint32_t headerLength) noexcept;

}  // namespace zorvel
