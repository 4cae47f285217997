// Builds packets for tests, samples and fuzz seeds. A caller states only the
// bytes that matter; everything else is a well-formed default (an "h264"
// packet with a local-time timestamp, no windows, no extension area).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvel::test {

using Bytes = std::vector<uint8_t>;

struct Window {
    bool alert = false;
    uint8_t level = 0;                       // 7 bits
    std::array<uint16_t, 4> rect{0, 0, 0, 0};  // 10 bits each
};

class PacketBuilder {
public:
    PacketBuilder &Codec(std::string_view fourCharacters);
    PacketBuilder &Byte8(uint8_t value) { return Set(byte8_, value); }
    PacketBuilder &Byte10(uint8_t value) { return Set(byte10_, value); }
    PacketBuilder &Byte11(uint8_t value) { return Set(byte11_, value); }
    PacketBuilder &Byte12(uint8_t value) { return Set(byte12_, value); }
    PacketBuilder &Timestamp(uint32_t seconds) { return Set(timestamp_, seconds); }
    PacketBuilder &Milliseconds(uint16_t value) { return Set(milliseconds_, value); }
    // Byte 10 bit 5: the timestamp is UTC (clear) or local time (set, default).
    PacketBuilder &UtcTimestamp(bool utc = true);

    // Video: legacy motion windows, trailer bit, TLV area (sets byte 12
    // bit 3). Zero bytes that round the extension area up to whole words go
    // between the motion block and the TLV area, where decoders skip them.
    PacketBuilder &Window(unsigned index, const zorvel::test::Window &window);
    PacketBuilder &TrailerBit(bool bit) { return Set(trailer_, bit); }
    PacketBuilder &Tlv(Bytes area);

    // Audio: frame sizes (N = sizes.size(); with N = 0 the first size slot
    // still holds firstSizeWhenEmpty), same-size flag, rate block, extra value.
    PacketBuilder &Frames(std::vector<uint16_t> sizes, bool sameSize = false);
    PacketBuilder &FrameCount(uint8_t count, uint16_t firstSize, bool sameSize);
    PacketBuilder &RateBlock(uint32_t sampleRate, uint8_t channels);
    PacketBuilder &ExtraValue(uint32_t value, bool flag);

    // Raw overrides.
    PacketBuilder &Extension(Bytes bytes);  // exact extension area, padded to words
    PacketBuilder &ExtensionWords(uint8_t words) { return Set(forcedWords_, words); }
    PacketBuilder &LengthWord(uint32_t value) { return Set(forcedLength_, value); }
    PacketBuilder &Payload(Bytes bytes) { return Set(payload_, std::move(bytes)); }
    PacketBuilder &Payload(size_t count, uint8_t fill = 0xAB) { return Payload(Bytes(count, fill)); }

    // The extension area as built (motion or audio block, padding, TLV).
    Bytes ExtensionArea() const;
    Bytes Build() const;

private:
    template <typename T, typename V>
    PacketBuilder &Set(T &field, V &&value) {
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
    std::array<std::optional<zorvel::test::Window>, 3> windows_{};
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
};

// TLV element encoders for tests.
Bytes TlvElementBytes(uint32_t tag, const Bytes &value);  // long form, plain length
Bytes Concat(std::initializer_list<Bytes> parts);

}  // namespace zorvel::test
