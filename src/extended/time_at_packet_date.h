#pragma once

#include <cstdint>

#include "extended/settle_time_zone.h"
#include "platform/host_zone_at.h"

namespace zorvel {

// A packet's time zone and times as the packet-date rule reads them.
struct TimeAtPacketDate {
    SettledTimeZone zone;
    uint32_t timestamp;     // local wall-clock time in that zone
    uint32_t utcTimestamp;  // exact: timestamp - utcOffset + dstBias
};

// Reads the packet's time without writing to it. `timestamp` is header
// bytes 13 to 16 as they stand. A zone the packet carries and has settled
// (byte 11 bit 4 and byte 12 bit 2) is taken as Zorvel_ParseV3 takes it;
// any other packet gets the host zone's rule at the packet's own time: at
// that UTC time for a UTC timestamp (byte 10 bit 5 clear), for that
// wall-clock time otherwise. A UTC timestamp is its own utcTimestamp and
// becomes wall-clock time; a wall-clock timestamp stays as it is.
inline TimeAtPacketDate JudgeTimeAtPacketDate(const uint8_t *packet, uint32_t timestamp) noexcept {
    using namespace settle_detail;
    constexpr uint8_t kLocalTime = 0x20;  // byte 10
    const bool utc = (packet[10] & kLocalTime) == 0;
    uint8_t byte11 = packet[11];
    uint8_t byte12 = packet[12];

    SettledTimeZone zone;
    if ((byte11 & kZonePresent) != 0 && (byte12 & kSettled) != 0) {
        zone = TakePacketZone(byte11, byte12);  // on copies: the packet stays as it is
    } else {
        const platform::HostZoneRule rule =
            utc ? platform::HostZoneAtUtc(timestamp) : platform::HostZoneAtWallClock(timestamp);
        zone = SettledTimeZone{false, rule.dstBias, rule.utcOffset};
    }
    // 32-bit seconds that wrap, as every time field of the record does.
    const uint32_t localMinusUtc = static_cast<uint32_t>(zone.utcOffset) - static_cast<uint32_t>(zone.dstBias);
    if (utc) {
        return TimeAtPacketDate{zone, timestamp + localMinusUtc, timestamp};
    }
    return TimeAtPacketDate{zone, timestamp, timestamp - localMinusUtc};
}

}  // namespace zorvel
