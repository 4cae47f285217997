/*
 * Reduces a parsed packet record to a few plain values for totals. PacketFactsOf settles the
 * reason first and calls FillDecodedFacts only when there is none, so a malformed packet keeps the
 * default values in its decoded fields.
 */
#include "packet_facts.h"

#include <array>

#include "copy_decode.h"
#include "fact_names.h"

namespace zorvel::inspect {
namespace {

bool AnyPolygonAlert(const PacketInfoV3 &record, uint32_t mediaClass) {
    // The polygon call records its array in the record: give it a copy.
    PacketInfoV3 scratch = record;
    // Left uninitialised: only as many entries as DecodePolygons reports are to be read.
    std::array<PolygonMotionEntry, 255> entries;
    return recording::PolygonAlert(entries.data(), recording::DecodePolygons(scratch, mediaClass, entries));
}

// The tag-18 mask alone: ioStatus of the record may hold byte 10's I/O bits
// instead, which are no digital-output mask.
bool AnyDigitalOutput(const PacketInfoV3 &record) {
    uint32_t mask = 0;
    return record.tlvData != nullptr && record.tlvLength > 0 &&
           Zorvel_ParseDO(record.tlvData, record.tlvLength, &mask) == ZORVEL_OK && mask != 0;
}

}  // namespace

// The record must come from a successful parse of this same packet, with at least 8 bytes
// readable, since the code is copied raw from bytes 4 to 7.
void FillDecodedFacts(PacketFacts &facts, const uint8_t *packet, const PacketInfoV3 &record) {
    const PacketInfo &base = record.base;
    facts.codecType = base.codecType;
    for (int i = 0; i < 4; ++i) {
        facts.code[i] = packet[4 + i];
    }
    facts.mediaClass = Zorvel_MediaClass(base.codecType);
    // Must be set before the temperature and digital-output facts, which stay false for anything
    // but video.
    facts.videoFrame = facts.mediaClass == ZORVEL_MEDIA_VIDEO;
    facts.windowAlert = recording::WindowAlert(record, facts.mediaClass);
    facts.temperatureAlert = facts.videoFrame && record.temperatureAlert != 0;
    facts.polygonAlert = AnyPolygonAlert(record, facts.mediaClass);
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
        // Set only here, so a packet with a reason keeps timeKnown false and its zero time is not
        // taken for a real one.
        facts.timeKnown = true;
        facts.utc = record.utcTimestamp;
        facts.milliseconds = record.base.milliseconds;
    }
    return facts;
}

}  // namespace zorvel::inspect
