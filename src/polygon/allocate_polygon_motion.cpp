/*
 * Decodes the first polygon motion element of a video packet into a newly allocated block, which
 * the caller releases through Zorvel_Free.
 */
#include "header/codec_family.h"
#include "polygon/locate_tlv_area.h"
#include "polygon/polygon_callbacks.h"
#include "polygon/polygon_list.h"
#include "zorvel.h"

extern "C" ZORVEL_API int32_t Zorvel_AllocatePolygonMotion(const uint8_t *packet,
                                                           uint32_t headerLength,
                                                           PolygonMotionEntry **entries,
                                                           uint32_t *count) {
    if (packet == nullptr || headerLength == 0 || entries == nullptr || count == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    *count = 0;
    // For a non-video packet *count is 0 but *entries keeps its old value, so go by the count.
    if (zorvel::IsVideoCodec(packet, headerLength) == 0) {
        return ZORVEL_OK;
    }
    const zorvel::TlvArea area = zorvel::LocateTlvArea(packet, headerLength);
    // Stays null and 0 without records or when malloc fails; both still return ZORVEL_OK.
    zorvel::PolygonList list{nullptr, 0};
    Zorvel_ParseLoop(area.data, area.length, zorvel::PolygonMotionCallback, &list);
    *entries = list.entries;
    *count = list.count;
    return ZORVEL_OK;
}
