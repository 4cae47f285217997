/*
 * Tests one decoded packet against the filter, looking at its status first so that the record of a
 * failed decode is never consulted.
 */
#include "packet_filter.h"

namespace zorvel::choices {

bool PacketFilter::Passes(const recording::DecodedPacket &decoded) const {
    if (!Any()) {
        return true;
    }
    if (decoded.status != ZORVEL_OK) {
        return false;
    }
    if (alertsOnly && !decoded.AnyAlert()) {
        return false;
    }
    return choices.Selects(decoded.record.base.codecType, decoded.time.utc, decoded.record.base.milliseconds);
}

}  // namespace zorvel::choices
