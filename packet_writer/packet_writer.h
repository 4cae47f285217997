// The one packet writer of the project: zorvel-pack, zorvel-make-samples,
// the tests' packet builder and the fuzz seeds build their packets here. A
// caller states only the bytes that matter; everything else is a well-formed
// default (an "h264" packet with a local-time timestamp, no windows, no
// extension area).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvel::writer {

using Bytes = std::vector<uint8_t>;

struct Window {
    bool alert = false;
    uint8_t level = 0;                       // 7 bits
    std::array<uint16_t, 4> rect{0, 0, 0, 0};  // 10 bits each
};

// How a packet's time is written (header byte 10 bit 5, bytes 11 and 12,
// the timestamp): UTC; local time of a zone the packet does not name (the
// reader applies its own host's zone); or local time of a zone the packet
// carries, settled, as standard offset and daylight-saving flag.
struct TimeStamping {
    enum class Form { utc, unnamedLocal, namedZone };
    Form form = Form::utc;
    int32_t offsetSeconds = 0;  // unnamedLocal: the local offset in effect (DST included); namedZone: standard offset
    bool daylightSaving = false;  // namedZone only: local time is one hour ahead of standard time
};

class PacketWriter {
public:
    PacketWriter &Codec(std::string_view fourCharacters);
    PacketWriter &Byte8(uint8_t value) { return Set(byte8_, value); }
    PacketWriter &Byte10(uint8_t value) { return Set(byte10_, value); }
    PacketWriter &Byte11(uint8_t value) { return Set(byte11_, value); }
    PacketWriter &Byte12(uint8_t value) { return Set(byte12_, value); }
    PacketWriter &Timestamp(uint32_t seconds) { return Set(timestamp_, seconds); }
    PacketWriter &Milliseconds(uint16_t value) { return Set(milliseconds_, value); }
    // Byte 10 bit 5: the timestamp is UTC (clear) or local time (set, default).
    PacketWriter &UtcTimestamp(bool utc = true);
    // The time zone bits: present, daylight saving, index (offset / 900 + 48), settled.
    PacketWriter &ZoneBits(int32_t standardOffsetSeconds, bool daylightSaving);
    // Timestamp, milliseconds and zone bits of a UTC instant written as `stamping` says.
    PacketWriter &At(int64_t utcMilliseconds, const TimeStamping &stamping);

    // Video: legacy motion windows, trailer bit, TLV area (sets byte 12
    // bit 3). Zero bytes that round the extension area up to whole words go
    // between the motion block and the TLV area, where decoders skip them.
    PacketWriter &Window(unsigned index, const zorvel::writer::Window &window);
    PacketWriter &TrailerBit(bool bit) { return Set(trailer_, bit); }
    PacketWriter &Tlv(Bytes area);

    // Audio: frame sizes (N = sizes.size(); with N = 0 the first size slot
    // still holds firstSizeWhenEmpty), same-size flag, rate block, extra value.
    PacketWriter &Frames(std::vector<uint16_t> sizes, bool sameSize = false);
    PacketWriter &FrameCount(uint8_t count, uint16_t firstSize, bool sameSize);
    PacketWriter &RateBlock(uint32_t sampleRate, uint8_t channels);
    PacketWriter &ExtraValue(uint32_t value, bool flag);

    // Raw overrides.
    PacketWriter &Extension(Bytes bytes);  // exact extension area, padded to words
    PacketWriter &ExtensionWords(uint8_t words) { return Set(forcedWords_, words); }
    PacketWriter &LengthWord(uint32_t value) { return Set(forcedLength_, value); }
    PacketWriter &Payload(Bytes bytes) { return Set(payload_, std::move(bytes)); }
    PacketWriter &Payload(size_t count, uint8_t fill = 0xAB) { return Payload(Bytes(count, fill)); }
    // A payload the caller keeps alive until the packet is built (no copy).
    PacketWriter &PayloadView(std::span<const uint8_t> bytes) {
        payloadView_ = bytes;
        viewed_ = true;
        return *this;
    }

    // The extension area as built (motion or audio block, padding, TLV).
    Bytes ExtensionArea() const;
    Bytes Build() const;
    // Appends the packet to `out`.
    void AppendTo(Bytes &out) const;
    // Appends all but the payload (the length word counts it), for a caller
    // that writes the payload from where it lies; the payload's bytes.
    std::span<const uint8_t> AppendHeaderTo(Bytes &out) const;

private:
    template <typename T, typename V>
    PacketWriter &Set(T &field, V &&value) {
        field = std::forward<V>(value);
        return *this;
    }
    bool IsAudio() const;
    bool IsMetadata() const;
    Bytes MotionBlock() const;
    Bytes AudioBlock() const;

    std::array<char, 4> codec_{'h', '2', '6', '4'};
    uint8_t byte8_ = 0, byte10_ = 0x20, byte11_ = 0, byte12_ = 0;
    uint32_t timestamp_ = 1700000000;
    uint16_t milliseconds_ = 0;
    std::array<std::optional<zorvel::writer::Window>, 3> windows_{};
    bool trailer_ = false;
    std::optional<Bytes> tlv_;
    std::vector<uint16_t> frameSizes_;
    uint8_t frameCount_ = 0;
    bool sameSize_ = false;
    std::optional<std::pair<uint32_t, uint8_t>> rate_;
    std::optional<std::pair<uint32_t, bool>> extra_;
    std::optional<Bytes> extension_;
    std::optional<uint8_t> forcedWords_;
    std::optional<uint32_t> forcedLength_;
    Bytes payload_;
    std::span<const uint8_t> payloadView_;
    bool viewed_ = false;
};

// TLV elements.
Bytes TlvElementBytes(uint32_t tag, const Bytes &value);  // long form, plain length
Bytes Concat(std::initializer_list<Bytes> parts);
// One 18-byte polygon record of a tag-20 value: id, alert bit and 7-bit
// level, four corner points (x, y) as 16-bit numbers.
Bytes PolygonRecord(uint8_t id, bool alert, uint8_t level, const std::array<uint16_t, 8> &points);
// A tag-20 element of polygon records (at most 255).
Bytes PolygonElement(const std::vector<Bytes> &records);
// The one-byte tag-1 element: the temperature alert bit.
Bytes TemperatureElement(bool alert);
// A tag-18 element: the digital outputs, a 32-bit mask (least significant byte first).
Bytes DigitalOutputsElement(uint32_t mask);

}  // namespace zorvel::writer
