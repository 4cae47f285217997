// Zorvel_ParseLoop and Zorvel_GetTLV_ExtLen on an area of exactly its
// length. The callback reads every value byte it is handed.
//
// Input: byte 0 the element after which the callback stops the walk (255:
// never); byte 1 bit 0 the callback writes through every value, bits 7..2
// the tag-field size that Zorvel_GetTLV_ExtLen starts from; then the area.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "harness.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

// An element as the encoding tables define it, decoded here on its own so
// that the walker is checked against a second reading, not only for bounds.
struct Expected {
    uint32_t tag = 0, length = 0, bitShift = 0, totalSize = 0;
    static constexpr long kInline = -1, kNull = -2;
    long valueAt = kNull;  // from the element's first byte
    uint8_t inlineValue = 0;
};

// Number fields: the byte alone below 0x80, else that many further bytes
// (bits 5..0), kept to their low 32 bits; at least one byte must follow.
bool ReadNumber(const uint8_t *p, size_t n, uint32_t *number, size_t *size) {
    if (p[0] < 0x80) {
        *number = p[0];
        *size = 1;
        return n >= 2;
    }
    const size_t extra = p[0] & 0x3Fu;
    if (extra + 1 >= n) {
        return false;
    }
    *number = BigEndian(p + 1, extra);
    *size = extra + 1;
    return true;
}

bool ReadExpected(const uint8_t *p, size_t n, Expected *e) {
    const uint8_t first = p[0];
    if (first >= 0xC0) {
        e->length = 1;
        if (first & 0x20u) {
            *e = {(first >> 1) & 0x0Fu, 1, 7, 1, Expected::kInline, uint8_t((first & 1u) << 7)};
            return true;
        }
        if (n < 2) {
            return false;
        }
        if (first & 0x10u) {
            *e = {first & 0x0Fu, 1, 0, 2, 1, 0};
        } else {
            *e = {first & 0x0Fu, 1, uint32_t(p[1] >> 5), 2, Expected::kInline, uint8_t(p[1] << 3)};
        }
        return true;
    }
    size_t tagSize = 0;
    if (n < 2 || !ReadNumber(p, n, &e->tag, &tagSize)) {
        return false;
    }
    const uint8_t *field = p + tagSize;
    const size_t rest = n - tagSize;
    if (field[0] >= 0xC0) {
        e->bitShift = (field[0] >> 2) & 0x07u;
        const size_t countBytes = (field[0] & 0x20u) ? field[0] & 0x03u : 0;
        if (countBytes > rest - 1) {
            return false;
        }
        e->length = (field[0] & 0x20u) ? BigEndian(field + 1, countBytes) : field[0] & 0x03u;
        if (e->length > rest - 1 - countBytes) {
            return false;
        }
        e->totalSize = static_cast<uint32_t>(tagSize + 1 + countBytes + e->length);
        e->valueAt = e->length == 0 ? Expected::kNull : long(tagSize + 1 + countBytes);
        return true;
    }
    size_t lengthSize = 0;
    if (!ReadNumber(field, rest, &e->length, &lengthSize) || e->length > rest - lengthSize) {
        return false;
    }
    e->totalSize = static_cast<uint32_t>(tagSize + lengthSize + e->length);
    e->valueAt = long(tagSize + lengthSize);
    return true;
}

struct Walk {
    const uint8_t *area = nullptr;
    size_t length = 0;
    size_t offset = 0;  // where the next element starts
    unsigned delivered = 0;
    unsigned stopAfter = 0;  // 0: never stop
    bool writeValues = false;
    std::vector<bool> written;  // area bytes the callback wrote
};

int32_t Visit(void *userData, TlvElement *e) {
    Walk &walk = *static_cast<Walk *>(userData);
    const uint8_t *start = walk.area + walk.offset;
    FUZZ_CHECK(walk.offset < walk.length);
    Expected want;
    FUZZ_CHECK(ReadExpected(start, walk.length - walk.offset, &want));
    FUZZ_CHECK(e->tag == want.tag && e->length == want.length);
    FUZZ_CHECK(e->bitShift == want.bitShift && e->totalSize == want.totalSize);
    if (want.valueAt == Expected::kInline) {
        FUZZ_CHECK(e->value == &e->inlineValue && e->inlineValue == want.inlineValue);
    } else if (want.valueAt == Expected::kNull) {
        FUZZ_CHECK(e->value == nullptr);
    } else {
        FUZZ_CHECK(e->value == start + want.valueAt);
    }
    FUZZ_CHECK(e->totalSize >= 1 && e->totalSize <= walk.length - walk.offset);
    FUZZ_CHECK(e->bitShift <= 7);
    if (start[0] >= 0xC0) {  // short forms
        FUZZ_CHECK(e->tag <= 15 && e->length == 1 && e->totalSize <= 2);
    }
    const uint8_t *value = e->value;
    if (value == &e->inlineValue) {
        FUZZ_CHECK(e->length == 1 && e->tag <= 15);
    } else if (value == nullptr) {
        FUZZ_CHECK(e->length == 0);
    } else {
        // Inside this element; a plain length 0 points at a byte that is
        // still inside the area.
        FUZZ_CHECK(value > start && Inside(value, start, e->totalSize));
        FUZZ_CHECK(e->length <= e->totalSize - static_cast<size_t>(value - start));
        if (e->length == 0) {
            FUZZ_CHECK(value < walk.area + walk.length);
        }
        Touch(value, e->length);
    }
    if (walk.writeValues && value != nullptr) {
        for (uint32_t i = 0; i < e->length; ++i) {
            e->value[i] = static_cast<uint8_t>(~e->value[i]);
            if (value != &e->inlineValue) {
                walk.written[static_cast<size_t>(value - walk.area) + i] = true;
            }
        }
    }
    walk.offset += e->totalSize;
    ++walk.delivered;
    return walk.delivered == walk.stopAfter ? 1 : 0;
}

