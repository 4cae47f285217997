/*
 * Lets a packet through when it meets every filter set: different properties combine as and,
 * values listed for one property as or.
 */
#include "packet_filter.h"

#include <algorithm>
#include <cstring>

namespace zorvel::inspect {

bool PacketFilter::Passes(const DecodedPacket &decoded) const {
    if (!Any()) {
        return true;
    }
    if (decoded.status != ZORVEL_OK) {
        return false;
    }
    if (!classes.empty() && std::find(classes.begin(), classes.end(), decoded.mediaClass) == classes.end()) {
        return false;
    }
    if (!codecs.empty()) {
        const char *name = Zorvel_CodecName(decoded.record.base.codecType);
        if (std::none_of(codecs.begin(), codecs.end(), [&](const std::string &code) { return code == name; })) {
            return false;
        }
    }
    if (alertsOnly && !decoded.AnyAlert()) {
        return false;
    }
    // Compared in 64 bits. A missing bound leaves its side open; with both bounds at 100, only
    // second 100 passes.
    const int64_t utc = decoded.time.utc;
    return (!since || utc >= *since) && (!until || utc <= *until);
}

}  // namespace zorvel::inspect
