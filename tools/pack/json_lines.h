// The line of each value of a JSON text, by its JSON pointer ("/events/2/at"),
// so that a check of the parsed document can name the line it refuses.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zorvel::pack {

// Lines count from 1. The text must be JSON that parsed; for text that did
// not, the map holds what came before the fault.
std::map<std::string, int> JsonValueLines(std::string_view text);

// The line of byte `offset` of `text`, from 1.
int LineOfOffset(std::string_view text, size_t offset);

}  // namespace zorvel::pack
