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
// Between recomputations a call reads only thread-local state, the process
// environment and time() (a vDSO read, no system call on Linux); it takes no
// lock shared between threads. A recomputation runs tzset() and
// localtime_r(), which take the C runtime's own lock, at most once a second
// per thread or when TZ changes. TZ values longer than the cache holds are
// never cached and cost a recomputation every call.
#include "platform/host_time_zone.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" char **environ;

namespace zorvel::platform {
namespace {

constexpr size_t kTzCapacity = 256;

// Where the process environment held TZ when the cache was filled, so that
// an unchanged environment is recognised without scanning it: setenv and
// putenv replace the entry's pointer or grow the array, unsetenv shifts it.
struct EnvironmentMark {
    char **environment;  // the value of environ
    size_t index;        // TZ's entry, or the terminating null when unset
    const char *entry;   // environ[index], or the entry before the null
};

struct Cache {
    bool filled;
    time_t second;
    EnvironmentMark mark;
    bool tzSet;
    char tz[kTzCapacity];  // TZ's value, NUL-terminated, when tzSet
    HostTimeZone zone;
};

constinit thread_local Cache cache{};

constexpr bool IsTzEntry(const char *entry) noexcept {
    return entry[0] == 'T' && entry[1] == 'Z' && entry[2] == '=';
}

EnvironmentMark MarkEnvironment(const char **tzValue) noexcept {
    EnvironmentMark mark{environ, 0, nullptr};
    *tzValue = nullptr;
    if (environ == nullptr) {
        return mark;
    }
    size_t i = 0;
    for (; environ[i] != nullptr; ++i) {
        if (IsTzEntry(environ[i])) {
            mark.index = i;
            mark.entry = environ[i];
            *tzValue = environ[i] + 3;
            return mark;
        }
    }
    mark.index = i;
    mark.entry = i > 0 ? environ[i - 1] : nullptr;
    return mark;
}

// True when TZ certainly has the value the cache was filled with.
bool TzUnchanged(const Cache &c) noexcept {
    const EnvironmentMark &m = c.mark;
    if (environ != m.environment || environ == nullptr) {
        return environ == nullptr && m.environment == nullptr && !c.tzSet;
    }
    if (c.tzSet) {
        // Same entry pointer, and its text unchanged (putenv lets a caller
        // edit the string in place).
        return environ[m.index] == m.entry && std::strcmp(m.entry + 3, c.tz) == 0;
    }
    return environ[m.index] == nullptr && (m.index == 0 || environ[m.index - 1] == m.entry);
}

HostTimeZone ComputeNow(time_t now) noexcept {
    tzset();
    struct tm broken;
    const bool daylight = localtime_r(&now, &broken) != nullptr && broken.tm_isdst > 0;
    return HostTimeZone{static_cast<int32_t>(timezone), daylight};
}

}  // namespace

HostTimeZone CurrentHostTimeZone() noexcept {
    Cache &c = cache;
    const time_t now = time(nullptr);
    if (c.filled && c.second == now && TzUnchanged(c)) {
        return c.zone;
    }

    const char *tzValue = nullptr;
    c.mark = MarkEnvironment(&tzValue);
    c.zone = ComputeNow(now);
    c.second = now;
    c.tzSet = tzValue != nullptr;
    c.filled = true;
    if (c.tzSet) {
        const size_t length = std::strlen(tzValue);
        if (length < kTzCapacity) {
            std::memcpy(c.tz, tzValue, length + 1);
        } else {
            c.filled = false;
        }
    }
    return c.zone;
}

}  // namespace zorvel::platform
