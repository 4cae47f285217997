// Sets TZ for the length of a scope and restores what was there.
#pragma once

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

}  // namespace zorvel::test
