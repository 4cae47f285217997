#pragma once

#include <cstdint>

#include "header/codec_table.h"

namespace zorvel {

// The first row of the codec table with this CodecType value, or null. Runs
// once a packet where columns are built (Zorvel_MediaClass), so it is a
// bit test and one load rather than a walk of the table.
const CodecEntry *FindCodecByValue(uint32_t value) noexcept;

}  // namespace zorvel
