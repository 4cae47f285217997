// What zorvel-pack is asked to do, as its command line gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packet_writer.h"

namespace zorvel::pack {

// Exit statuses: whole; an input held damage (what FFmpeg read is packed) or
// the run was interrupted; usage, unreadable input, unsupported codec, bad
// events script, unwritable output.
inline constexpr int kPackWhole = 0;
inline constexpr int kPackDamaged = 1;
inline constexpr int kPackFailed = 2;

// --time-zone: "utc", "host", or "+HH:MM" / "-HH:MM" with "/dst".
struct ZoneChoice {
    enum class Kind { utc, host, named } kind = Kind::utc;
    int32_t standardOffset = 0;
    bool daylightSaving = false;
};
std::optional<ZoneChoice> ParseZoneChoice(const std::string &text);

struct PackOptions {
    std::vector<std::string> inputs;
    std::string output;                   // "-": standard output
    std::optional<int64_t> startMilliseconds;  // --start, UTC
    ZoneChoice zone;
    unsigned audioFrames = 2;             // audio frames a packet
    std::string eventsFile;
    bool skipUnsupported = false;
};

}  // namespace zorvel::pack
