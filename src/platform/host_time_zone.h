#pragma once

#include <cstdint>

namespace zorvel::platform {

struct HostTimeZone {
    int32_t secondsWest;  // offset of local standard time, as `timezone`
    bool daylight;        // daylight saving time is in effect now
    int32_t clockOffset;  // seconds east the clocks show now (tm_gmtoff), or
                          // -secondsWest when the conversion fails
};

// The host's time zone at this moment: the answers of a fresh tzset(),
// localtime_r(time(NULL)) and a read of `timezone`, but without their cost.
// A local-time conversion that fails counts as no daylight saving time.
HostTimeZone CurrentHostTimeZone() noexcept;

}  // namespace zorvel::platform
