/*
 * Counts a video packet's polygon records without decoding them: LocateTlvArea finds the TLV
 * bytes, the loop runs PolygonCountCallback over them, and the total goes into the record only
 * when it fits the caller's capacity.
 */
#include "polygon/locate_tlv_area.h"
#include "polygon/polygon_callbacks.h"
#include "zorvel.h"

namespace {

constexpr uint32_t kFirstNonVideoCodec = 0x100;  // audio and metadata values lie above

}  // namespace

extern "C" ZORVEL_API int32_t Zorvel_ParsePolygonMotion(PacketInfoV3 *record, uint32_t capacity,
                                                        uint32_t *needed) {
    if (record == nullptr || record->structSize != ZORVEL_PACKETINFOV3_SIZE ||
        needed == nullptr || capacity == 0 || record->base.data == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    if (record->base.codecType >= kFirstNonVideoCodec) {
        *needed = 0;
        return ZORVEL_OK;
    }
    const zorvel::TlvArea area = zorvel::LocateTlvArea(record->base.data, record->base.headerLength);
    // Stays 0 when the walk meets no tag-20 element, since only the callback writes it.
    uint32_t count = 0;
    Zorvel_ParseLoop(area.data, area.length, zorvel::PolygonCountCallback, &count);
    if (count > capacity) {
        *needed = count;
        return ZORVEL_E_CAPACITY;
    }
    // The cast loses nothing, as the count never exceeds the element's one count byte. A 40-byte
    // value announcing 3 records gives (40 - 1) / 18 = 2.
    record->polygonCount = static_cast<uint8_t>(count);
    return ZORVEL_OK;
}
