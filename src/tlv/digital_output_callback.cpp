#include <cstddef>

#include "byte_view.h"
#include "tlv/element_decoders.h"
#include "tlv/tlv_tags.h"

namespace zorvel {
namespace {

constexpr size_t kFirstMaskByte = 1;  // value byte 0 carries no output bits
constexpr size_t kMaskBytes = 4;

}  // namespace

// The mask is little-endian, unlike every other number in a packet. Mask
// bytes past the fourth have no room in the 32-bit word and are ignored.
int32_t DigitalOutputCallback(void *result, TlvElement *element) noexcept {
    if (element->tag != kTagDigitalOutputs) {
        return 0;
    }
    const ByteView value(element->value, element->length);
    uint32_t mask = 0;
    for (size_t k = 0; k < kMaskBytes && value.Holds(kFirstMaskByte + k, 1); ++k) {
        mask |= uint32_t{value.U8(kFirstMaskByte + k)} << (8 * k);
    }
    *static_cast<uint32_t *>(result) = mask;
    return 0;
}

}  // namespace zorvel
