#include "host_zone_at_packet_time.h"

#include <ctime>
#include <iterator>

namespace zorvel::inspect {
namespace {

// The library's convention: the bias of daylight saving time is one hour.
constexpr int32_t kDaylightBias = -3600;

bool Convert(uint32_t timestamp, bool isLocal, ZoneAtPacketTime &out) {
    std::tm parts{};
    int64_t utc = 0;
    if (isLocal) {
        // The packet's wall-clock time, as fields, handed to mktime to find
        // the UTC time and whether daylight saving time was in effect then.
        const std::time_t wallClock = static_cast<std::time_t>(timestamp);
        if (gmtime_r(&wallClock, &parts) == nullptr) {
            return false;
        }
        parts.tm_isdst = -1;
        const std::time_t found = std::mktime(&parts);
        if (found == static_cast<std::time_t>(-1) && parts.tm_year != 69) {
            return false;
        }
        utc = int64_t{timestamp} - parts.tm_gmtoff;
    } else {
        const std::time_t when = static_cast<std::time_t>(timestamp);
        if (localtime_r(&when, &parts) == nullptr) {
            return false;
        }
        utc = timestamp;
    }
    const bool daylight = parts.tm_isdst > 0;
    out.dstBias = daylight ? kDaylightBias : 0;
    out.utcOffset = static_cast<int32_t>(parts.tm_gmtoff) + out.dstBias;
    // 32-bit seconds as the record keeps them, wrapping as the library's do.
    out.utc = static_cast<uint32_t>(utc);
    out.local = static_cast<uint32_t>(utc + parts.tm_gmtoff);
    return true;
}

}  // namespace

bool HostZoneAtPacketTime::Judge(uint32_t packetTimestamp, bool packetIsLocal, ZoneAtPacketTime &out) {
    Entry &entry = entries_[(packetTimestamp * 2 + (packetIsLocal ? 1u : 0u)) % std::size(entries_)];
    if (!entry.filled || entry.timestamp != packetTimestamp || entry.isLocal != packetIsLocal) {
        entry.filled = Convert(packetTimestamp, packetIsLocal, entry.answer);
        if (!entry.filled) {
            return false;
        }
        entry.timestamp = packetTimestamp;
        entry.isLocal = packetIsLocal;
    }
    out = entry.answer;
    return true;
}

}  // namespace zorvel::inspect
