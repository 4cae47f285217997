// Sets TZ for the length of a scope and restores what was there.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zorvel::test {

class TimeZoneScope {
public:
    explicit TimeZoneScope(const char *tz) {
        if (const char *old = std::getenv("TZ")) saved_ = old;
        Set(tz);
    }
    ~TimeZoneScope() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

    void Set(const char *tz) { setenv("TZ", tz, 1); }
    void Unset() { unsetenv("TZ"); }

private:
    std::optional<std::string> saved_;
};

// Whether the system's zone database has this zone (TZDIR, else the usual place).
inline bool ZoneFilePresent(const char *zone) {
    const char *dir = std::getenv("TZDIR");
    const std::string path = std::string(dir ? dir : "/usr/share/zoneinfo") + "/" + zone;
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Skips a test whose zone the machine lacks, saying what to install.
#define REQUIRE_ZONE(zone)                                                                  \
    if (!::zorvel::test::ZoneFilePresent(zone)) {                                           \
        GTEST_SKIP() << "zone file " << (zone) << " missing: install the system's tzdata"; \
    }

}  // namespace zorvel::test
