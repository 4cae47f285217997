// Reads one input through the library's stream reader and hands its events
// to handlers. Every input is read with plain reads, never mapped: memory
// stays bounded whatever its length, and a file cut shorter while it is read
// is a message, not a fault.
//   - A pipe, a socket, a terminal, or a file with --follow: whatever has
//     arrived is decoded and written out at once, so each packet appears as
//     soon as its last byte came in.
//   - A file read to its end: with --jobs N, cut at packet starts into
//     pieces read and decoded on N threads and put back together in order,
//     so that every output is the one of a single pass.
//   - A file cut shorter while it is read: every event of the bytes before
//     the offset where its bytes ended comes out, then a message names the
//     file and that offset (Outcome::Failed, exit 2).
//   - A stop signal: the input ends there, as if it had ended by itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "event_handler.h"
#include "inspect_options.h"
#include "live_input.h"

namespace zorvel::inspect {

enum class Outcome { Clean, BadInput, Failed };

inline Outcome Worse(Outcome a, Outcome b) { return a > b ? a : b; }

// Which input of the run, and how its lines and messages name it.
struct InputName {
    uint32_t ordinal = 0;
    std::string name;
    const std::string *tag = nullptr;
};

// Reads `input` to its end (with --follow: until it is idle for --idle
// seconds, or a stop signal), writing as it goes; counts into `totals`.
// `stopped`: set when a stop signal ended it; `cutShort` (when given): set
// to where the file's bytes ended when it was cut shorter while read.
Outcome InspectStream(recording::LiveInput &input, const InputName &name, const InspectOptions &options,
                      Totals &totals, bool &stopped, std::optional<uint64_t> *cutShort = nullptr);

// Decodes the regular file `input` (not read yet) from its start to the
// size it had when opened, on options.jobs threads, writing in stream order.
// A stop signal ends it at the start of the next piece (`stopped` set).
Outcome InspectFileInPieces(const recording::LiveInput &input, const InputName &name, const InspectOptions &options,
                            Totals &totals, bool &stopped, std::optional<uint64_t> *cutShort = nullptr);

}  // namespace zorvel::inspect
