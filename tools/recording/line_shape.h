// The shape of the JSON line of each event of a stream: the keys of every
// object, in the order they are written, and its fixed texts. The
// inspector writes its lines from it, and the Python extension hands it to
// the package, whose to_dict builds the same objects from it. A key a line
// does not carry (a packet's "prefix", the class parts, "input") is left
// out where it stands; no object gains a key that is not listed here.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace zorvel::recording::line_shape {

// Each list names its keys once: the enum (key + '_', since "class" is
// one) and the text come from it, in the same order.
#define ZORVEL_PACKET_KEYS(X)                                                                                      \
    X(offset) X(codec) X(codecType) X(codecName) X(class) X(headerLength) X(payloadLength) X(prefix) X(timestamp) \
    X(timeZone) X(byte8High) X(byte8Low) X(byte10Bit4) X(ioStatus) X(keyFrame)                                    \
    /* a video packet */                                                                                           \
    X(motionWindows) X(motionTrailerBit) X(vuExt) X(temperatureAlert) X(tlvLength) X(polygons) X(tlv)             \
    /* an audio packet */                                                                                          \
    X(audio)                                                                                                       \
    /* a metadata packet */                                                                                        \
    X(document) X(documentCut)                                                                                     \
    /* the inspector's, for a line of several inputs */                                                            \
    X(input)
#define ZORVEL_TIMESTAMP_KEYS(X) X(packet) X(packetIsLocal) X(local) X(utc) X(utcIso) X(milliseconds)
#define ZORVEL_TIME_ZONE_KEYS(X) X(source) X(utcOffset) X(dst) X(dstBias) X(rule)
#define ZORVEL_MOTION_WINDOW_KEYS(X) X(window) X(alert) X(level) X(rect)
#define ZORVEL_VU_EXT_KEYS(X) X(tag0) X(tag16) X(tag24)
#define ZORVEL_POLYGON_KEYS(X) X(id) X(alert) X(level) X(points)
#define ZORVEL_ELEMENT_KEYS(X) X(tag) X(length) X(bitShift) X(value)
#define ZORVEL_AUDIO_KEYS(X) \
    X(frameCount) X(frameSizes) X(sameFrameSize) X(sampleRate) X(channels) X(extraValue) X(extraFlag)
#define ZORVEL_MALFORMED_KEYS(X) X(offset) X(length) X(codec) X(reason) X(error) X(prefix) X(input)
#define ZORVEL_SKIPPED_KEYS(X) X(offset) X(skipped) X(reason) X(error) X(input)
#define ZORVEL_TRUNCATED_KEYS(X) X(offset) X(truncated) X(present) X(missing) X(input)
#define ZORVEL_DAMAGED_KEYS(X) X(offset) X(damaged) X(covered) X(claimed) X(error) X(input)

#define ZORVEL_LINE_KEY_ENUM(key) key##_,
#define ZORVEL_LINE_KEY_TEXT(key) #key,
#define ZORVEL_LINE_OBJECT(Type, KEYS)                                         \
    enum class Type : size_t { KEYS(ZORVEL_LINE_KEY_ENUM) };                   \
    inline constexpr std::string_view Type##Keys[] = {KEYS(ZORVEL_LINE_KEY_TEXT)};

ZORVEL_LINE_OBJECT(Packet, ZORVEL_PACKET_KEYS)
ZORVEL_LINE_OBJECT(Timestamp, ZORVEL_TIMESTAMP_KEYS)
ZORVEL_LINE_OBJECT(TimeZone, ZORVEL_TIME_ZONE_KEYS)
ZORVEL_LINE_OBJECT(MotionWindow, ZORVEL_MOTION_WINDOW_KEYS)
ZORVEL_LINE_OBJECT(VuExt, ZORVEL_VU_EXT_KEYS)
ZORVEL_LINE_OBJECT(Polygon, ZORVEL_POLYGON_KEYS)
ZORVEL_LINE_OBJECT(Element, ZORVEL_ELEMENT_KEYS)
ZORVEL_LINE_OBJECT(Audio, ZORVEL_AUDIO_KEYS)
ZORVEL_LINE_OBJECT(Malformed, ZORVEL_MALFORMED_KEYS)
ZORVEL_LINE_OBJECT(Skipped, ZORVEL_SKIPPED_KEYS)
ZORVEL_LINE_OBJECT(Truncated, ZORVEL_TRUNCATED_KEYS)
ZORVEL_LINE_OBJECT(Damaged, ZORVEL_DAMAGED_KEYS)

#undef ZORVEL_LINE_OBJECT
#undef ZORVEL_LINE_KEY_TEXT
#undef ZORVEL_LINE_KEY_ENUM

// Every object by the name the Python package knows it by.
struct Object {
    std::string_view name;
    std::span<const std::string_view> keys;
};
inline constexpr Object kObjects[] = {
    {"packet", PacketKeys},   {"timestamp", TimestampKeys}, {"timeZone", TimeZoneKeys},
    {"motionWindow", MotionWindowKeys}, {"vuExt", VuExtKeys}, {"polygon", PolygonKeys},
    {"element", ElementKeys}, {"audio", AudioKeys},         {"malformed", MalformedKeys},
    {"skipped", SkippedKeys}, {"truncated", TruncatedKeys}, {"damaged", DamagedKeys},
};

// The "error" of a damaged claim.
inline constexpr std::string_view kDamagedError = "its length word claims bytes that a later packet holds";
// A time zone's "source": the host's zone or the packet's own.
inline constexpr std::string_view kHostZone = "host";
inline constexpr std::string_view kPacketZone = "packet";
// A host zone's "rule": daylight saving judged at the packet's date, or now.
inline constexpr std::string_view kPacketDateRule = "packet-date";
inline constexpr std::string_view kNowRule = "now";

// The text of one key of an object: Name(Packet::headerLength_).
#define ZORVEL_LINE_NAME(Type) \
    constexpr std::string_view Name(Type key) { return Type##Keys[static_cast<size_t>(key)]; }
ZORVEL_LINE_NAME(Packet)
ZORVEL_LINE_NAME(Timestamp)
ZORVEL_LINE_NAME(TimeZone)
ZORVEL_LINE_NAME(MotionWindow)
ZORVEL_LINE_NAME(VuExt)
ZORVEL_LINE_NAME(Polygon)
ZORVEL_LINE_NAME(Element)
ZORVEL_LINE_NAME(Audio)
ZORVEL_LINE_NAME(Malformed)
ZORVEL_LINE_NAME(Skipped)
ZORVEL_LINE_NAME(Truncated)
ZORVEL_LINE_NAME(Damaged)
#undef ZORVEL_LINE_NAME

// A key as the JSON text before its value, made at compile time: `lead`
// is '{' for an object's first key, ',' for the others.
template <char lead, auto key>
inline constexpr auto kKeyText = [] {
    constexpr std::string_view name = Name(key);
    std::array<char, name.size() + 4> text{};
    text[0] = lead;
    text[1] = '"';
    for (size_t i = 0; i < name.size(); ++i) {
        text[2 + i] = name[i];
    }
    text[name.size() + 2] = '"';
    text[name.size() + 3] = ':';
    return text;
}();

// A fixed text as a JSON string, made at compile time.
template <const std::string_view &text>
inline constexpr auto kQuoted = [] {
    std::array<char, text.size() + 2> quoted{};
    quoted[0] = '"';
    for (size_t i = 0; i < text.size(); ++i) {
        quoted[1 + i] = text[i];
    }
    quoted[text.size() + 1] = '"';
    return quoted;
}();

}  // namespace zorvel::recording::line_shape
