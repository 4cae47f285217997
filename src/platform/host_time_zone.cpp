// The host time zone, cached per thread.
//
// Guarantee: CurrentHostTimeZone() answers exactly what tzset(),
// localtime_r(time(NULL)) and `timezone` would answer at the same second:
//   - the answer is recomputed whenever the second given by time() differs
//     from the one it was computed for, so a daylight-saving transition is
//     exact to the second and a replaced /etc/localtime (which tzset()
//     re-examines while TZ is unset) is seen within a second;
//   - it is recomputed at once when the value of TZ differs from the one it
//     was computed for, so setenv("TZ", ...) is seen on the very next call
//     without the caller calling tzset().
// Every call looks TZ up in the environment the way getenv() does and
// compares its text with the cached copy (platform/tz_value.h).
// Between recomputations a call reads only thread-local state, the process
// environment and time() (a vDSO read, no system call on Linux); it takes no
// lock shared between threads. A recomputation runs tzset() and
// localtime_r(), which take the C runtime's own lock, at most once a second
// per thread or when TZ changes. TZ values longer than the cache holds are
// never cached and cost a recomputation every call.
#include "platform/host_time_zone.h"

#include <ctime>

#include "platform/tz_value.h"

namespace zorvel::platform {
namespace {

struct Cache {
    bool filled;
    time_t second;
    TzValueCopy tz;
    HostTimeZone zone;
};

constinit thread_local Cache cache{};

HostTimeZone ComputeNow(time_t now) noexcept {
    tzset();
    struct tm broken;
    const auto secondsWest = static_cast<int32_t>(timezone);
    if (localtime_r(&now, &broken) == nullptr) {
        const auto standardOffset = static_cast<int32_t>(0u - static_cast<uint32_t>(secondsWest));
        return HostTimeZone{secondsWest, false, standardOffset};
    }
    return HostTimeZone{secondsWest, broken.tm_isdst > 0, static_cast<int32_t>(broken.tm_gmtoff)};
}

}  // namespace

HostTimeZone CurrentHostTimeZone() noexcept {
    Cache &c = cache;
    const time_t now = time(nullptr);
    const char *tz = FindTz();
    if (c.filled && c.second == now && c.tz.Holds(tz)) [[likely]] {
        return c.zone;
    }

    c.zone = ComputeNow(now);
    c.second = now;
    c.tz.Keep(tz);
    c.filled = true;
    return c.zone;
}

}  // namespace zorvel::platform
