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

// What a run of packets in step reads: the window [base, end) of the
// stream at `window`, the maximum packet size, and the positions
// [prescanOffset + 1, prescanTo) known to hold no known start.
struct InStepRun {
    const uint8_t *window;
    uint64_t base, end;
    uint64_t maxPacketSize;
    uint64_t prescanOffset, prescanTo;
};

// Packets in step from p (in the window) while records are left: a known
// start within the maximum whose bytes and the 19 after them are in the
// window and whose inside, from its third byte (from prescanTo when it
// starts at prescanOffset), holds no known start, written as a packet
// event into records + index * stride. Returns how many; *next is where
// the packet after the last starts. One loop with the scan inlined, for a
// batch: a call of the scan per packet and its tail cost about as much as
// the scan of a short packet.
using InStepRunner = size_t (*)(const InStepRun &run, uint64_t p, uint8_t *records, size_t stride,
                                size_t index, size_t capacity, uint64_t *next) noexcept;

// The runner where this processor has the fastest scan's instructions
// (AVX-512 with VBMI), else null.
InStepRunner FastInStepRunner() noexcept;

// True for the first characters of the known codec codes.
bool MayStartCodec(uint8_t first) noexcept;

// A known start: the framing's definition, in header/framing.h.
using zorvel::KnownStart;

}  // namespace zorvel::stream
