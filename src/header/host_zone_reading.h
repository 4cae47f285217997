#pragma once

#include "platform/host_time_zone.h"

namespace zorvel {

// The host's time zone, read at most once during one call and then shared
// by every step of it that needs it: the UTC timestamp conversion of the
// header decoder and the time-zone settling of the extended parse see the
// same reading, and the (per call) check of the environment runs once.
class HostZoneReading {
public:
    HostZoneReading() noexcept = default;
    // A reading fixed in advance: the host is not asked.
    explicit HostZoneReading(platform::HostTimeZone fixed) noexcept : taken_(true), zone_(fixed) {}

    platform::HostTimeZone Get() noexcept {
        if (!taken_) {
            zone_ = platform::CurrentHostTimeZone();
            taken_ = true;
        }
        return zone_;
    }

private:
    bool taken_ = false;
    platform::HostTimeZone zone_{};
};

}  // namespace zorvel
