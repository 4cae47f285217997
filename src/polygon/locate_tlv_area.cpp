#include "polygon/locate_tlv_area.h"

#include <cstddef>

#include "byte_view.h"
#include "header/motion_block.h"

namespace zorvel {

// Steps over the motion block byte by byte, bounded by the header.
TlvArea LocateTlvArea(const uint8_t *packet, uint32_t headerLength) noexcept {
    constexpr TlvArea kNoArea{nullptr, 0};
    // The walker hands out writable values; the polygon decoders only read.
    const ByteView header(const_cast<uint8_t *>(packet), headerLength);
    // A motion block that does not end inside the header leaves no area.
    const size_t lastMotionByte = MotionBlockLastByte(header);
    if (lastMotionByte == 0) {
        return kNoArea;
    }
    const size_t start = TlvAreaStart(header, lastMotionByte, header.size());
    if (start >= header.size()) {
        return kNoArea;
    }
    return TlvArea{header.data() + start, static_cast<uint32_t>(header.size() - start)};
}

}  // namespace zorvel
