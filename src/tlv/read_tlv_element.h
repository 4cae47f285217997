#pragma once

#include <cstdint>

#include "byte_view.h"
#include "zorvel.h"

namespace zorvel {

// Decodes the element at elementStart; remaining (at least 1) counts the
// bytes from there to the end of the area. Returns 0 with *element filled,
// or -1 for an element that is malformed or cut off by the end of the area.
// On 0, the element and its value bytes lie inside the remaining bytes.
// Inline: the walks run it once an element.
inline int32_t ReadTlvElement(uint8_t *elementStart, uint32_t remaining, TlvElement *element) noexcept;

namespace tlv_detail {

constexpr uint8_t kShortFormMin = 0xC0;  // first byte with bits 7 and 6 set
constexpr uint8_t kMultiByteField = 0x80;

// One-byte short form 111tttt v: the value bit goes to bit 7 of inlineValue.
inline int32_t ReadOneByteShortForm(uint8_t first, TlvElement *e) noexcept {
    e->tag = (first >> 1) & 0x0Fu;
    e->length = 1;
    e->totalSize = 1;
    e->bitShift = 7;
    e->inlineValue = static_cast<uint8_t>((first & 1u) << 7);
    e->value = &e->inlineValue;
    return 0;
}

inline int32_t ReadTwoByteShortForm(uint8_t *p, TlvElement *e) noexcept {
    e->tag = p[0] & 0x0Fu;
    e->length = 1;
    e->totalSize = 2;
    if (p[0] & 0x10u) {  // 1101tttt: the whole second byte
        e->value = p + 1;
        return 0;
    }
    // 1100tttt sssvvvvv: the v bits move to the top of inlineValue.
    e->bitShift = p[1] >> 5;
    e->inlineValue = static_cast<uint8_t>(p[1] << 3);
    e->value = &e->inlineValue;
    return 0;
}

// A field that is its first byte alone below 0x80, or that byte followed by
// (first & 0x3F) big-endian bytes. At least one byte must follow the field.
// Returns the field size, or 0 when the field does not fit into `available`.
inline uint32_t ReadNumberField(const uint8_t *field, uint32_t available, uint32_t *number) noexcept {
    if (field[0] < kMultiByteField) {
        *number = field[0];
        return 1;
    }
    const uint32_t extra = field[0] & 0x3Fu;
    if (extra + 1 >= available) {
        return 0;
    }
    *number = ReadBigEndian32(field + 1, extra);
    return extra + 1;
}

}  // namespace tlv_detail

inline int32_t ReadTlvElement(uint8_t *p, uint32_t n, TlvElement *e) noexcept {
    using namespace tlv_detail;
    *e = TlvElement{};
    const uint8_t first = p[0];
    if (first >= kShortFormMin) {
        if (first & 0x20u) {
            return ReadOneByteShortForm(first, e);
        }
        return n < 2 ? -1 : ReadTwoByteShortForm(p, e);
    }
    if (n < 2) {
        return -1;
    }

    uint32_t tag = 0;
    const uint32_t tagSize = ReadNumberField(p, n, &tag);
    if (tagSize == 0) {
        return -1;
    }
    e->tag = tag;
    e->totalSize = tagSize;

    uint8_t *lengthField = p + tagSize;
    const uint32_t rest = n - tagSize;  // at least 1
    if (lengthField[0] >= kShortFormMin) {
        return Zorvel_GetTLV_ExtLen(lengthField, rest, e);
    }
    // A plain length field is always followed by at least one area byte.
    if (rest < 2) {
        return -1;
    }
    uint32_t length = 0;
    const uint32_t lengthSize = ReadNumberField(lengthField, rest, &length);
    if (lengthSize == 0 || rest - lengthSize < length) {
        return -1;
    }
    e->length = length;
    e->value = lengthField + lengthSize;
    e->totalSize = tagSize + lengthSize + length;
    return 0;
}

}  // namespace zorvel
