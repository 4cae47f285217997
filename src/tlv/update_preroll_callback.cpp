#include "tlv/element_decoders.h"
#include "tlv/tlv_tags.h"

namespace zorvel {
namespace {

constexpr uint8_t kPrerollBit = 0x01;

}  // namespace

int32_t UpdatePrerollCallback(void *prerollState, TlvElement *element) noexcept {
    // A length-0 element has no value byte of its own: writing through value
    // would hit the next element's byte, or null.
    if (element->tag != kTagPreroll || element->length == 0) {
        return 0;
    }
    auto *state = static_cast<uint32_t *>(prerollState);
    uint8_t &byte = element->value[0];
    byte = static_cast<uint8_t>((*state & kPrerollBit) ? (byte | kPrerollBit) : (byte & ~kPrerollBit));
    *state |= ZORVEL_PRESENT_MARKER;
    return 0;
}

}  // namespace zorvel
