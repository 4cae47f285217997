// Decodes one packet for the tools (the inspector, its report, the exporter):
// the library's extended parse and polygon calls on a copy of the packet's
// leading bytes (copy_decode.h), the time rule, and what the filters and
// totals look at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <zorvel.hpp>

#include <zorvel.h>

#include "copy_decode.h"

namespace zorvel::recording {

struct Packet {
    uint64_t offset = 0;      // of the length word, from the start of the input
    uint32_t lengthWord = 0;  // L
    // The packet as the input holds it: all 4 + L bytes, or for a packet
    // larger than --max-packet only its first ZORVEL_PACKET_READ_LIMIT.
    const uint8_t *bytes = nullptr;
    size_t available = 0;
    size_t prefixSize = 0;    // min(4 + L, kReadLimit)
    // Decoding writes header bytes 11 and 12: it gets this copy, never the input.
    std::array<uint8_t, kReadLimit> prefix;

    uint64_t size() const { return uint64_t{4} + lengthWord; }
    bool isPrefix() const { return available < size(); }

    // Takes the packet at `bytes` (at least min(4 + L, kReadLimit) of them).
    void Assign(uint64_t at, const uint8_t *data, size_t count);
};

// Which rule judged daylight saving of the host's zone (timeZone.rule): the
// library's ZoneRule (zorvel.hpp), of which the tools take packet_date (the
// default, "packet-date") and now ("now", --zone-at-call).

// The times and zone of a packet as printed and counted.
struct PacketTime {
    uint32_t local = 0;     // local time of the packet
    uint32_t utc = 0;       // UTC time of the packet
    int32_t utcOffset = 0;  // standard time - UTC, seconds east
    int32_t dstBias = 0;    // standard time - local time: 0, or minus the daylight saving shift
};

struct DecodedPacket {
    int32_t status = ZORVEL_ERROR;
    int32_t reason = ZORVEL_REASON_NONE;  // Zorvel_DiagnosePacket when status is not ZORVEL_OK
    ExtendedPacketInfo record;            // points into the packet's copy
    uint32_t mediaClass = ZORVEL_MEDIA_UNKNOWN;
    uint32_t packetTimestamp = 0;         // header bytes 13 to 16, before decoding
    bool packetIsLocal = false;           // header byte 10 bit 5
    ZoneRule rule = ZoneRule::packet_date; // applies to packets in the host's zone
    PacketTime time;                      // the times and zone printed and counted

    uint32_t polygonCount = 0;
    std::array<PolygonMotionEntry, 255> polygons;
    uint32_t digitalOutputs = 0;          // the tag-18 mask, 0 without one

    // The class of the last codec value decoded: packets come in runs of one codec.
    bool classKnown = false;
    uint32_t classCodecType = 0, classOfCodec = ZORVEL_MEDIA_UNKNOWN;

    bool WindowAlert() const;
    bool PolygonAlert() const;
    bool TemperatureAlert() const { return status == ZORVEL_OK && record.temperatureAlert != 0; }
    bool DigitalOutputAlert() const { return digitalOutputs != 0; }
    bool AnyAlert() const { return WindowAlert() || PolygonAlert() || TemperatureAlert() || DigitalOutputAlert(); }
    bool HostZone() const { return status == ZORVEL_OK && !record.timeZoneFromPacket; }
};

// Decodes the packet's copy in place by the extended parse of `rule`; the
// input itself is never written.
void Decode(Packet &packet, ZoneRule rule, DecodedPacket &decoded);

// The four code bytes as text; bytes outside printable ASCII as \xNN.
std::string CodecCode(const Packet &packet);
// The same into `out` (room for four escaped bytes); returns its length.
size_t CodecCode(const Packet &packet, char (&out)[17]);

}  // namespace zorvel::recording
