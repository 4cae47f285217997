// UTC times as the inspector prints and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::inspect {

// Room for "2023-11-14T22:13:20Z" and its terminator.
inline constexpr size_t kIsoUtcSize = 21;

// Writes the ISO 8601 UTC time of `seconds` since 1970 ("2023-11-14T22:13:20Z")
// into `out` with its terminator; returns the 20 characters written.
size_t FormatIsoUtc(int64_t seconds, char (&out)[kIsoUtcSize]);
std::string IsoUtc(int64_t seconds);

// Reads a time given on the command line: whole seconds since 1970
// ("1700000000"), or ISO 8601: "2023-11-14", "2023-11-14T22:13:20" (also with
// a space for the T), with an optional "Z" or "+hh:mm" / "-hh:mm". A time
// without an offset is UTC. Nothing for text that is neither.
std::optional<int64_t> ParseUtcTime(std::string_view text);

}  // namespace zorvel::inspect
