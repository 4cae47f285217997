// The search inside packets looks only at positions where a packet of
// below 16 MiB with a known codec could start: a zero byte (the length
// word's top byte) with a known codec's first character four bytes on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel::stream {

// The first index i below count with bytes[i] == 0 and bytes[i + 4] the
// first character of a known codec code, or count. bytes[0 .. count + 18]
// must be readable.
size_t NextCandidate(const uint8_t *bytes, size_t count) noexcept;

// True for the first characters of the known codec codes.
bool MayStartCodec(uint8_t first) noexcept;

}  // namespace zorvel::stream
