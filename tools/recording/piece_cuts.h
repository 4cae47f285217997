// Cutting a recording into pieces that threads decode side by side, and
// joining what they found: the inspector's --jobs and the Python
// extension's tables cut and join by these rules.
//
//   - A cut is only a hint: near a nominal offset, the first known packet
//     start whose successor starts where its length word says (or the
//     recording ends there).
//   - Each piece's reader runs from its cut until the first event that
//     reaches the next cut. Two pieces meet as one pass would when the
//     packet the first piece's reader found at the cut is the packet a fresh
//     reader finds there: from there on both readers are in step. Elsewhere
//     (damage across a cut) the caller decodes the stretch again as one pass.
//
// The threads that decode the pieces and hand them out in order: piece_threads.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zorvel::recording {

// The recording's bytes: all of them in memory at `data`, or else read a
// stretch at a time with `read` (up to `count` bytes at `at` into `out`,
// fewer only where the bytes end, as ReadAt and LiveInput::ReadAt read:
// a read that came short elsewhere would only lose a cut).
struct RecordingBytes {
    const uint8_t *data = nullptr;
    uint64_t size = 0;
    std::function<size_t(uint64_t at, uint8_t *out, size_t count)> read;
};

// The cut near `nominal`: the first offset in [nominal, nominal + piece / 2)
// where a known packet starts (Zorvel_CheckPacketStart with
// `maxPacketSize`) that ends within the recording, and where either the
// recording ends after it or another such packet starts. 0 for none.
// `window`: the caller's room for the bytes read, kept from call to call.
uint64_t FindCut(const RecordingBytes &bytes, uint64_t nominal, uint64_t piece, uint64_t maxPacketSize,
                 std::vector<uint8_t> &window);

// Whether a piece whose reader found a packet of `packetAtEnd` bytes at the
// next cut (0: none, or an event across the cut) meets the next piece,
// whose fresh reader found a packet of `nextPacketAtStart` bytes there.
inline bool PiecesMeet(uint64_t packetAtEnd, uint64_t nextPacketAtStart) {
    return packetAtEnd != 0 && packetAtEnd == nextPacketAtStart;
}

}  // namespace zorvel::recording
