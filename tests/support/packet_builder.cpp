/*
 * Turns the builder's stored fields into packet bytes. The setters only record values; Build asks
 * ExtensionArea for the middle part, which picks an override, an audio block, a motion block with
 * optional TLV area, or nothing by the codec, and then writes header, extension and payload in
 * order. Since the choice is made at build time, Codec may be called before or after the other
 * setters. Building changes no field, so a builder can be built again.
 */
#include "packet_builder.h"

#include <cstdlib>

namespace zorvel::test {
namespace {

// Packs values with the highest bit first. A zero byte is added whenever a new one is begun, so
// unused low bits of the last byte stay 0.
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
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    size_t bits_ = 0;
};

void PutBigEndian(Bytes &out, uint32_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

PacketBuilder &PacketBuilder::Codec(std::string_view code) {
    if (code.size() != 4) {
        std::abort();
    }
    for (size_t i = 0; i < 4; ++i) {
        codec_[i] = code[i];
    }
    return *this;
}

PacketBuilder &PacketBuilder::UtcTimestamp(bool utc) {
    // Changes bit 5 alone and keeps the rest of byte 10. A later Byte10 call replaces the whole
    // byte, this bit included.
    byte10_ = static_cast<uint8_t>(utc ? (byte10_ & ~0x20u) : (byte10_ | 0x20u));
    return *this;
}

PacketBuilder &PacketBuilder::Window(unsigned index, const zorvel::test::Window &window) {
    windows_.at(index) = window;
    return *this;
}

PacketBuilder &PacketBuilder::Tlv(Bytes area) {
    tlv_ = std::move(area);
    // Byte12 replaces the whole byte, so call it before this one or include the bit in its value.
    byte12_ |= 0x08;
    return *this;
}

PacketBuilder &PacketBuilder::Frames(std::vector<uint16_t> sizes, bool sameSize) {
    frameCount_ = static_cast<uint8_t>(sizes.size());
    frameSizes_ = std::move(sizes);
    sameSize_ = sameSize;
    return *this;
}

PacketBuilder &PacketBuilder::FrameCount(uint8_t count, uint16_t firstSize, bool sameSize) {
    frameCount_ = count;
    // Stores as many sizes as AudioBlock will write: one if all frames share it or there are fewer
    // than two, otherwise one per frame.
    frameSizes_.assign(sameSize || count < 2 ? 1 : count, firstSize);
    sameSize_ = sameSize;
    return *this;
}

PacketBuilder &PacketBuilder::RateBlock(uint32_t sampleRate, uint8_t channels) {
    rate_ = std::make_pair(sampleRate, channels);
    return *this;
}

PacketBuilder &PacketBuilder::ExtraValue(uint32_t value, bool flag) {
    extra_ = std::make_pair(value, flag);
    return *this;
}

PacketBuilder &PacketBuilder::Extension(Bytes bytes) {
    extension_ = std::move(bytes);
    return *this;
}

bool PacketBuilder::IsAudio() const {
    static constexpr const char *kAudio[] = {"7221", "729A", "aac ", "GAMR", "SAMR", "G711",
                                             "PCMU", "PCMA", "G726", "DMYA"};
    for (const char *code : kAudio) {
        if (std::string_view(codec_.data(), 4) == code) {
            return true;
        }
    }
    return false;
}

bool PacketBuilder::IsMetadata() const {
    const std::string_view code(codec_.data(), 4);
    return code == "metx" || code == "metj";
}

// An absent window costs 1 bit, a present one 1 + 1 + 7 + 4 * 10 = 49. One window with two absent
// ones and the trailer bit makes 52 bits, or 7 bytes.
Bytes PacketBuilder::MotionBlock() const {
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

Bytes PacketBuilder::AudioBlock() const {
    Bytes out;
    uint8_t flags = 0;
    flags |= sameSize_ ? 0x80 : 0;
    flags |= rate_ ? 0x40 : 0;
    flags |= extra_ ? 0x20 : 0;
    flags |= extra_ && extra_->second ? 0x10 : 0;
    out.push_back(flags);
    out.push_back(frameCount_);
    // One size slot is written even for zero frames, so Frames({}) gives a 4-byte block. Slots
    // without a stored size are filled with 0.
    const size_t sizes = sameSize_ || frameCount_ < 2 ? 1 : frameCount_;
    for (size_t i = 0; i < sizes; ++i) {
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

Bytes PacketBuilder::ExtensionArea() const {
    Bytes area;
    // An explicit extension wins over everything else, and a TLV area set as well is then left
    // out.
    if (extension_) {
        area = *extension_;
    } else if (IsAudio()) {
        area = AudioBlock();
    } else if (!IsMetadata()) {  // video (and unknown codes): motion block
        area = MotionBlock();
        if (tlv_) {
            const size_t used = area.size() + tlv_->size();
            // The outer % 4 turns a gap of 4 into 0. With a 7-byte motion block and a 3-byte TLV
            // area, used is 10, two zeros go between them, and the TLV area ends at byte 12.
            area.resize(area.size() + (4 - used % 4) % 4, 0);
            area.insert(area.end(), tlv_->begin(), tlv_->end());
        }
    }
    area.resize((area.size() + 3) / 4 * 4, 0);
    return area;
}

Bytes PacketBuilder::Build() const {
    const Bytes extension = ExtensionArea();
    // A forced count changes only this header byte, not the extension bytes written. The byte
    // counts 4-byte words, so it can describe at most 1020 bytes.
    const uint8_t words =
        forcedWords_ ? *forcedWords_ : static_cast<uint8_t>(extension.size() / 4);
    const uint32_t length = forcedLength_
                                ? *forcedLength_
                                : static_cast<uint32_t>(16 + extension.size() + payload_.size());
    Bytes out;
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
    out.insert(out.end(), payload_.begin(), payload_.end());
    // Unlike a forced word count, a forced length cuts or zero-fills the packet to match:
    // LengthWord(16) leaves just the 20 header bytes.
    if (forcedLength_) {
        out.resize(size_t{4} + *forcedLength_, 0);  // the packet is 4 + L bytes
    }
    return out;
}

// Tags and lengths below 0x80 take one byte, larger ones 0x84 and four big-endian bytes. A value
// of 128 bytes therefore gets the length 84 00 00 00 80.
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

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace zorvel::test
