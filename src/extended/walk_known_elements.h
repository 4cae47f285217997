// The extended parse's single pass over a TLV area: every element goes to
// the decoder of its tag, the temperature alert (tag 1), the digital outputs
// (tag 18) or the VU extension (every other tag; it passes over the tags it
// does not know). It leaves what three Zorvel_ParseLoop walks with the three
// callbacks would: none of them stops a walk, the walk ends at the same
// malformed element for all three, and they write disjoint fields.
//
// The two forms cameras send nearly always, a one-byte tag with a one-byte
// length and the one-byte short form, are read and decoded here in
// registers; every other form goes through the element reader and the
// callbacks, so each form is decoded exactly as Zorvel_ParseLoop decodes it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "tlv/decode_motion_windows.h"
#include "tlv/element_decoders.h"
#include "tlv/read_tlv_element.h"
#include "tlv/tlv_tags.h"
#include "zorvel.h"

namespace zorvel {

struct KnownElementTargets {
    VuExtInfo *vuExt;            // motionWindows set
    uint32_t *temperatureAlert;
    uint32_t *ioStatus;
};

[[gnu::always_inline]] inline void WalkKnownElements(uint8_t *area, uint32_t length,
                                                    const KnownElementTargets &to) noexcept;

namespace walk_detail {

constexpr uint8_t kOneByteShortFormMin = 0xE0;  // 111tttt v
constexpr uint8_t kMultiByteField = 0x80;

inline void DecodeByTag(const KnownElementTargets &to, TlvElement *element) noexcept {
    switch (element->tag) {
    case kTagTemperatureAlert:
        TemperatureAlertCallback(to.temperatureAlert, element);
        break;
    case kTagDigitalOutputs:
        DigitalOutputCallback(to.ioStatus, element);
        break;
    default:
        VuExtCallback(to.vuExt, element);
        break;
    }
}

// 111tttt v: one value byte of v << 7 read with shift 7, which gives v.
// Of the decoded tags only 0 and 1 fit in four bits.
inline void DecodeOneByteShortForm(const KnownElementTargets &to, uint8_t first) noexcept {
    const uint32_t tag = (first >> 1) & 0x0Fu;
    const uint32_t bit = first & 1u;
    if (tag == kTagBitField) {
        to.vuExt->tag0Value = bit | ZORVEL_PRESENT_MARKER;
    } else if (tag == kTagTemperatureAlert) {
        *to.temperatureAlert = bit;
    }
}

// Twelve value bytes into six big-endian 16-bit numbers: one 8-byte and one
// 4-byte load, the two bytes of each number swapped on a little-endian host.
inline void StoreSixNumbers(const uint8_t *value, uint16_t *numbers) noexcept {
    uint64_t first;
    uint32_t last;
    std::memcpy(&first, value, sizeof first);
    std::memcpy(&last, value + 8, sizeof last);
    if constexpr (std::endian::native == std::endian::little) {
        first = ((first >> 8) & 0x00FF00FF00FF00FFu) | ((first & 0x00FF00FF00FF00FFu) << 8);
        last = ((last >> 8) & 0x00FF00FFu) | ((last & 0x00FF00FFu) << 8);
    }
    std::memcpy(numbers, &first, sizeof first);
    std::memcpy(numbers + 4, &last, sizeof last);
}

// A one-byte tag and a one-byte length: `length` value bytes at `value`, all
// inside the area, no bit shift. The same results as the callbacks.
inline void DecodePlainElement(const KnownElementTargets &to, uint32_t tag, const uint8_t *value,
                               uint32_t length) noexcept {
    switch (tag) {
    case kTagBitField:
        if (length != 0) {
            to.vuExt->tag0Value = value[0] | ZORVEL_PRESENT_MARKER;
        }
        break;
    case kTagTemperatureAlert:
        if (length != 0) {
            *to.temperatureAlert = value[0] & 1u;
        }
        break;
    case kTagSixNumbers:
        if (length >= 12) {
            to.vuExt->tag16Present = 1;
            StoreSixNumbers(value, to.vuExt->tag16Values);
        }
        break;
    case kTagMotionWindows:
        DecodeMotionWindows(value, length, to.vuExt->motionWindows);
        break;
    case kTagDigitalOutputs: {
        // Value bytes 1 to 4, least significant first, as far as they go.
        uint32_t mask = 0;
        for (uint32_t k = 0; k < 4 && k + 1 < length; ++k) {
            mask |= uint32_t{value[k + 1]} << (8 * k);
        }
        *to.ioStatus = mask;
        break;
    }
    case kTagFlag:
        if (length != 0) {
            to.vuExt->tag24Value = (uint32_t{value[0]} >> 7) | ZORVEL_PRESENT_MARKER;
        }
        break;
    default:
        break;
    }
}

}  // namespace walk_detail

// Zorvel_ParseLoop's stepping, with callbacks that never stop the walk.
// Always inlined into its one caller, whose registers it then shares.
[[gnu::always_inline]] inline void WalkKnownElements(uint8_t *area, uint32_t length, const KnownElementTargets &to) noexcept {
    using namespace walk_detail;
    while (length != 0) {
        const uint8_t first = area[0];
        if (first >= kOneByteShortFormMin) {
            DecodeOneByteShortForm(to, first);
            ++area;
            --length;
            continue;
        }
        // The element reader wants a byte after a plain length field even
        // for length 0, hence three bytes at least.
        if (length >= 3 && ((first | area[1]) & kMultiByteField) == 0 && area[1] <= length - 2) {
            const uint32_t valueLength = area[1];
            DecodePlainElement(to, first, area + 2, valueLength);
            area += 2 + valueLength;
            length -= 2 + valueLength;
            continue;
        }
        TlvElement element;
        if (ReadTlvElement(area, length, &element) != 0) {
            break;
        }
        const uint32_t step = element.totalSize;
        DecodeByTag(to, &element);
        if (step > length) {
            break;
        }
        area += step;
        length -= step;
    }
}

}  // namespace zorvel
