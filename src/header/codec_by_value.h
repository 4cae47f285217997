#pragma once

#include <cstdint>

#include "header/codec_table.h"

namespace zorvel {

// The first row of the codec table with this CodecType value, or null.
inline const CodecEntry *FindCodecByValue(uint32_t value) noexcept {
    for (const CodecEntry &row : CodecRows()) {
        if (row.value == value) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace zorvel
