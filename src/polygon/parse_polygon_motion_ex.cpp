/*
 * Decodes the first polygon motion element of the packet a record describes into the caller's
 * array, then links that array into the record.
 */
#include "header/codec_family.h"
#include "polygon/locate_tlv_area.h"
#include "polygon/polygon_callbacks.h"
#include "polygon/polygon_records.h"
#include "zorvel.h"

// Decodes straight into the caller's array: the entries are byte for byte
// those of an entry block, without the allocation and the copy.
extern "C" ZORVEL_API int32_t Zorvel_ParsePolygonMotionEx(PacketInfoV3 *record,
                                                          PolygonMotionEntry *array) {
    if (record == nullptr || record->base.data == nullptr || record->base.headerLength == 0 ||
        record->structSize < ZORVEL_PACKETINFOV3_SIZE) {
        return ZORVEL_E_ARGUMENT;
    }
    const uint8_t *packet = record->base.data;
    const uint32_t headerLength = record->base.headerLength;
    if (zorvel::IsVideoCodec(packet, headerLength) == 0) {
        return ZORVEL_OK;
    }
    const zorvel::TlvArea area = zorvel::LocateTlvArea(packet, headerLength);
    zorvel::PolygonRecords records{nullptr, 0};
    Zorvel_ParseLoop(area.data, area.length, zorvel::PolygonRecordsCallback, &records);
    // Tested before any write, so this error leaves the record unchanged; a null array is accepted
    // when there are no records.
    if (records.count != 0 && array == nullptr) {
        return ZORVEL_E_ARGUMENT;
    }
    zorvel::DecodePolygonRecords(records, array);
    record->polygons = array;
    // The cast loses nothing, as the element's count byte caps the count at 255; a 40-byte value
    // announcing 3 gives (40 - 1) / 18 = 2.
    record->polygonCount = static_cast<uint8_t>(records.count);
    return ZORVEL_OK;
}
