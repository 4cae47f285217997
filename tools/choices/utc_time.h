// UTC times as the tools print them and read them from the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::choices {

// Room for "2023-11-14T22:13:20Z" and its terminator.
inline constexpr size_t kIsoUtcSize = 21;

// Writes the ISO 8601 UTC time of `seconds` since 1970 ("2023-11-14T22:13:20Z")
// into `out` with its terminator; returns the 20 characters written.
size_t FormatIsoUtc(int64_t seconds, char (&out)[kIsoUtcSize]);
std::string IsoUtc(int64_t seconds);

// An instant read from the command line, to the millisecond: packets carry
// milliseconds, so finer digits only decide which side of a millisecond
// the instant lies on.
struct UtcInstant {
    int64_t milliseconds = 0;  // whole milliseconds since 1970, at or before the instant
    bool finer = false;        // the instant lies after `milliseconds` (digits below 1 ms, not all 0)

    int64_t FirstMillisecondFrom() const { return milliseconds + (finer ? 1 : 0); }
    int64_t LastMillisecondUpTo() const { return milliseconds; }
};

// Reads a time given on the command line: seconds since 1970 ("1700000000",
// "1700000000.25"), or ISO 8601: "2023-11-14", "2023-11-14T22:13:20" (also
// with a space for the T), with an optional fraction of the second
// ("22:13:20.250", a point or a comma, any number of digits) and an optional
// "Z" or "+hh:mm" / "-hh:mm". A time without an offset is UTC. Nothing for
// text that is neither.
std::optional<UtcInstant> ParseUtcInstant(std::string_view text);

}  // namespace zorvel::choices
