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
// compares its text with the cached copy. Nothing about where the value
// lives is trusted: the C runtime reuses the environment's array and its
// strings, and a caller may edit a putenv'd string in place, so equal
// pointers say nothing about equal values.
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

struct Cache {
    bool filled;
    time_t second;
    bool tzSet;
    char tz[kTzCapacity];  // TZ's value, NUL-terminated, when tzSet
    HostTimeZone zone;
};

constinit thread_local Cache cache{};

constexpr bool IsTzEntry(const char *text) noexcept {
    return text[0] == 'T' && text[1] == 'Z' && text[2] == '=';
}

// What getenv("TZ") returns: the value of the first entry named TZ. The
// bytes are compared one at a time so that a short entry (putenv accepts
// any string) is never read past its terminator; the first byte rejects
// nearly every entry. Four entries a round, so that the loop's own branch
// is taken once per four entries: this lookup runs on every call.
const char *FindTz() noexcept {
    char **entry = environ;
    if (entry == nullptr) {
        return nullptr;
    }
    for (;; entry += 4) {
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k) {
            const char *text = entry[k];
            if (text == nullptr) {
                return nullptr;
            }
            if (IsTzEntry(text)) {
                return text + 3;
            }
        }
    }
}

bool SameTz(const Cache &c, const char *tz) noexcept {
    if (tz == nullptr) {
        return !c.tzSet;
    }
    return c.tzSet && std::strcmp(tz, c.tz) == 0;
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
    const char *tz = FindTz();
    if (c.filled && c.second == now && SameTz(c, tz)) [[likely]] {
        return c.zone;
    }

    c.zone = ComputeNow(now);
    c.second = now;
    c.tzSet = tz != nullptr;
    c.filled = true;
    if (c.tzSet) {
        const size_t length = std::strlen(tz);
        if (length < kTzCapacity) {
            std::memcpy(c.tz, tz, length + 1);
        } else {
            c.filled = false;
        }
    }
    return c.zone;
}

}  // namespace zorvel::platform
