/*
 * Looks the code up in the table, then sorts its value by bits; an unknown code gives 0.
 */
#include "header/codec_table.h"
#include "header/codec_family.h"

namespace zorvel {

int IsVideoCodec(const uint8_t *packet, uint32_t length) noexcept {
    if (length < 8) {
        return 0;
    }
    const CodecEntry *codec = FindCodec(packet + 4);
    return codec != nullptr && CodecFamilyOf(codec->value) == CodecFamily::video ? 1 : 0;
}

}  // namespace zorvel
