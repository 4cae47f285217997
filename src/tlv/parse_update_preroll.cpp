#include "tlv/element_decoders.h"
#include "zorvel.h"

namespace {

constexpr uint32_t kAppendedSize = 3;
// Tag 104, plain length 1, pre-roll bit set.
constexpr uint8_t kAppendedElement[kAppendedSize] = {0x68, 0x01, 0x01};

}  // namespace

extern "C" ZORVEL_API int32_t Zorvel_ParseUpdatePreroll(uint8_t *area, uint32_t areaLength,
                                                        uint32_t position, int32_t setPreroll) {
    // Below 3 the appended element would start before the area.
    if (position < kAppendedSize) {
        return ZORVEL_ERROR;
    }
    // A null area holds nothing to walk and no room to append.
    if (area == nullptr && (areaLength != 0 || setPreroll != 0)) {
        return ZORVEL_ERROR;
    }
    uint32_t state = setPreroll != 0 ? 1u : 0u;
    Zorvel_ParseLoop(area, areaLength, zorvel::UpdatePrerollCallback, &state);
    if (setPreroll == 0 || (state & ZORVEL_PRESENT_MARKER) != 0) {
        return ZORVEL_OK;
    }
    uint8_t *at = area + (position - kAppendedSize);
    for (uint32_t i = 0; i < kAppendedSize; ++i) {
        at[i] = kAppendedElement[i];
    }
    return ZORVEL_PREROLL_APPENDED;
}
