#pragma once

#include <cstdint>

#include "header/host_zone_reading.h"
#include "zorvel.h"

namespace zorvel {

// Where a video packet's TLV area lies; null and 0 when it has none.
struct TlvArea {
    uint8_t *data;
    uint32_t length;
};

// Decodes the header of the packet at info->data into *info without
// clearing it: fields this kind of packet does not set keep their values.
// Returns 0, or -1 for a malformed packet (see Zorvel_Parse). *area is set
// to the TLV area of a video packet with byte 12 bit 3, else to null and 0.
// A UTC timestamp takes the host's offset from hostZone.
int32_t DecodeHeader(PacketInfo *info, TlvArea *area, HostZoneReading &hostZone) noexcept;

}  // namespace zorvel
