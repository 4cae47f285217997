// The diagnosis reasons: one table from which the numbers' names and texts
// come. A row's place is its number, which the public header fixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "zorvel.h"

namespace zorvel {

struct ReasonRow {
    int32_t reason;
    const char *name;
    const char *text;
};

inline constexpr ReasonRow kReasons[] = {
    {ZORVEL_REASON_NONE, "none", "the packet decodes"},
    {ZORVEL_REASON_SHORT_BUFFER, "short-buffer", "fewer bytes than the packet needs"},
    {ZORVEL_REASON_LENGTH_BELOW_16, "length-below-16", "length word below 16"},
    {ZORVEL_REASON_EXTENSION_PAST_LENGTH, "extension-past-length",
     "extension area past the length word"},
    {ZORVEL_REASON_UNKNOWN_CODEC, "unknown-codec", "codec code not in the codec table"},
    {ZORVEL_REASON_MOTION_BLOCK_PAST_PACKET, "motion-block-past-packet",
     "legacy motion block past the end of the packet"},
    {ZORVEL_REASON_AUDIO_BLOCK_PAST_PACKET, "audio-block-past-packet",
     "audio block past the end of the packet"},
    {ZORVEL_REASON_TLV_AREA_EMPTY, "tlv-area-empty", "announced TLV area empty or without room"},
};

constexpr bool ReasonsInPlace() {
    for (size_t i = 0; i < std::size(kReasons); ++i) {
        if (kReasons[i].reason != static_cast<int32_t>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(ReasonsInPlace(), "a reason's row must stand at its number");

// The row of a reason, or null for a number that is none.
constexpr const ReasonRow *FindReason(int32_t reason) noexcept {
    if (reason < 0 || static_cast<size_t>(reason) >= std::size(kReasons)) {
        return nullptr;
    }
    return &kReasons[reason];
}

}  // namespace zorvel