void CheckWalk(const uint8_t *bytes, size_t n, uint8_t stopAfter, bool writeValues) {
    HeapBytes area(bytes, n);
    Walk walk;
    walk.area = area.data();
    walk.length = n;
    walk.stopAfter = stopAfter == 255 ? 0 : stopAfter + 1u;
    walk.writeValues = writeValues;
    walk.written.assign(n, false);
    FUZZ_CHECK(Zorvel_ParseLoop(area.data(), area.size32(), Visit, &walk) == ZORVEL_OK);
    if (walk.stopAfter != 0) {
        FUZZ_CHECK(walk.delivered <= walk.stopAfter);
    }
    // Unless the callback stopped it, the walk ends at the area's end or at
    // an element that does not decode.
    Expected next;
    const bool stopped = walk.stopAfter != 0 && walk.delivered == walk.stopAfter;
    if (!stopped && walk.offset < n) {
        FUZZ_CHECK(!ReadExpected(area.data() + walk.offset, n - walk.offset, &next));
    }
    for (size_t i = 0; i < n; ++i) {
        FUZZ_CHECK(walk.written[i] ? area[i] == uint8_t(~bytes[i]) : area[i] == bytes[i]);
    }
}

struct ExtLenResult {
    int32_t status;
    TlvElement element;
};

uint8_t gUntouchedValue;

ExtLenResult ExtLen(const uint8_t *bytes, size_t n, uint32_t tagSize, uint8_t firstByte) {
    HeapBytes field(bytes, n);
    field[0] = firstByte;
    auto element = std::make_unique<TlvElement>();
    std::memset(element.get(), 0x5A, sizeof *element);
    element->tag = 0x12345678;
    element->totalSize = tagSize;
    element->value = &gUntouchedValue;
    ExtLenResult result{Zorvel_GetTLV_ExtLen(field.data(), field.size32(), element.get()), {}};
    std::memcpy(&result.element, element.get(), sizeof result.element);  // with padding
    if (result.status == ZORVEL_OK && element->value != &gUntouchedValue) {
        // Rebase value onto the caller's bytes to compare across copies.
        FUZZ_CHECK(Inside(element->value, field.data(), n));
        Touch(element->value, element->length);
        result.element.value =
            const_cast<uint8_t *>(bytes) + (element->value - field.data());
    }
    FUZZ_CHECK(std::memcmp(field.data() + 1, bytes + 1, n - 1) == 0);
    return result;
}

void CheckExtLen(const uint8_t *bytes, size_t n, uint32_t tagSize) {
    // Only bits 5..0 of the length byte count: all four settings of bits 7
    // and 6 give the same answer.
    const ExtLenResult r = ExtLen(bytes, n, tagSize, bytes[0]);
    for (uint8_t top = 0; top < 4; ++top) {
        const uint8_t first = static_cast<uint8_t>((bytes[0] & 0x3Fu) | (top << 6));
        const ExtLenResult other = ExtLen(bytes, n, tagSize, first);
        FUZZ_CHECK(other.status == r.status);
        if (r.status == ZORVEL_OK) {
            FUZZ_CHECK(std::memcmp(&other.element, &r.element, sizeof r.element) == 0);
        }
    }

    const uint8_t lengthByte = bytes[0];
    const size_t countBytes = (lengthByte & 0x20u) ? lengthByte & 0x03u : 0;
    const bool counted = lengthByte & 0x20u;
    FUZZ_CHECK(r.status == ZORVEL_OK || r.status == ZORVEL_ERROR);
    if (1 + countBytes > n) {
        FUZZ_CHECK(r.status == ZORVEL_ERROR);
        return;
    }
    const uint32_t length =
        counted ? BigEndian(bytes + 1, countBytes) : uint32_t{lengthByte & 0x03u};
    const bool fits = length <= n - 1 - countBytes;
    FUZZ_CHECK(fits == (r.status == ZORVEL_OK));
    if (!fits) {
        return;
    }
    const TlvElement &e = r.element;
    FUZZ_CHECK(e.tag == 0x12345678);
    FUZZ_CHECK(e.length == length);
    FUZZ_CHECK(e.bitShift == ((lengthByte >> 2) & 0x07u));
    FUZZ_CHECK(e.totalSize == tagSize + 1 + countBytes + length);
    FUZZ_CHECK(e.value == (length != 0 ? bytes + 1 + countBytes : &gUntouchedValue));
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input in(data, size);
    const uint8_t stopAfter = in.Byte();
    const uint8_t flags = in.Byte();
    CheckWalk(in.data(), in.size(), stopAfter, flags & 1u);
    if (in.size() != 0) {
        CheckExtLen(in.data(), in.size(), flags >> 2);
    }
    return 0;
}
