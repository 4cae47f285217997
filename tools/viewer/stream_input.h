// Reads one input through the library's stream reader and hands its events
// to handlers.
//   - A pipe, a socket or a terminal: whatever has arrived is decoded and
//     written out at once, so each packet appears as soon as its last byte
//     came in.
//   - A file: mapped and read in place by the reader; with --jobs N,
//     cut at packet starts into pieces decoded on N threads and put back
//     together in order, so that every output is the one of a single pass.
#pragma once

#include <cstdint>
#include <string>

#include "event_handler.h"
#include "viewer_options.h"

namespace zorvel::inspect {

enum class Outcome { Clean, BadInput, Failed };

inline Outcome Worse(Outcome a, Outcome b) { return a > b ? a : b; }

// Which input of the run, and how its lines and messages name it.
struct InputName {
    uint32_t ordinal = 0;
    std::string name;
    const std::string *tag = nullptr;
};

// Reads `fd` to its end, writing as it goes; counts into `totals`.
Outcome InspectLive(int fd, const InputName &input, const InspectOptions &options, Totals &totals);

// Decodes the file's `size` bytes at `data`, writing in stream order. The
// bytes are read in place, not copied; they must be writable (a private
// mapping): the reader puts back bytes of packets it handed out.
Outcome InspectFile(uint8_t *data, uint64_t size, const InputName &input, const InspectOptions &options,
                    Totals &totals);

}  // namespace zorvel::inspect
