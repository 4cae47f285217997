/*
 * Turns a time zone written as text into a ZoneChoice: the exact words utc and host first, then a
 * signed offset that may end in /dst. The length and separators are checked before the digits, and
 * the digits before the arithmetic that relies on them. Other text yields nullopt.
 */
#include <cctype>

#include "pack_options.h"

namespace zorvel::pack {

std::optional<ZoneChoice> ParseZoneChoice(const std::string &text) {
    if (text == "utc") {
        return ZoneChoice{};
    }
    if (text == "host") {
        return ZoneChoice{ZoneChoice::Kind::host, 0, false};
    }
    // +HH:MM or -HH:MM, then /dst
    std::string offset = text, suffix;
    if (const size_t slash = text.find('/'); slash != std::string::npos) {
        offset = text.substr(0, slash);
        suffix = text.substr(slash + 1);
        // A bare trailing slash is refused here too, so a suffix that is not empty at the end
        // means dst.
        if (suffix != "dst") {
            return std::nullopt;
        }
    }
    if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':') {
        return std::nullopt;
    }
    for (size_t i : {1, 2, 4, 5}) {
        if (!std::isdigit(static_cast<unsigned char>(offset[i]))) {
            return std::nullopt;
        }
    }
    const int hours = (offset[1] - '0') * 10 + (offset[2] - '0');
    const int minutes = (offset[4] - '0') * 10 + (offset[5] - '0');
    // The sign covers hours and minutes alike: -03:30 gives -12600.
    const int32_t seconds = (offset[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    // The header holds quarter hours from UTC-12:00 to UTC+19:45.
    if (minutes % 15 != 0 || minutes >= 60 || seconds < -43200 || seconds > 71100) {
        return std::nullopt;
    }
    return ZoneChoice{ZoneChoice::Kind::named, seconds, !suffix.empty()};
}

}  // namespace zorvel::pack
