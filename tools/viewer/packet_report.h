// Decodes one packet with the extended parse and turns the result into the
// inspector's JSON object or its text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <zorvel.hpp>

#include "packet_stream.h"

namespace zorvel::inspect {

using Json = nlohmann::ordered_json;

struct DecodedPacket {
    int32_t status = ZORVEL_ERROR;
    ExtendedPacketInfo record;       // full size; points into the packet's copy
    uint32_t packetTimestamp = 0;    // header bytes 13 to 16, before decoding
    bool packetIsLocal = false;      // header byte 10 bit 5
    std::string failure;             // why status is not ZORVEL_OK
};

// Decodes the packet's copy in place (the extended parse writes header bytes
// 11 and 12 of it); the input itself is never written.
DecodedPacket Decode(Packet &packet);

// The four code bytes as text; bytes outside printable ASCII as \xNN.
std::string CodecCode(const Packet &packet);

// One packet's line: every field when decoded, offset and error otherwise.
// Reads the packet's copy, so it must follow Decode of the same packet.
Json PacketJson(Packet &packet, DecodedPacket &decoded, bool withTlv);

// The multi-line text form of a PacketJson object.
std::string PacketText(const Json &packet);

// ISO 8601 UTC time of a timestamp, "2023-11-14T22:13:20Z".
std::string IsoUtc(uint32_t seconds);

}  // namespace zorvel::inspect
