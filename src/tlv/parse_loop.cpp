#include "tlv/read_tlv_element.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ParseLoop(uint8_t *area, uint32_t areaLength,
                                               TlvCallback onElement, void *userData) {
    if (areaLength != 0 && (area == nullptr || onElement == nullptr)) {
        return ZORVEL_E_ARGUMENT;
    }
    while (areaLength != 0) {
        TlvElement element;
        if (zorvel::ReadTlvElement(area, areaLength, &element) != 0) {
            break;
        }
        // Kept before the call: the step must not depend on what a callback
        // does to the record.
        const uint32_t step = element.totalSize;
        if (onElement(userData, &element) != 0 || step > areaLength) {
            break;
        }
        area += step;
        areaLength -= step;
    }
    return 0;
}
