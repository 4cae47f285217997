// The host zone's rule at a given time, cached per thread as intervals of
// constant offset.
//
// Guarantee: HostZoneAtUtc(t) answers from what localtime_r() says at t
// under the zone that tzset() loads for the current value of TZ:
//   - the local offset is localtime_r's tm_gmtoff at t, and dstBias is 0
//     when tm_isdst is 0; under daylight saving time (tm_isdst > 0)
//     utcOffset is the standard offset that period was counted from
//     (StandardOffsetOf: the standard time just before it, else just after
//     it) and dstBias the difference, never 0: a zone whose shift is not an
//     hour (Lord Howe: -1800) reports its real shift, and a zone that keeps
//     its summer clocks as its new standard time (Istanbul, September 2016)
//     reports its summer as summer time;
//   - the answer depends on t and the zone alone, never on what the thread
//     asked before: every interval of one daylight saving period, wherever
//     its search began, looks for the same standard time;
//   - the cache is emptied and tzset() runs again as soon as the value of
//     TZ differs from the one the cache was filled under (compared on every
//     call, platform/tz_value.h), so setenv("TZ", ...) is seen on the very
//     next call without the caller calling tzset(). With TZ unset the zone
//     is the one /etc/localtime held when the cache was filled.
// An interval is found once, by localtime_r() one day apart outward from the
// time asked about and bisection to the second where the offset or the
// daylight flag changes; it is then reused for every time inside it. Two
// changes less than a day apart that return to the same offset and flag are
// not seen (no zone's rules have them). A search stops after kSearchDays in
// each direction; the interval then ends there and the next one continues it.
// Between searches a call reads only thread-local state and the process
// environment; it takes no lock shared between threads. A search runs
// tzset() and a few hundred localtime_r() calls, which take the C runtime's
// own lock, once per interval per thread (kEntries intervals are kept).
// TZ values longer than the cache holds are never cached: every call then
// searches.
#include "platform/host_zone_at.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <ctime>

#include "platform/tz_value.h"

