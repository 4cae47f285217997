// The search inside packets looks only at positions where a packet of
// below 16 MiB with a known codec starts: a zero byte (the length word's
// top byte) whose 20 bytes read as a header with a known codec. Vectors
// find the zero bytes with a known codec's first character four bytes on;
// the header check of those few runs inside the scan, so that a packet
// whose own header makes such a pair (a zero length byte before a '7' or
// 'G') costs no second call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "header/framing.h"

namespace zorvel::stream {

// Returns the first index i below count with bytes[i] == 0 and
// KnownStart(bytes + i), or count. bytes[0 .. count + 18] must be
// readable.
using CandidateScan = size_t (*)(const uint8_t *bytes, size_t count) noexcept;

// Every version of the scans this processor runs (AVX-512 or AVX2 where it
// has them, SSE2, or plain code), the fastest first; tests hold each to the
// same answers. A reader chooses once, when it is made: a function-local
// static would need the C++ runtime's guard functions, which a C program
// that links the static library does not have.
struct CandidateScans {
    CandidateScan scan[4] = {};
    size_t count = 0;
};
CandidateScans AvailableCandidateScans() noexcept;

// True for the first characters of the known codec codes.
bool MayStartCodec(uint8_t first) noexcept;

// A known start: the framing's definition, in header/framing.h.
using zorvel::KnownStart;

}  // namespace zorvel::stream
