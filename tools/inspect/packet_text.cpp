// The text form of a packet's line: the JSON object's fields, a few lines a
// packet, for reading in a terminal.
#include <cstdio>

#include "packet_text.h"

#include "counted_nouns.h"

namespace zorvel::inspect {
namespace {

std::string Numbers(const Json &array) {
    std::string out;
    for (const Json &value : array) {
        out += (out.empty() ? "" : " ") + value.dump();
    }
    return out;
}

std::string Zone(int64_t seconds) {
    const char sign = seconds < 0 ? '-' : '+';
    const int64_t magnitude = seconds < 0 ? -seconds : seconds;
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", sign, static_cast<int>(magnitude / 3600),
                  static_cast<int>(magnitude % 3600 / 60));
    return text;
}

// "1 frame", "2 frames".
std::string Count(const Json &number, const char *one, const char *many) {
    return recording::Counted(number.get<uint64_t>(), one, many);
}

// A code shown quoted when it holds a space or an escape, so that "aac "
// keeps its space on the screen.
std::string Code(const Json &code) {
    const std::string text = code.get<std::string>();
    return text.find_first_of(" \\") == std::string::npos ? text : "\"" + text + "\"";
}

}  // namespace

std::string RecordText(const Json &packet) {
    std::string out = packet.contains("input") ? packet["input"].get<std::string>() + ": " : "";
    if (packet.contains("skipped")) {
        out += "skipped " + Count(packet["skipped"], "byte", "bytes") + " at offset " + packet["offset"].dump();
        if (packet.contains("error")) {
            out += ": " + packet["error"].get<std::string>();
        }
        return out + "\n";
    }
    if (packet.contains("truncated")) {
        return out + "truncated packet at offset " + packet["offset"].dump() + ": " +
               Count(packet["present"], "byte", "bytes") + " present, " + packet["missing"].dump() +
               " missing\n";
    }
    if (packet.contains("damaged")) {
        return out + "damaged packet at offset " + packet["offset"].dump() + ": covers " +
               Count(packet["covered"], "byte", "bytes") + " of the " + packet["claimed"].dump() +
               " its length word claimed\n";
    }
    out += "packet at offset " + packet["offset"].dump();
    if (packet.contains("error")) {
        out += ": malformed (length word " + packet["length"].dump();
        if (packet.contains("codec")) {
            out += ", codec " + Code(packet["codec"]);
        }
        return out + "): " + packet["error"].get<std::string>() + "\n";
    }
    const Json &time = packet["timestamp"];
    const Json &zone = packet["timeZone"];
    out += ": " + Code(packet["codec"]);
    if (packet["codecName"] != packet["codec"]) {
        out += " (codec " + Code(packet["codecName"]) + ")";
    }
    out += ", " + packet["class"].get<std::string>() + ", header " + Count(packet["headerLength"], "byte", "bytes") +
           ", payload " + Count(packet["payloadLength"], "byte", "bytes") +
           (packet.contains("prefix") ? " (only the leading bytes kept)" : "") + "\n";
    out += "  time: " + time["packet"].dump() + (time["packetIsLocal"].get<bool>() ? " local" : " UTC") +
           " in the packet; local " + time["local"].dump() + ", UTC " + time["utc"].dump() + " (" +
           time["utcIso"].get<std::string>() + ") and " + time["milliseconds"].dump() + " ms\n";
    out += "  time zone: " + zone["source"].get<std::string>() + ", " +
           Zone(zone["utcOffset"].get<int64_t>()) +
           (zone["dst"].get<bool>() ? ", daylight saving time" : ", standard time");
    if (zone.contains("rule")) {
        out += zone["rule"] == "now" ? " (daylight saving as of now)" : " (daylight saving as of the packet's date)";
    }
    out += "\n";
    out += "  byte 8: high " + packet["byte8High"].dump() + ", low " + packet["byte8Low"].dump() +
           "; byte 10 bit 4: " + packet["byte10Bit4"].dump() + "; I/O status: " + packet["ioStatus"].dump() +
           "\n";
    if (packet.contains("motionWindows")) {
        for (const Json &window : packet["motionWindows"]) {
            out += "  window " + window["window"].dump() + ": " +
                   (window["alert"].get<bool>() ? "alert, " : "") + "level " + window["level"].dump() +
                   ", rect " + Numbers(window["rect"]) + "\n";
        }
        out += "  trailer bit: " + packet["motionTrailerBit"].dump() + "\n";
        const Json &vu = packet["vuExt"];
        out += "  VU extension: tag 0 " + vu["tag0"].dump() + ", tag 16 " +
               (vu["tag16"].is_null() ? std::string("null") : Numbers(vu["tag16"])) + ", tag 24 " +
               vu["tag24"].dump() + "\n";
        out += "  temperature alert: " + packet["temperatureAlert"].dump() + "; TLV area " +
               packet["tlvLength"].dump() + " bytes\n";
        for (const Json &polygon : packet["polygons"]) {
            out += "  polygon " + polygon["id"].dump() + ": " + (polygon["alert"].get<bool>() ? "alert, " : "") +
                   "level " + polygon["level"].dump() + ", points " + Numbers(polygon["points"]) + "\n";
        }
    }
    if (packet.contains("audio")) {
        const Json &audio = packet["audio"];
        out += "  audio: " + Count(audio["frameCount"], "frame", "frames") +
               (audio["sameFrameSize"].get<bool>() ? " of one size" : "") + ", sizes " +
               Numbers(audio["frameSizes"]) + "; " + audio["sampleRate"].dump() + " Hz, " +
               Count(audio["channels"], "channel", "channels");
        if (!audio["extraValue"].is_null()) {
            out += "; extra value " + audio["extraValue"].dump() + ", flag " + audio["extraFlag"].dump();
        }
        out += "\n";
    }
    if (packet.contains("document")) {
        out += "  document" + std::string(packet["documentCut"].get<bool>() ? " (cut)" : "") + ": " +
               packet["document"].dump() + "\n";
    }
    if (packet.contains("tlv")) {
        for (const Json &element : packet["tlv"]) {
            out += "  TLV tag " + element["tag"].dump() + ", length " + element["length"].dump() +
                   ", bit shift " + element["bitShift"].dump() + ": " +
                   element["value"].get<std::string>() + "\n";
        }
    }
    return out;
}

}  // namespace zorvel::inspect
