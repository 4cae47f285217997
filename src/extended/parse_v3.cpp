/*
 * C entry points that pass the record to the extended parse and return its status unchanged.
 */
#include "extended/parse_extended.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ParseV3(PacketInfoV3 *record) {
    return zorvel::ParseExtended(record, true);
}

extern "C" ZORVEL_API int32_t Zorvel_ParseV3_NoCheckTimeZoneCorrect(PacketInfoV3 *record) {
    // A packet zone counts here even while byte 12 bit 2 is clear.
    return zorvel::ParseExtended(record, false);
}

extern "C" ZORVEL_API int32_t Zorvel_ParseV3_AtPacketDate(PacketInfoV3 *record) {
    return zorvel::ParseExtendedAtPacketDate(record);
}
