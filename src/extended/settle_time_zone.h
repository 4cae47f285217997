#pragma once

#include <cstdint>

namespace zorvel {

// The time zone an extended parse settles on for one packet.
struct SettledTimeZone {
    bool fromPacket;    // the packet's own zone; otherwise the host's
    int32_t dstBias;    // -3600 under daylight saving time, else 0
    int32_t utcOffset;  // standard time - UTC, seconds east
};

// Chooses between the time zone in header bytes 11 and 12 of the packet and
// the host's, and records the choice there (byte 12 bit 2; for the host zone
// also byte 11 bit 4, the daylight flag and the quarter-hour index). Only
// bytes 11 and 12 of the packet are read and written. With checkSettled,
// the packet's zone counts only once byte 12 bit 2 says it was settled.
SettledTimeZone SettleTimeZone(uint8_t *packet, bool checkSettled) noexcept;

}  // namespace zorvel
