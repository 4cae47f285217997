#include "key_frame.h"

#include <zorvel.h>

#include "nal_units.h"

namespace zorvel::recording {
namespace {

// The first slice decides: an access unit's slices are all of one picture.
// Only the unit headers up to it are read, not the slice's own bytes.
std::optional<bool> SliceKey(uint8_t header, bool h265) {
    if (h265) {
        const unsigned type = (header >> 1) & 0x3F;
        if (type <= 31) {  // VCL
            return type >= 16 && type <= 23;
        }
    } else {
        const unsigned type = header & 0x1F;
        if (type >= 1 && type <= 5) {
            return type == 5;
        }
    }
    return std::nullopt;
}

std::optional<bool> NalKeyFrame(std::span<const uint8_t> payload, bool h265) {
    const NalForm form = DetectNalForm(payload);
    if (form == NalForm::annex_b) {
        for (size_t start = detail::NextStartCode(payload, 0); start + 3 < payload.size();
             start = detail::NextStartCode(payload, start + 3)) {
            if (const std::optional<bool> key = SliceKey(payload[start + 3], h265)) {
                return key;
            }
        }
        return std::nullopt;
    }
    std::optional<bool> key;
    (void)ForEachNalUnit(payload, form, [&](std::span<const uint8_t> unit) {
        key = SliceKey(unit[0], h265);
        return !key.has_value();
    });
    return key;
}

std::optional<bool> VopKeyFrame(std::span<const uint8_t> payload) {
    for (size_t at = 0; at + 4 < payload.size(); ++at) {
        if (payload[at] == 0 && payload[at + 1] == 0 && payload[at + 2] == 1 && payload[at + 3] == 0xB6) {
            return (payload[at + 4] >> 6) == 0;  // vop_coding_type 0: I
        }
    }
    return std::nullopt;
}

// Reads bits of the picture header, most significant first.
struct Bits {
    std::span<const uint8_t> bytes;
    size_t at = 0;  // in bits
    bool Has(size_t count) const { return at + count <= bytes.size() * 8; }
    unsigned Read(size_t count) {
        unsigned value = 0;
        for (size_t i = 0; i < count; ++i, ++at) {
            value = (value << 1) | ((bytes[at / 8] >> (7 - at % 8)) & 1u);
        }
        return value;
    }
};

std::optional<bool> H263KeyFrame(std::span<const uint8_t> payload) {
    // Picture start code: 0000 0000 0000 0000 1000 00, at the first byte.
    if (payload.size() < 5 || payload[0] != 0 || payload[1] != 0 || (payload[2] & 0xFC) != 0x80) {
        return std::nullopt;
    }
    Bits bits{payload, 22 + 8};  // past the start code and the temporal reference
    if (!bits.Has(9) || bits.Read(2) != 2) {
        return std::nullopt;
    }
    bits.Read(3);  // split screen, document camera, freeze release
    const unsigned format = bits.Read(3);
    if (format != 7) {
        return bits.Read(1) == 0;  // picture coding type: 0 INTRA
    }
    // PLUSPTYPE: UFEP, the optional part when UFEP is 001, then the type.
    if (!bits.Has(3)) {
        return std::nullopt;
    }
    const unsigned ufep = bits.Read(3);
    if (ufep == 1) {
        if (!bits.Has(18)) {
            return std::nullopt;
        }
        bits.Read(18);
    }
    if (!bits.Has(3)) {
        return std::nullopt;
    }
    const unsigned type = bits.Read(3);
    return type == 0;  // I picture
}

}  // namespace

std::optional<bool> IsKeyFrame(uint32_t codecType, std::span<const uint8_t> payload) {
    switch (codecType) {
        case CodecJpeg: return true;
        case CodecH264: return NalKeyFrame(payload, false);
        case CodecH265: return NalKeyFrame(payload, true);
        case CodecMp4v: return VopKeyFrame(payload);
        case CodecH263: return H263KeyFrame(payload);
        default: return std::nullopt;
    }
}

}  // namespace zorvel::recording
