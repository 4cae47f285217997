// The text form of a packet's line: the JSON object's fields, a few lines a
// packet, for reading in a terminal.
#include <cstdio>

#include "packet_text.h"

#include "counted_nouns.h"

namespace zorvel::inspect {
namespace {

// The first element gets no separator, so [1,2,3] becomes "1 2 3" and an empty array an empty
// string. Elements go through dump(), so a string element would keep its quotes.
std::string Numbers(const Json &array) {
    std::string out;
    for (const Json &value : array) {
        out += (out.empty() ? "" : " ") + value.dump();
    }
    return out;
}

// The sign is taken off first so that the divisions work on a magnitude: -12600 gives 12600, then
// 3 hours and 1800 / 60 = 30 minutes, "UTC-03:30". Zero counts as positive, and seconds short of a
// whole minute are dropped.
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
    // The quotes go around the text as it stands; a backslash already in it is not escaped a
    // second time.
    return text.find_first_of(" \\") == std::string::npos ? text : "\"" + text + "\"";
}

namespace shape = recording::line_shape;

// A key of a line's object, by the shape the line was written from.
template <auto key>
const Json &At(const Json &object) {
    // The lookup is on a const object, where a missing key is undefined behaviour instead of an
    // inserted null. Keys that a line may lack have to be tested with Has first. The reference
    // points into `object` and lives no longer than it.
    return object[std::string(shape::Name(key))];
}
template <auto key>
bool Has(const Json &object) {
    // True for a key whose value is null as well, so fields written as null need an is_null() test
    // instead.
    return object.contains(std::string(shape::Name(key)));
}

}  // namespace

