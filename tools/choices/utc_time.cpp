/*
 * Formats UTC times as ISO 8601 text and reads them back from what a person types. Both directions
 * rest on a pair of functions that convert between a calendar date and a count of days since 1970.
 * The parser walks the text with a position that small helpers move forward on success, and it
 * accepts a time only when that position reaches the end of the text. Fractions are split into
 * whole milliseconds and a flag for anything finer.
 */
#include "utc_time.h"

#include <algorithm>
#include <cctype>

namespace zorvel::choices {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back: the
// well-known era arithmetic, exact for every date a 64-bit count holds,
// and far cheaper per packet than gmtime_r and strftime.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. Example: 2023-11-14 has era 5, year of era 23, day of year 258 and day of
    // era 8658, which gives 730485 + 8658 - 719468 = 19675.
    year -= month <= 2;
    // Division truncates towards zero, so a negative year is shifted first to round down: year -1
    // falls in era -1 as its year 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Five months from March on hold 153 days; the formula gives 0 for March, 31 for April and 61
    // for May.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of DaysFromCivil: 19675 gives era 5, day of era 8658, year of era 23, day of year
// 258, and so 2023-11-14.
CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. Without that the last day of an era, 146096,
    // would give year 400 instead of 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    // Months 0 to 9 are March to December; 10 and 11 are January and February, for which the
    // return adds the year back.
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// Fills from the right, so short values get leading zeros and digits beyond `count` are dropped.
// No terminator is written.
void PutDigits(char *out, unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Reads exactly `count` digits at `text[at]`, moving `at` past them.
std::optional<unsigned> Digits(std::string_view text, size_t &at, size_t count) {
    // `at` must not lie past the end of the text, or this unsigned difference would wrap.
    if (text.size() - at < count) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Moved only after the last digit was read, so a failed call leaves `at` where it was.
    at += count;
    return value;
}

// Leaves `at` alone when the character is not there, so callers can try one alternative after
// another.
bool Take(std::string_view text, size_t &at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

size_t FormatIsoUtc(int64_t seconds, char (&out)[kIsoUtcSize]) {
    int64_t days = seconds / 86400;
    int64_t secondOfDay = seconds % 86400;
    // The remainder of a negative time is negative. Second -1 becomes second 86399 of day -1,
    // which is 1969-12-31T23:59:59Z.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        days -= 1;
    }
    const CivilDate date = CivilFromDays(days);
    // Packet times are 32-bit seconds: years 1970 to 2106 always have four digits.
    PutDigits(out, static_cast<unsigned>(date.year % 10000), 4);
    out[4] = '-';
    PutDigits(out + 5, date.month, 2);
    out[7] = '-';
    PutDigits(out + 8, date.day, 2);
    out[10] = 'T';
    PutDigits(out + 11, static_cast<unsigned>(secondOfDay / 3600), 2);
    out[13] = ':';
    PutDigits(out + 14, static_cast<unsigned>(secondOfDay / 60 % 60), 2);
    out[16] = ':';
    PutDigits(out + 17, static_cast<unsigned>(secondOfDay % 60), 2);
    out[19] = 'Z';
    out[20] = '\0';
    return 20;
}

std::string IsoUtc(int64_t seconds) {
    char text[kIsoUtcSize];
    return std::string(text, FormatIsoUtc(seconds, text));
}

namespace {

// Reads the digits of a fraction of a second after its point: the whole
// milliseconds, and whether any later digit is not 0.
bool TakeFraction(std::string_view text, size_t &at, UtcInstant &instant) {
    if (!Take(text, at, '.') && !Take(text, at, ',')) {
        return true;  // none
    }
    const size_t first = at;
    unsigned milliseconds = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<unsigned>(text[at] - '0');
        const size_t place = at - first;
        // The first three digits are the milliseconds; later ones are cut off and can only set
        // `finer`.
        if (place < 3) {
            milliseconds = milliseconds * 10 + digit;
        } else if (digit != 0) {
            instant.finer = true;
        }
    }
    // Short fractions are filled up to three places: ".25" reads as 25 and becomes 250.
    for (size_t place = at - first; place < 3; ++place) {
        milliseconds *= 10;
    }
    instant.milliseconds += milliseconds;
    // A point or comma with no digit after it is an error.
    return at > first;
}

// Whole seconds to milliseconds. Packet times are 32-bit seconds, so a
// bound beyond 1e15 s selects as that bound does, and cannot overflow.
int64_t SecondsToMilliseconds(int64_t seconds) {
    constexpr int64_t kFarthest = 1'000'000'000'000'000;
    return (seconds > kFarthest ? kFarthest : seconds < -kFarthest ? -kFarthest : seconds) * 1000;
}

}  // namespace

std::optional<UtcInstant> ParseUtcInstant(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    size_t at = 0;
    UtcInstant instant;
    // Digits alone up to a point, a comma or the end mean seconds, so "20231114" is a number of
    // seconds and not a date.
    if (text[0] >= '0' && text[0] <= '9' &&
        text.substr(0, text.find_first_of(".,")).find_first_not_of("0123456789") == std::string_view::npos) {
        // find_first_of gives npos, the largest size_t, when there is no fraction; min turns that
        // into the text's length.
        const size_t digits = std::min(text.find_first_of(".,"), text.size());
        // Eighteen digits fit an int64_t, so the sum below cannot overflow.
        if (digits > 18) {
            return std::nullopt;
        }
        int64_t value = 0;
        for (; at < digits; ++at) {
            value = value * 10 + (text[at] - '0');
        }
        instant.milliseconds = SecondsToMilliseconds(value);
        if (!TakeFraction(text, at, instant) || at != text.size()) {
            return std::nullopt;
        }
        return instant;
    }
    const auto year = Digits(text, at, 4);
    if (!year || !Take(text, at, '-')) {
        return std::nullopt;
    }
    const auto month = Digits(text, at, 2);
    if (!month || !Take(text, at, '-')) {
        return std::nullopt;
    }
    const auto day = Digits(text, at, 2);
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    int64_t seconds = DaysFromCivil(*year, *month, *day) * 86400;
    // A day its month does not have runs into the next one: 2023-02-30 comes back as March 2, and
    // 2 is not 30.
    if (CivilFromDays(seconds / 86400).day != *day) {
        return std::nullopt;  // 2023-02-30 and the like
    }
    // A date alone stands for its first instant, 00:00:00.
    if (at == text.size()) {
        instant.milliseconds = SecondsToMilliseconds(seconds);
        return instant;
    }
    if (!Take(text, at, 'T') && !Take(text, at, ' ')) {
        return std::nullopt;
    }
    const auto hour = Digits(text, at, 2);
    if (!hour || !Take(text, at, ':')) {
        return std::nullopt;
    }
    const auto minute = Digits(text, at, 2);
    if (!minute) {
        return std::nullopt;
    }
    std::optional<unsigned> second = 0u;
    bool withSeconds = false;
    if (Take(text, at, ':')) {
        second = Digits(text, at, 2);
        withSeconds = true;
    }
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (!second || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    seconds += *hour * 3600 + *minute * 60 + *second;
    // A fraction belongs to the seconds: "22:13:20.5", not "22:13.5".
    if (withSeconds && !TakeFraction(text, at, instant)) {
        return std::nullopt;
    }
    if (Take(text, at, 'Z') || at == text.size()) {
        if (at != text.size()) {
            return std::nullopt;  // text after the Z
        }
        instant.milliseconds += SecondsToMilliseconds(seconds);
        return instant;
    }
    // The sign is looked at before Take moves past it. `at` is inside the text here, since the end
    // was handled above.
    const bool east = text[at] == '+';
    if (!Take(text, at, '+') && !Take(text, at, '-')) {
        return std::nullopt;
    }
    const auto offsetHours = Digits(text, at, 2);
    if (!offsetHours) {
        return std::nullopt;
    }
    // The colon is optional: "+05:30" and "+0530" read alike.
    Take(text, at, ':');
    const auto offsetMinutes = Digits(text, at, 2);
    if (!offsetMinutes || at != text.size() || *offsetHours > 23 || *offsetMinutes > 59) {
        return std::nullopt;
    }
    const int64_t offset = *offsetHours * 3600 + *offsetMinutes * 60;
    // A zone east of UTC is ahead of it, so its offset is subtracted: 22:13:20+01:00 is 21:13:20
    // UTC. The fraction is already in `milliseconds`, hence the addition.
    instant.milliseconds += SecondsToMilliseconds(east ? seconds - offset : seconds + offset);
    return instant;
}

}  // namespace zorvel::choices
