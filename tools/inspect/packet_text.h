// The text form of the inspector's lines: the fields of each JSON line, a
// few lines a packet, for reading in a terminal.
#pragma once

#include <string>

#include "packet_json.h"

namespace zorvel::inspect {

// A packet's, a skipped range's or a truncated end's line, as text.
std::string RecordText(const Json &record);

}  // namespace zorvel::inspect
