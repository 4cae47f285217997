// The host time zone as the decoders see it must always be what a fresh
// tzset() and localtime_r() say at that second, whatever the application
// does to TZ and the environment between calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "time_zone_scope.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

constexpr uint32_t kStamp = 1000000;

// Offset (seconds west) that Zorvel_Parse applied to a UTC timestamp.
long AppliedSecondsWest() {
    GuardedBuffer buffer(PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(kStamp).Build());
    PacketInfo info{};
    info.data = buffer.data();
    EXPECT_EQ(Zorvel_Parse(&info), ZORVEL_OK);
    return static_cast<int32_t>(kStamp - info.timestamp);
}

// dstBias of an extended parse that takes the host's time zone.
int32_t HostDstBias() {
    GuardedBuffer buffer(PacketBuilder().Codec("metx").Timestamp(kStamp).Build());
    PacketInfoV3 record{};
    record.base.data = buffer.data();
    record.structSize = sizeof record;
    EXPECT_EQ(Zorvel_ParseV3(&record), ZORVEL_OK);
    EXPECT_EQ(record.timeZoneFromPacket, 0u);
    return record.dstBias;
}

long FreshSecondsWest() {
    tzset();
    return timezone;
}

// What an extended parse taking the host time zone wrote into the packet.
struct Settled {
    int32_t utcOffset;
    uint8_t byte11;
    uint8_t byte12;
};

Settled SettleHostTimeZone() {
    GuardedBuffer buffer(PacketBuilder().Codec("metx").Timestamp(kStamp).Build());
    PacketInfoV3 record{};
    record.base.data = buffer.data();
    record.structSize = sizeof record;
    EXPECT_EQ(Zorvel_ParseV3(&record), ZORVEL_OK);
    return Settled{record.utcOffset, buffer[11], buffer[12]};
}

// Keeps the whole environment of the process and puts it back, for tests
// that clear it.
class EnvironmentScope {
public:
    EnvironmentScope() {
        for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            saved_.emplace_back(*entry);
        }
    }
    ~EnvironmentScope() {
        clearenv();
        for (const std::string &entry : saved_) {
            const size_t equals = entry.find('=');
            if (equals != std::string::npos && equals > 0) {
                setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
            }
        }
        tzset();
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    std::vector<std::string> saved_;
};

// The zone the regression tests move to: Japan's offset, or another one
// should the host already be there.
const char *ZoneOtherThanTheHosts() {
    unsetenv("TZ");
    return FreshSecondsWest() == -32400 ? "UTC+5" : "JST-9";
}

// Runs `change` between two parses until both ran within one second (where
// a cache that misses the change would answer from the first), and checks
// each answer against a fresh tzset().
template <typename Prepare, typename Change>
void ExpectChangeSeenWithinTheSecond(Prepare prepare, Change change) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        prepare();
        const time_t start = time(nullptr);
        EXPECT_EQ(AppliedSecondsWest(), FreshSecondsWest());
        change();
        const long applied = AppliedSecondsWest();
        const Settled settled = SettleHostTimeZone();
        const bool sameSecond = time(nullptr) == start;
        const long fresh = FreshSecondsWest();
        EXPECT_EQ(applied, fresh) << "TZ " << (getenv("TZ") ? getenv("TZ") : "(unset)");
        EXPECT_EQ(settled.utcOffset, -fresh);
        if (fresh == -32400) {
            EXPECT_EQ(settled.byte11, 0x15);  // present, index 84 = 48 + 36 quarter hours
            EXPECT_EQ(settled.byte12, 0x44);  // its low bits, settled
        }
        if (sameSecond) {
            return;
        }
    }
}

// A cleared environment rebuilt in the same second: the C runtime hands back
// the same array block and the same strings, so only TZ's value tells the
// two environments apart.
TEST(HostTimeZone, EnvironmentRebuiltInTheSameBlockIsSeen) {
    EnvironmentScope environment;
    const char *zone = ZoneOtherThanTheHosts();
    ExpectChangeSeenWithinTheSecond(
        [] {
            clearenv();
            setenv("LANG", "C", 1);
            setenv("HOME", "home", 1);
        },
        [zone] {
            clearenv();
            setenv("TZ", zone, 1);
            setenv("HOME", "home", 1);
        });
}

