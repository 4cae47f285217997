// The TLV tags the library decodes, in one place.
#pragma once

#include <cstdint>

namespace zorvel {

enum TlvTag : uint32_t {
    kTagBitField = 0,            // VU extension: a bit field
    kTagTemperatureAlert = 1,    // the temperature alert bit
    kTagSixNumbers = 16,         // VU extension: six 16-bit numbers
    kTagMotionWindows = 17,      // VU extension: motion windows
    kTagDigitalOutputs = 18,     // the digital output mask
    kTagPolygonMotion = 20,      // polygon motion records
    kTagFlag = 24,               // VU extension: a flag in bit 7
    kTagPreroll = 104,           // the pre-roll bit
};

}  // namespace zorvel
