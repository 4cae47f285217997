// Reads one input through the stream reader and hands its events to a
// handler. Files are read in large blocks; on a pipe, a socket or a
// terminal, whatever has arrived is decoded and written out at once, so each
// packet appears as soon as its last byte came in.
#pragma once

#include <cstdint>
#include <string>

#include "event_handler.h"
#include "inspect_options.h"

namespace zorvel::inspect {

enum class Outcome { Clean, BadInput, Failed };

inline Outcome Worse(Outcome a, Outcome b) { return a > b ? a : b; }

// Reads `fd` to its end. `size`: the input's size when it is a regular file
// (shown in the progress line), else 0. Writes as it goes to stdout/stderr.
Outcome InspectStream(int fd, bool live, uint64_t size, const std::string &name, const InspectOptions &options,
                      EventHandler &handler);

}  // namespace zorvel::inspect
