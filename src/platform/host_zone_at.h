#pragma once

#include <cstdint>

namespace zorvel::platform {

// The host zone's rule at one moment of the past or future.
struct HostZoneRule {
    int32_t utcOffset;  // standard time - UTC in force then, seconds east
    int32_t dstBias;    // standard time - local time then: 0, or the zone's
                        // real daylight saving shift (-3600, -1800, ...)
    // Local time - UTC, seconds east, as it was read.
    int32_t LocalOffset() const noexcept { return utcOffset - dstBias; }
};

// The host zone's rule at the UTC time `utc` (seconds since 1970).
HostZoneRule HostZoneAtUtc(int64_t utc) noexcept;

// The host zone's rule for the local wall-clock time `wallClock` (the local
// date and time counted as seconds since 1970-01-01 00:00, as a UTC time
// would be), whose UTC time is wallClock - LocalOffset().
// A wall-clock time that a transition makes ambiguous or skips is read with
// the offset in force just before that transition: in the repeated hour of
// an autumn change the first pass (daylight saving time), in the skipped
// hour of a spring change standard time (02:30 read as EST is 07:30Z, the
// instant clocks showed as 03:30 EDT).
HostZoneRule HostZoneAtWallClock(int64_t wallClock) noexcept;

}  // namespace zorvel::platform
