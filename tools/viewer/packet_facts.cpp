#include "packet_facts.h"

#include <array>

namespace zorvel::inspect {
namespace {

#ifdef ZORVEL_MEDIA_VIDEO
uint32_t ClassOf(uint32_t codecType) { return Zorvel_MediaClass(codecType); }
#else
// Until the library names the classes itself: audio bits first, then video
// bits, then the two metadata values, as the decoder tells them apart.
uint32_t ClassOf(uint32_t codecType) {
    if (codecType & 0xFF00u) {
        return 2;
    }
    if (codecType & 0x00FFu) {
        return 1;
    }
    return codecType == CodecMetx || codecType == CodecMetj ? 3 : 0;
}
#endif

bool AnyWindowAlert(const MotionWindowInfo &motion) {
    for (int k = 0; k < 3; ++k) {
        // An alert counts only in its own enabled window: enabled {0,1,1} with alert {1,0,0} gives
        // false.
        if (motion.windowEnabled[k] && motion.windowAlert[k]) {
            return true;
        }
    }
    return false;
}

bool AnyPolygonAlert(const PacketInfoV3 &record) {
    uint32_t count = 0;
    if (Zorvel_GetPolygonMotionNumber(record.base.data, record.base.headerLength, &count) != ZORVEL_OK ||
        count == 0) {
        return false;
    }
    // The polygon call records its array in the record: give it a copy.
    PacketInfoV3 scratch = record;
    // The parse call is given no array length, so the array itself must have room for every entry
    // it writes.
    std::array<PolygonMotionEntry, 255> entries;
    if (Zorvel_ParsePolygonMotionEx(&scratch, entries.data()) != ZORVEL_OK) {
        return false;
    }
    for (uint32_t i = 0; i < scratch.polygonCount; ++i) {
        if (entries[i].alert) {
            return true;
        }
    }
    return false;
}

// The tag-18 mask alone: ioStatus of the record may hold byte 10's I/O bits
// instead, which are no digital-output mask.
bool AnyDigitalOutput(const PacketInfoV3 &record) {
    uint32_t mask = 0;
    // The null and length tests must come first; a mask from a failed parse is ignored.
    return record.tlvData != nullptr && record.tlvLength > 0 &&
           Zorvel_ParseDO(record.tlvData, record.tlvLength, &mask) == ZORVEL_OK && mask != 0;
}

}  // namespace

void FillDecodedFacts(PacketFacts &facts, const uint8_t *packet, const PacketInfoV3 &record) {
    const PacketInfo &base = record.base;
    facts.codecType = base.codecType;
    for (int i = 0; i < 4; ++i) {
        facts.code[i] = packet[4 + i];
    }
    facts.mediaClass = ClassOf(base.codecType);
    facts.videoFrame = facts.mediaClass == 1;
    facts.windowAlert = facts.videoFrame && AnyWindowAlert(base.motion);
    facts.temperatureAlert = facts.videoFrame && record.temperatureAlert != 0;
    facts.polygonAlert = facts.videoFrame && AnyPolygonAlert(record);
    facts.digitalOutputs = facts.videoFrame && AnyDigitalOutput(record);
}

}  // namespace zorvel::inspect
