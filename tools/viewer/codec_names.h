// Names the inspector prints for codec values and media classes.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvel::inspect {

// "CodecH264" for 0x8 and so on; "unknown" for a value outside the table.
std::string_view CodecName(uint32_t codecType);

// "video", "audio", "metadata" or "other", decided as the library does:
// audio bits first, then video bits, then the two metadata values.
std::string_view MediaClassName(uint32_t codecType);

}  // namespace zorvel::inspect