// Editing a putenv'd string changes the environment (POSIX): a placeholder
// that becomes TZ=... without any call of the environment functions.
TEST(HostTimeZone, PutenvStringRenamedToTzIsSeen) {
    EnvironmentScope environment;
    const char *zone = ZoneOtherThanTheHosts();
    static char entry[32];
    ExpectChangeSeenWithinTheSecond(
        [] {
            unsetenv("TZ");
            std::strcpy(entry, "X_PLACEHOLDER=1");
            ASSERT_EQ(putenv(entry), 0);
        },
        [zone] { std::snprintf(entry, sizeof entry, "TZ=%s", zone); });
    unsetenv("TZ");  // before `entry` could be referenced any further
    unsetenv("X_PLACEHOLDER");
}

TEST(HostTimeZone, DaylightFlagFollowsTz) {
    TimeZoneScope zone("UTC0");
    EXPECT_EQ(HostDstBias(), 0);
    zone.Set("EST5EDT,0/0,J365/25");  // daylight saving time all year
    EXPECT_EQ(HostDstBias(), -3600);
    EXPECT_EQ(AppliedSecondsWest(), 18000);
    zone.Set("EST5");
    EXPECT_EQ(HostDstBias(), 0);
}

TEST(HostTimeZone, PutenvStringEditedInPlaceIsSeen) {
    TimeZoneScope zone("UTC0");
    static char entry[] = "TZ=UTC-8";
    ASSERT_EQ(putenv(entry), 0);
    EXPECT_EQ(AppliedSecondsWest(), -28800);
    std::memcpy(entry, "TZ=UTC+3", sizeof entry);
    EXPECT_EQ(AppliedSecondsWest(), 10800);
    unsetenv("TZ");  // before `entry` could be referenced any further
}

// Random edits of the environment: TZ set, changed, removed, other variables
// added and removed around it. After each edit the next call must agree
// with a fresh tzset().
TEST(HostTimeZone, AgreesWithTheRuntimeAfterEveryEnvironmentEdit) {
    TimeZoneScope zone("UTC0");
    const char *zones[] = {"UTC0", "UTC-8", "UTC+5", "IST-5:30", "NST3:30", "UTC-14", "UTC+12"};
    const char *others[] = {"ZORVEL_A", "ZORVEL_B", "ZORVEL_C"};
    std::mt19937 random(20261222);
    for (int step = 0; step < 400; ++step) {
        switch (random() % 4) {
        case 0:
            setenv("TZ", zones[random() % std::size(zones)], 1);
            break;
        case 1:
            if (random() % 4 == 0) unsetenv("TZ");
            break;
        case 2:
            setenv(others[random() % 3], "x", 1);
            break;
        case 3:
            unsetenv(others[random() % 3]);
            break;
        }
        const long applied = AppliedSecondsWest();
        ASSERT_EQ(applied, FreshSecondsWest()) << "step " << step << ", TZ "
                                               << (getenv("TZ") ? getenv("TZ") : "(unset)");
    }
    for (const char *name : others) unsetenv(name);
}

// A daylight-saving transition two seconds from now: every call must agree
// with localtime_r of the same second, on both sides of the transition.
TEST(HostTimeZone, DaylightTransitionIsExactToTheSecond) {
    const time_t start = time(nullptr) + 2;
    struct tm utc;
    ASSERT_NE(gmtime_r(&start, &utc), nullptr);
    if (utc.tm_yday >= 364) {
        GTEST_SKIP() << "the rule below needs a later day of the same year";
    }
    // Standard time is UTC; daylight saving starts at `start` (zero-based
    // day of the year, local standard time) and ends with the year.
    char rule[96];
    std::snprintf(rule, sizeof rule, "AAA0BBB,%d/%02d:%02d:%02d,%d/0", utc.tm_yday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, utc.tm_yday + 1 < 365 ? utc.tm_yday + 1 : 364);
    TimeZoneScope zone(rule);
    bool sawStandard = false;
    bool sawDaylight = false;
    const time_t deadline = start + 2;
    while (time(nullptr) <= deadline) {
        const time_t before = time(nullptr);
        const int32_t bias = HostDstBias();
        const time_t after = time(nullptr);
        if (before != after) {
            continue;  // the second turned during the call: no single answer
        }
        tzset();
        struct tm local;
        ASSERT_NE(localtime_r(&before, &local), nullptr);
        ASSERT_EQ(bias, local.tm_isdst > 0 ? -3600 : 0) << "at " << before - start << " s";
        (bias == 0 ? sawStandard : sawDaylight) = true;
    }
    EXPECT_TRUE(sawStandard);
    EXPECT_TRUE(sawDaylight);
}

}  // namespace
}  // namespace zorvel::test
