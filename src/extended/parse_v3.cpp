/*
 * Exports the extended parse to C, one zone rule per function.
 */
#include "extended/parse_extended.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ParseV3(PacketInfoV3 *record) {
    return zorvel::ParseExtended<zorvel::ZoneRule::now>(record);
}

// Accepts the packet's zone even when not marked settled.
extern "C" ZORVEL_API int32_t Zorvel_ParseV3_NoCheckTimeZoneCorrect(PacketInfoV3 *record) {
    return zorvel::ParseExtended<zorvel::ZoneRule::packet>(record);
}

// Rewrites a UTC base.timestamp as wall-clock time.
extern "C" ZORVEL_API int32_t Zorvel_ParseV3_AtPacketDate(PacketInfoV3 *record) {
    return zorvel::ParseExtended<zorvel::ZoneRule::packet_date>(record);
}
