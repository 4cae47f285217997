// Callbacks of Zorvel_ParseLoop that decode the element kinds the exports
// look for. The extended parse drives the same callbacks over a packet's TLV
// area, so both paths decode an element the same way.
#pragma once

#include <cstdint>

#include "zorvel.h"

namespace zorvel {

// Tags 0, 16, 17 and 24 into a VuExtInfo (info: VuExtInfo*, motionWindows
// set). Always returns 0: every element of the area is looked at.
int32_t VuExtCallback(void *info, TlvElement *element) noexcept;

// Tag 1: *result = alert bit (result: uint32_t*); an element of length 0 is
// passed over. Returns 0.
int32_t TemperatureAlertCallback(void *result, TlvElement *element) noexcept;

// Tag 18: *result = 32-bit output mask of value bytes 1 to 4, least
// significant first; later bytes are ignored (result: uint32_t*). Returns 0.
int32_t DigitalOutputCallback(void *result, TlvElement *element) noexcept;

// Tag 104: bit 0 of the first value byte = bit 0 of *prerollState (the
// wanted bit), and ZORVEL_PRESENT_MARKER is ORed into *prerollState once such
// an element was written (prerollState: uint32_t*). An element of length 0
// has no value byte of its own and is left alone, unmarked. Returns 0.
int32_t UpdatePrerollCallback(void *prerollState, TlvElement *element) noexcept;

}  // namespace zorvel
