#include "packet_facts.h"

#include <array>

#include "fact_names.h"

namespace zorvel::inspect {
namespace {


bool AnyWindowAlert(const MotionWindowInfo &motion) {
    for (int k = 0; k < 3; ++k) {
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
    facts.mediaClass = Zorvel_MediaClass(base.codecType);
    facts.videoFrame = facts.mediaClass == ZORVEL_MEDIA_VIDEO;
    facts.windowAlert = facts.videoFrame && AnyWindowAlert(base.motion);
    facts.temperatureAlert = facts.videoFrame && record.temperatureAlert != 0;
    facts.polygonAlert = facts.videoFrame && AnyPolygonAlert(record);
    facts.digitalOutputs = facts.videoFrame && AnyDigitalOutput(record);
}

PacketFacts PacketFactsOf(uint64_t offset, uint64_t size, const uint8_t *packet, size_t available,
                          int32_t status, const PacketInfoV3 &record) {
    PacketFacts facts;
    facts.offset = offset;
    facts.size = size;
    facts.reason = DiagnoseReason(packet, available, status);
    if (facts.reason == ZORVEL_REASON_NONE) {
        FillDecodedFacts(facts, packet, record);
        facts.timeKnown = true;
        facts.utc = record.utcTimestamp;
        facts.milliseconds = record.base.milliseconds;
    }
    return facts;
}

}  // namespace zorvel::inspect
