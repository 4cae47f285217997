/*
 * Turns signed millisecond counts into an ISO date, a JSON object or a short decimal; the date
 * forms split by floor division, so times before 1970 keep a fraction of 0 to 999.
 */
#include "time_text.h"

#include <cstdio>
#include <ctime>

namespace zorvel::inspect {
namespace {

// Rounds down for a positive divisor: -1 by 1000 gives -1 and leaves 999 milliseconds, where plain
// division would give 0 and leave -1.
int64_t FloorDiv(int64_t value, int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

}  // namespace

std::string IsoMilliseconds(int64_t milliseconds) {
    const int64_t seconds = FloorDiv(milliseconds, 1000);
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[48] = "";
    // A time gmtime_r cannot convert yields an empty string.
    if (gmtime_r(&time, &parts) != nullptr) {
        const size_t used = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
        std::snprintf(text + used, sizeof text - used, ".%03dZ",
                      static_cast<int>(milliseconds - seconds * 1000));
    }
    return text;
}

nlohmann::ordered_json TimeJson(int64_t milliseconds) {
    const int64_t seconds = FloorDiv(milliseconds, 1000);
    return {{"utc", seconds}, {"milliseconds", milliseconds - seconds * 1000},
            {"utcIso", IsoMilliseconds(milliseconds)}};
}

std::string Seconds(int64_t milliseconds) {
    const char *sign = milliseconds < 0 ? "-" : "";
    // Negated as unsigned, since -INT64_MIN would overflow.
    const uint64_t magnitude = milliseconds < 0 ? 0 - static_cast<uint64_t>(milliseconds)
                                                : static_cast<uint64_t>(milliseconds);
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%03u", sign, static_cast<unsigned long long>(magnitude / 1000),
                  static_cast<unsigned>(magnitude % 1000));
    std::string out = text;
    // The decimal point stops the loop, so 60.000 ends as 60, not 6.
    while (out.back() == '0') {
        out.pop_back();
    }
    if (out.back() == '.') {
        out.pop_back();
    }
    return out;
}

}  // namespace zorvel::inspect
