// The search inside packets looks only at positions where a packet of
// below 16 MiB with a known codec could start: a zero byte (the length
// word's top byte) with a known codec's first character four bytes on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel::stream {

// Returns the first index i below count with bytes[i] == 0 and bytes[i + 4]
// the first character of a known codec code, or count. bytes[0 .. count +
// 18] must be readable.
using CandidateScan = size_t (*)(const uint8_t *bytes, size_t count) noexcept;

// The fastest scan this processor runs (AVX2 where it has it, else SSE2 or
// plain code). A reader chooses once, when it is made: a function-local
// static would need the C++ runtime's guard functions, which a C program
// that links the static library does not have.
CandidateScan ChooseCandidateScan() noexcept;

// True for the first characters of the known codec codes.
bool MayStartCodec(uint8_t first) noexcept;

}  // namespace zorvel::stream