namespace zorvel::platform {
namespace {

constexpr int64_t kDay = 86400;
constexpr int kSearchDays = 128;
// Past the longest summer-time periods the data have (war time, 1940s).
constexpr int kStandardSearchDays = 2400;
constexpr size_t kEntries = 16;

struct Reading {
    int32_t localOffset;  // tm_gmtoff
    bool daylight;
    bool ok;
    bool SameAs(const Reading &other) const noexcept {
        return localOffset == other.localOffset && daylight == other.daylight && ok == other.ok;
    }
};

Reading Read(int64_t utc) noexcept {
    const time_t when = static_cast<time_t>(utc);
    struct tm broken;
    if (localtime_r(&when, &broken) == nullptr) {
        return Reading{0, false, false};
    }
    return Reading{static_cast<int32_t>(broken.tm_gmtoff), broken.tm_isdst > 0, true};
}

struct Interval {
    int64_t from, to;          // UTC seconds, [from, to)
    int64_t wallFrom, wallTo;  // the wall-clock times read with this offset, [wallFrom, wallTo)
    HostZoneRule rule;
};

struct Cache {
    TzValueCopy tz;
    size_t count;
    size_t next;  // replaced next once all entries are in use
    size_t last;  // answered the last call
    Interval entries[kEntries];
};

constinit thread_local Cache cache{};

// The first second of (bad, good] that reads like `good`, and the reading of
// the second before it.
int64_t FirstSecondLike(int64_t bad, int64_t good, const Reading &like, Reading &before) noexcept {
    while (good - bad > 1) {
        const int64_t middle = bad + (good - bad) / 2;
        const Reading r = Read(middle);
        if (r.SameAs(like)) {
            good = middle;
        } else {
            bad = middle;
            before = r;
        }
    }
    return good;
}

// The offset of the first standard-time reading met a day at a time from
// `start` on, `step` seconds apart (-kDay: backwards, kDay: forwards), or
// `none` when there is none within kStandardSearchDays. From any second of
// a daylight saving period the first one lies in the standard time just
// before (after) that period, so the answer is the period's, not the
// second's.
int32_t FirstStandardOffset(int64_t start, int64_t step, int32_t none) noexcept {
    for (int day = 0; day < kStandardSearchDays; ++day) {
        const Reading r = Read(start + day * step);
        if (r.ok && !r.daylight) {
            return r.localOffset;
        }
    }
    return none;
}

// The standard offset of a daylight saving interval [from, to) whose local
// offset is `local`; `before` and `after` are the readings of the seconds
// just outside it when the search met a change there.
//   1. The standard time that the period interrupted: summer time is
//      counted from it, also where clocks then stay as summer time put them
//      and that becomes standard time (Istanbul, September 2016).
//   2. If that one equals `local`, the period was counted from a standard
//      offset that changed as it began (Indiana, April 2006: EST, then
//      CDT): the standard time after the period.
//   3. If that one equals `local` too, the runtime's own standard offset
//      for the zone, and if even that does, an hour behind `local`
//      (Argentina 1999/2000: -03 before, during and after, counted from
//      -04). Daylight saving time never comes out as a shift of 0.
int32_t StandardOffsetOf(int64_t from, int64_t to, int32_t local, bool changeBefore, const Reading &before,
                         bool changeAfter, const Reading &after) noexcept {
    constexpr int32_t kNone = INT32_MIN;
    const int32_t prior = changeBefore && before.ok && !before.daylight
                              ? before.localOffset
                              : FirstStandardOffset(from - 1, -kDay, kNone);
    if (prior != kNone && prior != local) {
        return prior;
    }
    const int32_t next = changeAfter && after.ok && !after.daylight ? after.localOffset
                                                                    : FirstStandardOffset(to, kDay, kNone);
    if (next != kNone && next != local) {
        return next;
    }
    const auto runtime = static_cast<int32_t>(-timezone);
    return runtime != local ? runtime : local - 3600;
}

// The interval around `utc`. False when the runtime cannot read that time:
// `rule` is then the zone's standard offset without daylight saving time.
bool FindInterval(int64_t utc, Interval &out) noexcept {
    tzset();
    const Reading here = Read(utc);
    if (!here.ok) {
        out.rule = HostZoneRule{static_cast<int32_t>(-timezone), 0};
        return false;
    }

    Reading before = here;
    int64_t from = utc;
    bool changeBefore = false;
    for (int day = 0; day < kSearchDays; ++day) {
        const Reading r = Read(from - kDay);
        if (!r.SameAs(here)) {
            before = r;
            from = FirstSecondLike(from - kDay, from, here, before);
            changeBefore = true;
            break;
        }
        from -= kDay;
    }

    Reading after = here;
    int64_t last = utc;  // reads like here
    bool changeAfter = false;
    for (int day = 0; day < kSearchDays; ++day) {
        const Reading r = Read(last + kDay);
        if (!r.SameAs(here)) {
            // The first second unlike `here`, found from the other side.
            int64_t good = last, bad = last + kDay;
            after = r;
            while (bad - good > 1) {
                const int64_t middle = good + (bad - good) / 2;
                const Reading m = Read(middle);
                if (m.SameAs(here)) {
                    good = middle;
                } else {
                    bad = middle;
                    after = m;
                }
            }
            last = good;
            changeAfter = true;
            break;
        }
        last += kDay;
    }
    const int64_t to = last + 1;

    // Every interval of one daylight saving period gets the same standard
    // offset, whichever second its search began from.
    const int32_t local = here.localOffset;
    const int32_t standard =
        here.daylight ? StandardOffsetOf(from, to, local, changeBefore, before, changeAfter, after) : local;
    out.from = from;
    out.to = to;
    out.rule = HostZoneRule{standard, standard - local};
    // Where a change turns clocks back, the wall-clock times it repeats
    // belong to the interval before it; where it moves them on, the times
    // it skips do too.
    const int32_t localBefore = changeBefore && before.ok ? before.localOffset : local;
    const int32_t localAfter = changeAfter && after.ok ? after.localOffset : local;
    out.wallFrom = from + std::max(localBefore, local);
    out.wallTo = to + std::max(local, localAfter);
    return true;
}

// The cache, emptied when TZ's value is not the one it was filled under.
Cache &CurrentCache() noexcept {
    Cache &c = cache;
    const char *tz = FindTz();
    if (!c.tz.Holds(tz)) [[unlikely]] {
        c.count = 0;
        c.next = 0;
        c.last = 0;
        c.tz.Keep(tz);
    }
    return c;
}

// Keeps a found interval; returns its entry.
const Interval &Keep(Cache &c, const Interval &found) noexcept {
    size_t slot;
    if (c.count < kEntries) {
        slot = c.count++;
    } else {
        slot = c.next;
        c.next = (c.next + 1) % kEntries;
    }
    c.entries[slot] = found;
    c.last = slot;
    return c.entries[slot];
}

}  // namespace

HostZoneRule HostZoneAtUtc(int64_t utc) noexcept {
    Cache &c = CurrentCache();
    if (c.count != 0) [[likely]] {
        const Interval &hit = c.entries[c.last];
        if (hit.from <= utc && utc < hit.to) [[likely]] {
            return hit.rule;
        }
        for (size_t k = 0; k < c.count; ++k) {
            const Interval &entry = c.entries[k];
            if (entry.from <= utc && utc < entry.to) {
                c.last = k;
                return entry.rule;
            }
        }
    }
    Interval found;
    if (!FindInterval(utc, found)) {
        return found.rule;
    }
    return Keep(c, found).rule;
}

HostZoneRule HostZoneAtWallClock(int64_t wallClock) noexcept {
    Cache &c = CurrentCache();
    if (c.count != 0) [[likely]] {
        const Interval &hit = c.entries[c.last];
        if (hit.wallFrom <= wallClock && wallClock < hit.wallTo) [[likely]] {
            return hit.rule;
        }
        for (size_t k = 0; k < c.count; ++k) {
            const Interval &entry = c.entries[k];
            if (entry.wallFrom <= wallClock && wallClock < entry.wallTo) {
                c.last = k;
                return entry.rule;
            }
        }
    }
    // First guess: the offset at the wall-clock time taken as UTC, less than
    // a day away; then the neighbouring intervals until one claims the time.
    // Intervals claim consecutive stretches of wall-clock time, so this ends
    // at once unless an interval is shorter than its offset change.
    tzset();
    const Reading guess = Read(wallClock);
    int64_t probe = wallClock - (guess.ok ? guess.localOffset : 0);
    Interval found;
    for (int round = 0; round < 4; ++round) {
        if (!FindInterval(probe, found)) {
            return found.rule;
        }
        if (wallClock < found.wallFrom) {
            probe = found.from - 1;
        } else if (wallClock >= found.wallTo) {
            probe = found.to;
        } else {
            return Keep(c, found).rule;
        }
    }
    return found.rule;
}

}  // namespace zorvel::platform
