/*
 * Converts between seconds since 1970 and ISO 8601 text with integer arithmetic alone, without the
 * C library's time functions or time zone. Formatting splits the seconds into a day number and a
 * second of the day, then turns the day number into a date. Parsing goes the other way: small
 * readers advance one shared position through the text, and each field must be accepted before the
 * next is read. The two date conversions also check each other, which is how the parser rejects
 * days that a month does not have.
 */
#include "utc_time.h"

#include <cctype>

namespace zorvel::inspect {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back: the
// well-known era arithmetic, exact for every date a 64-bit count holds,
// and far cheaper per packet than gmtime_r and strftime.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Months from March on follow a pattern of 153 days per five months. April has index 1, and
    // (153 + 2) / 5 gives 31, the days of March before it.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count of 1970-01-01 from the start of era 0, so that date gives 4 * 146097
    // + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    // Subtracting 146096 first makes the division round down for negative days, so dayOfEra stays
    // between 0 and 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year. On the era's last day,
    // 146096 - 100 + 4 - 1 = 145999 gives year 399; without the last term it would be 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February get back the year that counting from March took away.
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// Fills from the right with leading zeros, so 5 in two places is "05". Higher digits that do not
// fit are dropped, and no terminator is written.
void PutDigits(char *out, unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Reads exactly `count` digits at `text[at]`, moving `at` past them.
std::optional<unsigned> Digits(std::string_view text, size_t &at, size_t count) {
    // The subtraction cannot wrap, because at moves only past characters that were there.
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
    // Reached only when all digits were valid, so a failed read leaves at where it was.
    at += count;
    return value;
}

// Leaves at unmoved when the character differs, so callers can try one alternative after another.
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
    // Division rounded toward zero, so times before 1970 borrow a day: -1 becomes day -1 and
    // second 86399, which is 1969-12-31T23:59:59Z.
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

std::optional<int64_t> ParseUtcTime(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    size_t at = 0;
    // Text of digits alone is a count of seconds, so "2023" is 2023 seconds after the epoch and
    // not a year. The limit of 18 digits keeps the value within int64_t.
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
        if (text.size() > 18) {
            return std::nullopt;
        }
        int64_t value = 0;
        for (char c : text) {
            value = value * 10 + (c - '0');
        }
        return value;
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
    // A day past the month's end rolls into the next month: 2023-02-30 comes back as March 2, and
    // 2 is not 30.
    if (CivilFromDays(seconds / 86400).day != *day) {
        return std::nullopt;  // 2023-02-30 and the like
    }
    if (at == text.size()) {
        return seconds;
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
    // Seconds may be left out and then count as 0, but a colon without two digits after it empties
    // the value, and the check below rejects the text.
    std::optional<unsigned> second = 0u;
    if (Take(text, at, ':')) {
        second = Digits(text, at, 2);
    }
    // Second 60 is accepted for leap seconds and gives the same count as second 0 of the next
    // minute.
    if (!second || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    seconds += *hour * 3600 + *minute * 60 + *second;
    if (Take(text, at, 'Z')) {
        return at == text.size() ? std::optional<int64_t>(seconds) : std::nullopt;
    }
    if (at == text.size()) {
        return seconds;
    }
    // The sign has to be read before Take moves past it; at is still inside the text here, since
    // the end was handled above.
    const bool east = text[at] == '+';
    if (!Take(text, at, '+') && !Take(text, at, '-')) {
        return std::nullopt;
    }
    const auto offsetHours = Digits(text, at, 2);
    if (!offsetHours) {
        return std::nullopt;
    }
    // The result is ignored because the colon is optional: "+0130" and "+01:30" read alike.
    Take(text, at, ':');
    const auto offsetMinutes = Digits(text, at, 2);
    if (!offsetMinutes || at != text.size() || *offsetHours > 23 || *offsetMinutes > 59) {
        return std::nullopt;
    }
    const int64_t offset = *offsetHours * 3600 + *offsetMinutes * 60;
    // Local time east of Greenwich is ahead of UTC, so 12:00+02:00 becomes 10:00 UTC.
    return east ? seconds - offset : seconds + offset;
}

}  // namespace zorvel::inspect
