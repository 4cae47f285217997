#include "tlv/element_decoders.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_ParseVUExt(const uint8_t *area, uint32_t areaLength,
                                                VuExtInfo *info) {
    if (info == nullptr || info->motionWindows == nullptr || (area == nullptr && areaLength != 0)) {
        return ZORVEL_ERROR;
    }
    // The walk hands out writable values, but this decoder only reads them.
    return Zorvel_ParseLoop(const_cast<uint8_t *>(area), areaLength, zorvel::VuExtCallback, info);
}
