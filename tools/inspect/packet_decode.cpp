/*
 * Assign records where a packet's bytes lie and copies its leading bytes into a prefix buffer;
 * Decode then parses that copy and fills the fields that the alert checks read. The input is held
 * as a bare pointer, not copied whole, so it must outlive each use of the Packet that goes back to
 * it, such as the diagnosis after a failed parse. A DecodedPacket can serve for one packet after
 * another: Decode keeps the class of the last codec type between calls.
 */
#include "packet_decode.h"

#include <algorithm>
#include <cstring>

namespace zorvel::inspect {
namespace {

uint32_t ReadU32(const uint8_t *bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

}  // namespace

void Packet::Assign(uint64_t at, const uint8_t *data, size_t count) {
    offset = at;
    bytes = data;
    available = count;
    // Fewer than 4 bytes give a length word of 0. Otherwise the high byte comes first: 00 00 01 2C
    // gives 300.
    lengthWord = count >= 4 ? ReadU32(data) : 0;
    // The smallest of the three limits wins, so the copy never reads past count.
    prefixSize = static_cast<size_t>(std::min<uint64_t>({size(), kDecodedPrefix, count}));
    std::memcpy(prefix.data(), data, prefixSize);
}

bool DecodedPacket::WindowAlert() const {
    if (status != ZORVEL_OK || mediaClass != ZORVEL_MEDIA_VIDEO) {
        return false;
    }
    const MotionWindowInfo &motion = record.base.motion;
    for (int k = 0; k < 3; ++k) {
        if (motion.windowEnabled[k] && motion.windowAlert[k]) {
            return true;
        }
    }
    return false;
}

bool DecodedPacket::PolygonAlert() const {
    // Entries from polygonCount on may be left over from an earlier packet, as Decode resets the
    // count but not the array.
    for (uint32_t i = 0; i < polygonCount; ++i) {
        if (polygons[i].alert) {
            return true;
        }
    }
    return false;
}

void Decode(Packet &packet, TimeRule rule, DecodedPacket &decoded) {
    decoded.record = ExtendedPacketInfo{};
    decoded.polygonCount = 0;
    decoded.digitalOutputs = 0;
    decoded.mediaClass = ZORVEL_MEDIA_UNKNOWN;
    decoded.rule = rule;
    decoded.packetTimestamp = 0;
    decoded.packetIsLocal = false;
    if (packet.prefixSize >= 20) {
        // Bytes 13 to 16 and the bit in byte 10 are taken now because the parse below writes to
        // this copy.
        decoded.packetTimestamp = ReadU32(packet.prefix.data() + 13);
        decoded.packetIsLocal = (packet.prefix[10] & 0x20) != 0;
    }
    // A copy shorter than the header holds no packet the parse could take.
    decoded.status = packet.prefixSize >= 20 ? ZORVEL_OK : ZORVEL_ERROR;
    if (decoded.status == ZORVEL_OK) {
        decoded.record.base.data = packet.prefix.data();
        decoded.status = rule == TimeRule::PacketDate ? Zorvel_ParseV3_AtPacketDate(&decoded.record)
                                                      : Zorvel_ParseV3(&decoded.record);
    }
    if (decoded.status != ZORVEL_OK) {
        // Diagnosed on the input's bytes: the parse has written the copy.
        decoded.reason = Zorvel_DiagnosePacket(packet.bytes, packet.available);
        return;
    }
    decoded.reason = ZORVEL_REASON_NONE;
    PacketInfoV3 &record = decoded.record;
    // A run of packets with one codec type looks its class up once; a changed type replaces the
    // kept answer.
    if (!decoded.classKnown || decoded.classCodecType != record.base.codecType) {
        decoded.classKnown = true;
        decoded.classCodecType = record.base.codecType;
        decoded.classOfCodec = Zorvel_MediaClass(record.base.codecType);
    }
    decoded.mediaClass = decoded.classOfCodec;
    decoded.time = {record.base.timestamp, record.utcTimestamp, record.utcOffset, record.dstBias};
    if (decoded.mediaClass == ZORVEL_MEDIA_VIDEO) {
        uint32_t count = 0;
        if (Zorvel_GetPolygonMotionNumber(packet.prefix.data(), record.base.headerLength, &count) == ZORVEL_OK &&
            count > 0 && Zorvel_ParsePolygonMotionEx(&record, decoded.polygons.data()) == ZORVEL_OK) {
            // Neither count is exceeded: 5 in the record against 3 counted gives 3. If a step
            // before this fails, the count stays 0.
            decoded.polygonCount = std::min<uint32_t>(record.polygonCount, count);
        }
        if (record.tlvData != nullptr && record.tlvLength > 0) {
            (void)Zorvel_ParseDO(record.tlvData, record.tlvLength, &decoded.digitalOutputs);
        }
    }
}

// Needs 17 characters at worst: four bytes escaped as 4 characters each, plus the terminator. The
// backslash is escaped too, so an escape can't be confused with plain text: 48 00 5C 34 becomes
// H\x00\x5c4.
size_t CodecCode(const Packet &packet, char (&out)[17]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t length = 0;
    for (size_t i = 4; i < 8 && i < packet.prefixSize; ++i) {
        const uint8_t byte = packet.prefix[i];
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

}  // namespace zorvel::inspect