// The kind of line is told by the keys it holds. Skipped, truncated, damaged and malformed lines
// return early, and what remains is treated as a fully decoded packet, whose main fields are then
// read without a test. A new kind of line needs its own branch before those reads.
std::string RecordText(const Json &packet) {
    // The tag is looked up by the packet shape's key before the kind is known, so the other kinds
    // must use the same key for it. It prefixes the first line of the text only.
    std::string out = Has<shape::Packet::input_>(packet) ? At<shape::Packet::input_>(packet).get<std::string>() + ": " : "";
    if (Has<shape::Skipped::skipped_>(packet)) {
        out += "skipped " + Count(At<shape::Skipped::skipped_>(packet), "byte", "bytes") + " at offset " + At<shape::Skipped::offset_>(packet).dump();
        // A skipped range has a diagnosis only sometimes; without one the text ends after the
        // offset.
        if (Has<shape::Skipped::error_>(packet)) {
            out += ": " + At<shape::Skipped::error_>(packet).get<std::string>();
        }
        return out + "\n";
    }
    if (Has<shape::Truncated::truncated_>(packet)) {
        return out + "truncated packet at offset " + At<shape::Truncated::offset_>(packet).dump() + ": " +
               Count(At<shape::Truncated::present_>(packet), "byte", "bytes") + " present, " + At<shape::Truncated::missing_>(packet).dump() +
               " missing\n";
    }
    if (Has<shape::Damaged::damaged_>(packet)) {
        return out + "damaged packet at offset " + At<shape::Damaged::offset_>(packet).dump() + ": covers " +
               Count(At<shape::Damaged::covered_>(packet), "byte", "bytes") + " of the " + At<shape::Damaged::claimed_>(packet).dump() +
               " its length word claimed\n";
    }
    out += "packet at offset " + At<shape::Packet::offset_>(packet).dump();
    // Returning here keeps the unguarded lookups further down to packets without an error. The
    // codec is tested separately because a malformed line may come without it.
    if (Has<shape::Malformed::error_>(packet)) {
        out += ": malformed (length word " + At<shape::Malformed::length_>(packet).dump();
        if (Has<shape::Malformed::codec_>(packet)) {
            out += ", codec " + Code(At<shape::Malformed::codec_>(packet));
        }
        return out + "): " + At<shape::Malformed::error_>(packet).get<std::string>() + "\n";
    }
    const Json &time = At<shape::Packet::timestamp_>(packet);
    const Json &zone = At<shape::Packet::timeZone_>(packet);
    out += ": " + Code(At<shape::Packet::codec_>(packet));
    // The name is added only where it differs from the code, so that one spelling is not printed
    // twice.
    if (At<shape::Packet::codecName_>(packet) != At<shape::Packet::codec_>(packet)) {
        out += " (codec " + Code(At<shape::Packet::codecName_>(packet)) + ")";
    }
    out += ", " + At<shape::Packet::class_>(packet).get<std::string>() + ", header " + Count(At<shape::Packet::headerLength_>(packet), "byte", "bytes") +
           ", payload " + Count(At<shape::Packet::payloadLength_>(packet), "byte", "bytes") +
           (Has<shape::Packet::prefix_>(packet) ? " (only the leading bytes kept)" : "") + "\n";
    out += "  time: " + At<shape::Timestamp::packet_>(time).dump() + (At<shape::Timestamp::packetIsLocal_>(time).get<bool>() ? " local" : " UTC") +
           " in the packet; local " + At<shape::Timestamp::local_>(time).dump() + ", UTC " + At<shape::Timestamp::utc_>(time).dump() + " (" +
           At<shape::Timestamp::utcIso_>(time).get<std::string>() + ") and " + At<shape::Timestamp::milliseconds_>(time).dump() + " ms\n";
    out += "  time zone: " + At<shape::TimeZone::source_>(zone).get<std::string>() + ", " +
           Zone(At<shape::TimeZone::utcOffset_>(zone).get<int64_t>()) +
           (At<shape::TimeZone::dst_>(zone).get<bool>() ? ", daylight saving time" : ", standard time");
    if (Has<shape::TimeZone::rule_>(zone)) {
        // Any rule other than "now" is worded as the packet's date, so a third value would need a
        // case of its own here.
        out += At<shape::TimeZone::rule_>(zone) == "now" ? " (daylight saving as of now)" : " (daylight saving as of the packet's date)";
    }
    out += "\n";
    out += "  byte 8: high " + At<shape::Packet::byte8High_>(packet).dump() + ", low " + At<shape::Packet::byte8Low_>(packet).dump() +
           "; byte 10 bit 4: " + At<shape::Packet::byte10Bit4_>(packet).dump() + "; I/O status: " + At<shape::Packet::ioStatus_>(packet).dump() +
           "\n";
    // Motion windows stand for the whole group: the trailer bit, VU extension, temperature alert,
    // TLV length and polygons are read without a test, so a line that has the windows must have
    // them too. Empty arrays simply print no lines.
    if (Has<shape::Packet::motionWindows_>(packet)) {
        for (const Json &window : At<shape::Packet::motionWindows_>(packet)) {
            out += "  window " + At<shape::MotionWindow::window_>(window).dump() + ": " +
                   (At<shape::MotionWindow::alert_>(window).get<bool>() ? "alert, " : "") + "level " + At<shape::MotionWindow::level_>(window).dump() +
                   ", rect " + Numbers(At<shape::MotionWindow::rect_>(window)) + "\n";
        }
        out += "  trailer bit: " + At<shape::Packet::motionTrailerBit_>(packet).dump() + "\n";
        const Json &vu = At<shape::Packet::vuExt_>(packet);
        // Tag 16 is either null or an array. Null is spelled out here because Numbers would turn
        // it into an empty text.
        out += "  VU extension: tag 0 " + At<shape::VuExt::tag0_>(vu).dump() + ", tag 16 " +
               (At<shape::VuExt::tag16_>(vu).is_null() ? std::string("null") : Numbers(At<shape::VuExt::tag16_>(vu))) + ", tag 24 " +
               At<shape::VuExt::tag24_>(vu).dump() + "\n";
        out += "  temperature alert: " + At<shape::Packet::temperatureAlert_>(packet).dump() + "; TLV area " +
               At<shape::Packet::tlvLength_>(packet).dump() + " bytes\n";
        for (const Json &polygon : At<shape::Packet::polygons_>(packet)) {
            out += "  polygon " + At<shape::Polygon::id_>(polygon).dump() + ": " + (At<shape::Polygon::alert_>(polygon).get<bool>() ? "alert, " : "") +
                   "level " + At<shape::Polygon::level_>(polygon).dump() + ", points " + Numbers(At<shape::Polygon::points_>(polygon)) + "\n";
        }
    }
    if (Has<shape::Packet::audio_>(packet)) {
        const Json &audio = At<shape::Packet::audio_>(packet);
        out += "  audio: " + Count(At<shape::Audio::frameCount_>(audio), "frame", "frames") +
               (At<shape::Audio::sameFrameSize_>(audio).get<bool>() ? " of one size" : "") + ", sizes " +
               Numbers(At<shape::Audio::frameSizes_>(audio)) + "; " + At<shape::Audio::sampleRate_>(audio).dump() + " Hz, " +
               Count(At<shape::Audio::channels_>(audio), "channel", "channels");
        // Tested for null and not for absence, so an audio object must hold this key even when it
        // has no value. The flag is shown only along with the value.
        if (!At<shape::Audio::extraValue_>(audio).is_null()) {
            out += "; extra value " + At<shape::Audio::extraValue_>(audio).dump() + ", flag " + At<shape::Audio::extraFlag_>(audio).dump();
        }
        out += "\n";
    }
    if (Has<shape::Packet::document_>(packet)) {
        // dump() keeps the document quoted with its line breaks escaped, so it stays on one
        // terminal line whatever it contains.
        out += "  document" + std::string(At<shape::Packet::documentCut_>(packet).get<bool>() ? " (cut)" : "") + ": " +
               At<shape::Packet::document_>(packet).dump() + "\n";
    }
    if (Has<shape::Packet::tlv_>(packet)) {
        for (const Json &element : At<shape::Packet::tlv_>(packet)) {
            out += "  TLV tag " + At<shape::Element::tag_>(element).dump() + ", length " + At<shape::Element::length_>(element).dump() +
                   ", bit shift " + At<shape::Element::bitShift_>(element).dump() + ": " +
                   At<shape::Element::value_>(element).get<std::string>() + "\n";
        }
    }
    return out;
}

}  // namespace zorvel::inspect
