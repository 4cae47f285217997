/*
 * Decodes a packet and describes the result as JSON. Decode comes first: it parses the packet and,
 * if the parse refuses it, works out a sentence saying why. PacketJson then builds either a short
 * error object or the full line, with parts that depend on the media class. The record points into
 * the packet's prefix, so the packet must stay alive and unchanged from Decode until PacketJson
 * returns.
 */
#include "packet_report.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "codec_names.h"

namespace zorvel::inspect {
namespace {

// Big-endian: bytes 00 00 01 02 give 258. Each byte is widened before its shift, since a shift by
// 24 could overflow a signed int. The caller makes sure that four bytes are there.
uint32_t ReadU32(const uint8_t *bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

// Two digits per byte, high half first: 0x2F becomes 2f.
std::string Hex(const uint8_t *bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

// Whether the legacy motion block, as its presence bits announce it, lies
// inside the packet: each present window moves the next presence bit six
// bytes on, and the block ends with the byte after the last of them.
bool LegacyMotionBlockFits(const Packet &packet) {
    // The block starts right after the 20 fixed bytes. With no window present it is byte 20 alone.
    // With all three, the position moves to 26, 32 and 38, so the prefix must hold at least 39
    // bytes.
    uint64_t position = 20;
    for (int k = 0; k < 3; ++k) {
        // Checked before the read, as an earlier window may have moved the position past the end.
        if (position >= packet.prefixSize) {
            return false;
        }
        if (packet.prefix[position] & (0x80u >> k)) {
            position += 6;
        }
    }
    return position < packet.prefixSize;
}

// Why the extended parse refused a packet, told from the bytes it refused.
std::string Failure(const Packet &packet, const PacketInfoV3 &record) {
    // The tests go from the front of the packet to the back, each relying on the ones before it. A
    // length of at least 16 puts byte 19 inside the packet, because the length word's own 4 bytes
    // are not counted.
    const uint32_t length = packet.lengthWord;
    if (length == 0) {
        return "length word is 0";
    }
    if (length < 16) {
        return "length word " + std::to_string(length) + " is below 16, the rest of the fixed header";
    }
    // Counts 4-byte words after the fixed header: a value of 3 announces 16 + 12 = 28 bytes.
    const uint32_t words = packet.prefix[19];
    if (length < 16 + 4 * words) {
        return "length word " + std::to_string(length) + " is below the " +
               std::to_string(16 + 4 * words) + " bytes its header announces";
    }
    if (record.base.codecType == 0) {
        return "unknown codec code \"" + CodecCode(packet) + "\"";
    }
    const std::string_view media = MediaClassName(record.base.codecType);
    // If the motion block fits, it cannot be the cause, which leaves the TLV area. The later video
    // test therefore covers only blocks that do not fit.
    if (media == "video" && LegacyMotionBlockFits(packet)) {
        return "byte 12 announces a TLV area, but the area is empty";
    }
    if (media == "audio") {
        return "the audio block reaches past the end of the packet";
    }
    if (media == "video") {
        return "the legacy motion block reaches past the end of the packet";
    }
    return "the packet was refused";
}

// The source tells whether the zone came with the packet or was taken from the host.
Json TimeZoneJson(const PacketInfoV3 &record) {
    return {{"source", record.timeZoneFromPacket ? "packet" : "host"},
            {"utcOffset", record.utcOffset},
            {"dst", record.dstBias != 0},
            {"dstBias", record.dstBias}};
}

Json MotionWindowsJson(const MotionWindowInfo &motion) {
    Json windows = Json::array();
    for (int k = 0; k < 3; ++k) {
        // Disabled windows are left out, but the others keep their index: if only the last is
        // enabled, the array has one entry, with window 2.
        if (!motion.windowEnabled[k]) {
            continue;
        }
        windows.push_back({{"window", k},
                           {"alert", motion.windowAlert[k] != 0},
                           {"level", motion.windowLevel[k]},
                           {"rect", motion.windowRect[k]}});
    }
    return windows;
}

Json VuExtJson(const VuExtInfo &vu) {
    // A marker bit in the value tells present from absent. Absent becomes null and present loses
    // the bit, so a present 0 still shows as 0.
    auto marked = [](uint32_t value) -> Json {
        if (!(value & ZORVEL_PRESENT_MARKER)) {
            return nullptr;
        }
        return value & ~ZORVEL_PRESENT_MARKER;
    };
    Json tag16 = nullptr;
    if (vu.tag16Present) {
        tag16 = vu.tag16Values;
    }
    return {{"tag0", marked(vu.tag0Value)}, {"tag16", tag16}, {"tag24", marked(vu.tag24Value)}};
}

// Asks for the count first, to size the array the second call fills. No polygons and a failure of
// either call all give an empty array. The record is not const because the second call writes to
// it.
Json PolygonsJson(const Packet &packet, PacketInfoV3 &record) {
    Json polygons = Json::array();
    uint32_t count = 0;
    if (Zorvel_GetPolygonMotionNumber(packet.prefix.data(), record.base.headerLength, &count) !=
            ZORVEL_OK ||
        count == 0) {
        return polygons;
    }
    std::vector<PolygonMotionEntry> entries(count);
    if (Zorvel_ParsePolygonMotionEx(&record, entries.data()) != ZORVEL_OK) {
        return polygons;
    }
    // Held to both counts, so the loop stays inside the array whatever the second call reports.
    for (uint32_t i = 0; i < record.polygonCount && i < count; ++i) {
        const PolygonMotionEntry &entry = entries[i];
        polygons.push_back({{"id", entry.polygonId},
                            {"alert", entry.alert != 0},
                            {"level", entry.level},
                            {"points", entry.points}});
    }
    return polygons;
}

Json TlvJson(const PacketInfoV3 &record) {
    Json elements = Json::array();
    (void)for_each_element(record.tlvData, record.tlvLength, [&](const TlvElement &element) {
        // An element without a value pointer gets an empty string, and Hex is not called on null.
        elements.push_back({{"tag", element.tag},
                            {"length", element.length},
                            {"bitShift", element.bitShift},
                            {"value", element.value ? Hex(element.value, element.length) : ""}});
        return true;
    });
    return elements;
}

Json AudioJson(const Packet &packet, const PacketInfoV3 &record) {
    std::array<uint32_t, 256> sizes{};
    Zorvel_GetEveryAudioInfo(packet.prefix.data(), sizes.data());
    const uint32_t count = record.base.frameCount;
    // Only the first frameCount sizes are copied: with 3 frames, entries 0 to 2. The two extra
    // keys start as null and keep that when the block has no extra value, so readers find the same
    // keys in each audio object.
    Json audio = {{"frameCount", count},
                  {"frameSizes", std::vector<uint32_t>(sizes.begin(), sizes.begin() + count)},
                  {"sameFrameSize", record.base.sameFrameSize != 0},
                  {"sampleRate", record.base.sampleRate},
                  {"channels", record.base.channels},
                  {"extraValue", nullptr},
                  {"extraFlag", nullptr}};
    if (packet.prefix[20] & 0x20) {  // the block carries an extra value
        const AudioExtInfo extra = ZorvelReadAudioExt(&record.base);
        audio["extraValue"] = extra.audioExtValue;
        audio["extraFlag"] = extra.audioExtFlag;
    }
    return audio;
}

}  // namespace

// Makes the four code bytes printable. A space stays as it is; other bytes outside printable ASCII
// become \x and two hex digits. The backslash is escaped too, so an escape cannot be confused with
// literal text. A prefix shorter than 8 bytes gives a shorter code.
std::string CodecCode(const Packet &packet) {
    std::string code;
    for (size_t i = 4; i < 8 && i < packet.prefixSize; ++i) {
        const uint8_t byte = packet.prefix[i];
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            code.push_back(static_cast<char>(byte));
        } else {
            // Backslash, x, two digits and the closing zero: exactly five.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            code += escaped;
        }
    }
    return code;
}

// 86400 gives 1970-01-02T00:00:00Z. If the time cannot be converted, the text stays empty.
std::string IsoUtc(uint32_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32] = "";
    if (gmtime_r(&time, &parts) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    }
    return text;
}

DecodedPacket Decode(Packet &packet) {
    DecodedPacket decoded;
    // The time fields are taken raw from the header before the parse, so they keep the packet's
    // own values whatever zone is applied later. A shorter prefix leaves the defaults.
    if (packet.prefixSize >= 20) {
        decoded.packetTimestamp = ReadU32(packet.prefix.data() + 13);
        decoded.packetIsLocal = (packet.prefix[10] & 0x20) != 0;
    }
    // Borrowed, not copied: the record reads the prefix through this pointer.
    decoded.record.base.data = packet.prefix.data();
    decoded.status = Zorvel_ParseV3(&decoded.record);
    if (decoded.status != ZORVEL_OK) {
        decoded.failure = Failure(packet, decoded.record);
    }
    return decoded;
}

Json PacketJson(Packet &packet, DecodedPacket &decoded, bool withTlv) {
    // A refused packet has no dependable record, so only its place, its length word and the reason
    // are given.
    if (decoded.status != ZORVEL_OK) {
        return {{"offset", packet.offset}, {"length", packet.lengthWord}, {"error", decoded.failure}};
    }
    PacketInfoV3 &record = decoded.record;
    const PacketInfo &base = record.base;
    const std::string_view media = MediaClassName(base.codecType);
    Json line = {
        {"offset", packet.offset},
        {"codec", CodecCode(packet)},
        {"codecType", base.codecType},
        {"codecName", CodecName(base.codecType)},
        {"class", media},
        {"headerLength", base.headerLength},
        {"payloadLength", base.payloadLength},
        {"timestamp",
         {{"packet", decoded.packetTimestamp},
          {"packetIsLocal", decoded.packetIsLocal},
          {"local", base.timestamp},
          {"utc", record.utcTimestamp},
          {"utcIso", IsoUtc(record.utcTimestamp)},
          {"milliseconds", base.milliseconds}}},
        {"timeZone", TimeZoneJson(record)},
        {"byte8High", base.byte8High},
        {"byte8Low", base.byte8Low},
        {"byte10Bit4", base.byte10Bit4},
        {"ioStatus", base.ioStatus},
    };
    // Metadata packets match neither branch and end with the common fields.
    if (media == "video") {
        line["motionWindows"] = MotionWindowsJson(base.motion);
        line["motionTrailerBit"] = base.motionTrailerBit;
        line["vuExt"] = VuExtJson(record.vuExt);
        line["temperatureAlert"] = record.temperatureAlert;
        line["tlvLength"] = record.tlvLength;
        line["polygons"] = PolygonsJson(packet, record);
        if (withTlv) {
            line["tlv"] = TlvJson(record);
        }
    } else if (media == "audio") {
        line["audio"] = AudioJson(packet, record);
    }
    return line;
}

}  // namespace zorvel::inspect
