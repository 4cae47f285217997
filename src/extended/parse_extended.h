#pragma once

#include <cstdint>

#include "zorvel.h"
#include "zorvel.hpp"

namespace zorvel {

// The extended parse behind the export of each zone rule (the table at
// ZoneRule in zorvel.hpp): Zorvel_ParseV3 (now),
// Zorvel_ParseV3_NoCheckTimeZoneCorrect (packet) and
// Zorvel_ParseV3_AtPacketDate (packet_date); see those in zorvel.h. One
// function a rule, so that each export keeps its code as it was.
template <ZoneRule kRule>
int32_t ParseExtended(PacketInfoV3 *record) noexcept;

template <>
int32_t ParseExtended<ZoneRule::now>(PacketInfoV3 *record) noexcept;
template <>
int32_t ParseExtended<ZoneRule::packet>(PacketInfoV3 *record) noexcept;
template <>
int32_t ParseExtended<ZoneRule::packet_date>(PacketInfoV3 *record) noexcept;

}  // namespace zorvel
