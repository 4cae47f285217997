#pragma once

#include <cstdint>

#include "zorvel.h"

namespace zorvel {

// The extended parse behind Zorvel_ParseV3 (checkSettled true) and
// Zorvel_ParseV3_NoCheckTimeZoneCorrect (false); see those in zorvel.h.
int32_t ParseExtended(PacketInfoV3 *record, bool checkSettled) noexcept;

// The extended parse behind Zorvel_ParseV3_AtPacketDate.
int32_t ParseExtendedAtPacketDate(PacketInfoV3 *record) noexcept;

}  // namespace zorvel
