/*
 * Assembles packets from settings gathered by chained setters; no bytes are laid out until Build,
 * AppendTo or AppendHeaderTo runs. AppendHeaderTo first gets the codec-dependent area from
 * ExtensionArea, since the length word and word count depend on its size, then writes the 20 fixed
 * bytes and that area; AppendTo adds the payload. Building is const, so one writer can be built
 * repeatedly. Raw setters such as Byte12 replace the whole byte, so they must come before
 * UtcTimestamp, ZoneBits, At or Tlv, which change single bits of it. The free functions at the end
 * make elements for the TLV area.
 */
#include "packet_writer.h"

#include <cstdlib>

namespace zorvel::writer {
namespace {

// Packs fields back to back, highest bit first; the unused low bits of the last byte stay 0.
class BitWriter {
public:
    void Put(uint32_t value, unsigned width) {
        for (unsigned i = width; i-- > 0;) {
            if (bits_ % 8 == 0) {
                bytes_.push_back(0);
            }
            if ((value >> i) & 1u) {
                bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (bits_ % 8)));
            }
            ++bits_;
        }
    }
    // Call last: the bytes move out but bits_ keeps its count.
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    size_t bits_ = 0;
};

// Writes the low `bytes` bytes of value, so a 3-byte field drops bits 24 to 31: 8000 becomes 00 1F
// 40.
void PutBigEndian(Bytes &out, uint32_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

// Exactly four characters, padding included ("aac "); any other length ends the process.
PacketWriter &PacketWriter::Codec(std::string_view code) {
    if (code.size() != 4) {
        std::abort();
    }
    for (size_t i = 0; i < 4; ++i) {
        codec_[i] = code[i];
    }
    return *this;
}

PacketWriter &PacketWriter::UtcTimestamp(bool utc) {
    byte10_ = static_cast<uint8_t>(utc ? (byte10_ & ~0x20u) : (byte10_ | 0x20u));
    return *this;
}

PacketWriter &PacketWriter::ZoneBits(int32_t standardOffsetSeconds, bool daylightSaving) {
    // One hour east: 3600 / 900 + 48 = 52 = 0x34, so 3 goes into the low bits of byte 11 and 4
    // into the high nibble of byte 12.
    const uint32_t index = static_cast<uint32_t>(standardOffsetSeconds / 900 + 48) & 0x7Fu;
    byte11_ = static_cast<uint8_t>((byte11_ & 0xE0u) | 0x10u | (daylightSaving ? 0x08u : 0u) | (index >> 4));
    // Mask 0x0B keeps bit 3, the TLV flag, so Tlv and ZoneBits may be called in either order.
    byte12_ = static_cast<uint8_t>((byte12_ & 0x0Bu) | ((index & 0x0Fu) << 4) | 0x04u);
    return *this;
}

PacketWriter &PacketWriter::At(int64_t utcMilliseconds, const TimeStamping &stamping) {
    int64_t shown = utcMilliseconds;
    switch (stamping.form) {
        case TimeStamping::Form::utc: UtcTimestamp(true); break;
        case TimeStamping::Form::unnamedLocal:
            UtcTimestamp(false);
            shown += int64_t{stamping.offsetSeconds} * 1000;
            break;
        case TimeStamping::Form::namedZone:
            UtcTimestamp(false);
            // The packet carries the standard offset and the flag apart, so the daylight hour is
            // added to the shown time only, not to the offset given to ZoneBits.
            shown += (int64_t{stamping.offsetSeconds} + (stamping.daylightSaving ? 3600 : 0)) * 1000;
            ZoneBits(stamping.offsetSeconds, stamping.daylightSaving);
            break;
    }
    // Floor division: an instant before 1970 still gets milliseconds 0 to 999.
    const int64_t seconds = shown >= 0 ? shown / 1000 : -((-shown + 999) / 1000);
    // For shown = -1, seconds is -1 and the milliseconds are -1 + 1000 = 999; the cast stores such
    // seconds modulo 2^32.
    Timestamp(static_cast<uint32_t>(seconds));
    Milliseconds(static_cast<uint16_t>(shown - seconds * 1000));
    return *this;
}

PacketWriter &PacketWriter::Window(unsigned index, const zorvel::writer::Window &window) {
    // Index 0 to 2; at() throws std::out_of_range beyond that.
    windows_.at(index) = window;
    return *this;
}

PacketWriter &PacketWriter::Tlv(Bytes area) {
    tlv_ = std::move(area);
    byte12_ |= 0x08;
    return *this;
}

PacketWriter &PacketWriter::Frames(std::vector<uint16_t> sizes, bool sameSize) {
    // Counted before the move empties sizes; the count field is one byte, so at most 255 sizes
    // fit.
    frameCount_ = static_cast<uint8_t>(sizes.size());
    frameSizes_ = std::move(sizes);
    sameSize_ = sameSize;
    return *this;
}

PacketWriter &PacketWriter::FrameCount(uint8_t count, uint16_t firstSize, bool sameSize) {
    frameCount_ = count;
    // At least one size is kept, because AudioBlock writes a first size slot even for count 0.
    frameSizes_.assign(sameSize || count < 2 ? 1 : count, firstSize);
    sameSize_ = sameSize;
    return *this;
}

PacketWriter &PacketWriter::RateBlock(uint32_t sampleRate, uint8_t channels) {
    rate_ = std::make_pair(sampleRate, channels);
    return *this;
}

PacketWriter &PacketWriter::ExtraValue(uint32_t value, bool flag) {
    extra_ = std::make_pair(value, flag);
    return *this;
}

PacketWriter &PacketWriter::Extension(Bytes bytes) {
    extension_ = std::move(bytes);
    return *this;
}

bool PacketWriter::IsAudio() const {
    static constexpr const char *kAudio[] = {"7221", "729A", "aac ", "GAMR", "SAMR", "G711",
                                             "PCMU", "PCMA", "G726", "DMYA"};
    for (const char *code : kAudio) {
        // The length is given because codec_ has no terminating zero.
        if (std::string_view(codec_.data(), 4) == code) {
            return true;
        }
    }
    return false;
}

bool PacketWriter::IsMetadata() const {
    const std::string_view code(codec_.data(), 4);
    return code == "metx" || code == "metj";
}

// An absent window costs one 0 bit, a present one 1 + 1 + 7 + 40 = 49 bits. No windows gives 4
// bits with the trailer, hence one byte; one window gives 52 bits, hence seven.
Bytes PacketWriter::MotionBlock() const {
    BitWriter bits;
    for (const auto &window : windows_) {
        bits.Put(window.has_value(), 1);
        if (window) {
            bits.Put(window->alert, 1);
            bits.Put(window->level & 0x7Fu, 7);
            for (uint16_t coordinate : window->rect) {
                bits.Put(coordinate & 0x3FFu, 10);
            }
        }
    }
    bits.Put(trailer_, 1);
    return bits.Take();
}

Bytes PacketWriter::AudioBlock() const {
    Bytes out;
    uint8_t flags = 0;
    flags |= sameSize_ ? 0x80 : 0;
    flags |= rate_ ? 0x40 : 0;
    flags |= extra_ ? 0x20 : 0;
    flags |= extra_ && extra_->second ? 0x10 : 0;
    out.push_back(flags);
    out.push_back(frameCount_);
    const size_t sizes = sameSize_ || frameCount_ < 2 ? 1 : frameCount_;
    for (size_t i = 0; i < sizes; ++i) {
        // Slots without a recorded size are written as 0, so the block always matches its count
        // byte.
        PutBigEndian(out, i < frameSizes_.size() ? frameSizes_[i] : 0, 2);
    }
    if (rate_) {
        PutBigEndian(out, rate_->first, 3);
        out.push_back(rate_->second);
    }
    if (extra_) {
        if (!rate_) {
            out.push_back(0xEE);  // the byte the decoder passes over
        }
        PutBigEndian(out, extra_->first, 3);
    }
    return out;
}

// Explicit bytes win over the codec's own block; metadata codecs get an empty area otherwise.
Bytes PacketWriter::ExtensionArea() const {
    Bytes area;
    if (extension_) {
        area = *extension_;
    } else if (IsAudio()) {
        area = AudioBlock();
    } else if (!IsMetadata()) {  // video (and unknown codes): motion block
        area = MotionBlock();
        if (tlv_) {
            const size_t used = area.size() + tlv_->size();
            // Padding goes before the TLV area so that it ends on a word boundary: 1 motion byte
            // and 5 TLV bytes need 2 zeros, 8 in all. The outer % 4 gives 0 when the sum already
            // fits.
            area.resize(area.size() + (4 - used % 4) % 4, 0);
            area.insert(area.end(), tlv_->begin(), tlv_->end());
        }
    }
    area.resize((area.size() + 3) / 4 * 4, 0);
    return area;
}

Bytes PacketWriter::Build() const {
    Bytes out;
    AppendTo(out);
    return out;
}

void PacketWriter::AppendTo(Bytes &out) const {
    // out may already hold earlier packets, so the forced size counts from here.
    const size_t start = out.size();
    const std::span<const uint8_t> payload = AppendHeaderTo(out);
    out.insert(out.end(), payload.begin(), payload.end());
    if (forcedLength_) {
        // Pads with zeros or cuts: a forced length of 100 leaves 104 bytes whatever the payload.
        out.resize(start + size_t{4} + *forcedLength_, 0);  // the packet is 4 + L bytes
    }
}

// The returned span points into this writer or the caller's PayloadView memory, so both must
// outlive its use. Once set, a PayloadView takes precedence over Payload.
std::span<const uint8_t> PacketWriter::AppendHeaderTo(Bytes &out) const {
    const Bytes extension = ExtensionArea();
    const std::span<const uint8_t> payload = viewed_ ? payloadView_ : std::span<const uint8_t>(payload_);
    const uint8_t words =
        forcedWords_ ? *forcedWords_ : static_cast<uint8_t>(extension.size() / 4);
    // The length word leaves out its own 4 bytes: 16 header bytes, a 4-byte area and 10 payload
    // bytes give 30.
    const uint32_t length = forcedLength_
                                ? *forcedLength_
                                : static_cast<uint32_t>(16 + extension.size() + payload.size());
    PutBigEndian(out, length, 4);
    out.insert(out.end(), codec_.begin(), codec_.end());
    out.push_back(byte8_);
    out.push_back(0);  // byte 9 is never read
    out.push_back(byte10_);
    out.push_back(byte11_);
    out.push_back(byte12_);
    PutBigEndian(out, timestamp_, 4);
    PutBigEndian(out, milliseconds_, 2);
    out.push_back(words);
    out.insert(out.end(), extension.begin(), extension.end());
    return payload;
}

// A length of 200 is written as 84 00 00 00 C8, one of 5 as 05.
Bytes TlvElementBytes(uint32_t tag, const Bytes &value) {
    Bytes out;
    if (tag < 0x80) {
        out.push_back(static_cast<uint8_t>(tag));
    } else {
        out.push_back(0x84);
        PutBigEndian(out, tag, 4);
    }
    if (value.size() < 0x80) {
        out.push_back(static_cast<uint8_t>(value.size()));
    } else {
        out.push_back(0x84);
        PutBigEndian(out, static_cast<uint32_t>(value.size()), 4);
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes PolygonRecord(uint8_t id, bool alert, uint8_t level, const std::array<uint16_t, 8> &points) {
    Bytes out{id, static_cast<uint8_t>((alert ? 0x80 : 0) | (level & 0x7F))};
    for (uint16_t point : points) {
        PutBigEndian(out, point, 2);
    }
    return out;
}

// The value starts with the record count: two records make 1 + 36 = 37 bytes, after tag 14 and
// length 25 in hex.
Bytes PolygonElement(const std::vector<Bytes> &records) {
    Bytes value{static_cast<uint8_t>(records.size())};
    for (const Bytes &record : records) {
        value.insert(value.end(), record.begin(), record.end());
    }
    return TlvElementBytes(20, value);
}

// Tag and alert share this byte, with the alert in bit 0; no length follows, so TlvElementBytes is
// not used.
Bytes TemperatureElement(bool alert) { return {static_cast<uint8_t>(alert ? 0xE3 : 0xE2)}; }

// Mask 1 gives 12 05 04 01 00 00 00.
Bytes DigitalOutputsElement(uint32_t mask) {
    return TlvElementBytes(18, {0x04, static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                                static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)});
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace zorvel::writer
