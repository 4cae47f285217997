// Times of the totals and the timeline, in milliseconds since the epoch.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zorvel::inspect {

// "2023-11-14T22:13:20.250Z".
std::string IsoMilliseconds(int64_t milliseconds);

// {"utc": seconds, "milliseconds": 0 to 999, "utcIso": IsoMilliseconds}.
nlohmann::ordered_json TimeJson(int64_t milliseconds);

// "2.5", "60", "0.001": seconds without trailing zeros.
std::string Seconds(int64_t milliseconds);

}  // namespace zorvel::inspect
