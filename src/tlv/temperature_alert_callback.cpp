#include "tlv/element_decoders.h"
#include "tlv/tlv_tags.h"

namespace zorvel {

int32_t TemperatureAlertCallback(void *result, TlvElement *element) noexcept {
    // Length 0 has no value byte (and value may be null).
    if (element->tag == kTagTemperatureAlert && element->length != 0) {
        *static_cast<uint32_t *>(result) = (uint32_t{element->value[0]} >> element->bitShift) & 1u;
    }
    return 0;
}

}  // namespace zorvel
