#include "header/framing.h"
#include "polygon/locate_tlv_area.h"
#include "polygon/polygon_callbacks.h"
#include "zorvel.h"

// The codec is not looked at: any extension area is stepped over as if it
// began with a legacy motion block.
extern "C" ZORVEL_API int32_t Zorvel_GetPolygonMotionNumber(const uint8_t *packet,
                                                            uint32_t headerLength,
                                                            uint32_t *number) {
    if (packet == nullptr || number == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    *number = 0;
    // A header that ends at byte 20 or before holds no area, so byte 19 is
    // only read where it lies inside the header.
    if (headerLength <= zorvel::kFixedHeader || packet[zorvel::kExtensionWordsByte] == 0) {
        return ZORVEL_OK;
    }
    const zorvel::TlvArea area = zorvel::LocateTlvArea(packet, headerLength);
    Zorvel_ParseLoop(area.data, area.length, zorvel::PolygonCountCallback, number);
    return ZORVEL_OK;
}
