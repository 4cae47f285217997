/*
 * Turns a packet's bytes into a parsed record, its alerts and a printable codec code. Assign()
 * must come first: it fills the prefix copy that Decode() parses and CodecCode() reads. The record
 * points into that copy, and a failed parse is diagnosed on the caller's bytes, so the packet and
 * its input must outlive their use. One DecodedPacket can serve many packets.
 */
#include "packet_decode.h"

#include <algorithm>
#include <cstring>

#include "copy_decode.h"

namespace zorvel::recording {
void Packet::Assign(uint64_t at, const uint8_t *data, size_t count) {
    offset = at;
    bytes = data;
    available = count;
    // Set before size() is called below, which adds 4 to it; with fewer than 4 bytes it is 0.
    lengthWord = count >= 4 ? BigEndian32(data) : 0;
    prefixSize = DecodedBytes(count, size());  // a copy of what any call reads is all decoding needs
    std::memcpy(prefix.data(), data, prefixSize);
}

bool DecodedPacket::WindowAlert() const { return status == ZORVEL_OK && recording::WindowAlert(record, mediaClass); }

// Does not look at status: after a failed parse it relies on Decode() having set polygonCount to
// 0.
bool DecodedPacket::PolygonAlert() const { return recording::PolygonAlert(polygons.data(), polygonCount); }

// The class fields are left out of this reset because they carry over between packets. `time` is
// written only on success, so look at status before using it.
void Decode(Packet &packet, ZoneRule rule, DecodedPacket &decoded) {
    decoded.record = ExtendedPacketInfo{};
    decoded.polygonCount = 0;
    decoded.digitalOutputs = 0;
    decoded.mediaClass = ZORVEL_MEDIA_UNKNOWN;
    decoded.rule = rule;
    decoded.packetTimestamp = 0;
    decoded.packetIsLocal = false;
    if (packet.prefixSize >= 20) {
        decoded.packetTimestamp = BigEndian32(packet.prefix.data() + 13);
        decoded.packetIsLocal = (packet.prefix[10] & 0x20) != 0;
    }
    // A copy shorter than the header holds no packet the parse could take.
    decoded.status = packet.prefixSize >= 20 ? ZORVEL_OK : ZORVEL_ERROR;
    if (decoded.status == ZORVEL_OK) {
        decoded.record.base.data = packet.prefix.data();
        decoded.status = ParseByRule(rule, decoded.record);
    }
    if (decoded.status != ZORVEL_OK) {
        // Diagnosed on the input's bytes: the parse has written the copy.
        decoded.reason = Zorvel_DiagnosePacket(packet.bytes, packet.available);
        return;
    }
    decoded.reason = ZORVEL_REASON_NONE;
    PacketInfoV3 &record = decoded.record;
    // classKnown is needed because classCodecType starts at 0, which alone would match a codec
    // value of 0.
    if (!decoded.classKnown || decoded.classCodecType != record.base.codecType) {
        decoded.classKnown = true;
        decoded.classCodecType = record.base.codecType;
        decoded.classOfCodec = Zorvel_MediaClass(record.base.codecType);
    }
    decoded.mediaClass = decoded.classOfCodec;
    decoded.time = {record.base.timestamp, record.utcTimestamp, record.utcOffset, record.dstBias};
    decoded.polygonCount = DecodePolygons(record, decoded.mediaClass, decoded.polygons);
    decoded.digitalOutputs = DigitalOutput(record, decoded.mediaClass);
}

size_t CodecCode(const Packet &packet, char (&out)[17]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t length = 0;
    for (size_t i = 4; i < 8 && i < packet.prefixSize; ++i) {
        const uint8_t byte = packet.prefix[i];
        // The backslash is escaped too (\x5c), so a literal one can't be taken for an escape. Four
        // escaped bytes take 16 characters, and the terminator fills the 17th.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out[length++] = static_cast<char>(byte);
        } else {
            out[length++] = '\\';
            out[length++] = 'x';
            out[length++] = kDigits[byte >> 4];
            out[length++] = kDigits[byte & 0xF];
        }
    }
    out[length] = '\0';
    return length;
}

std::string CodecCode(const Packet &packet) {
    char code[17];
    return std::string(code, CodecCode(packet, code));
}

}  // namespace zorvel::recording
