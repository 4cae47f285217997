#include "polygon/locate_tlv_area.h"

#include <cstddef>

#include "byte_view.h"

namespace zorvel {
namespace {

constexpr size_t kFixedHeaderSize = 20;
constexpr size_t kPresentWindowBytes = 6;  // 49 bits: the next presence bit moves 6 bytes on
constexpr unsigned kWindows = 3;

}  // namespace

// Steps over the motion block byte by byte: window k's presence bit is bit
// 7 - k of the byte the cursor stands on, and the trailer bit lies in the
// block's last byte, whatever the windows.
TlvArea LocateTlvArea(const uint8_t *packet, uint32_t headerLength) noexcept {
    constexpr TlvArea kNoArea{nullptr, 0};
    if (headerLength <= kFixedHeaderSize) {
        return kNoArea;
    }
    // The walker hands out writable values; the polygon decoders only read.
    const ByteView header(const_cast<uint8_t *>(packet), headerLength);
    size_t cursor = kFixedHeaderSize;
    for (unsigned k = 0; k < kWindows; ++k) {
        if (!header.Holds(cursor, 1)) {
            return kNoArea;
        }
        if (header.U8(cursor) & (0x80u >> k)) {
            // A present window that does not fit leaves the block unfinished:
            // what follows inside the header is not a TLV area.
            if (!header.Holds(cursor, kPresentWindowBytes)) {
                return kNoArea;
            }
            cursor += kPresentWindowBytes;
        }
    }
    size_t start = cursor + 1;  // past the trailer byte
    while (start < header.size() && header.U8(start) == 0) {
        ++start;
    }
    if (start >= header.size()) {
        return kNoArea;
    }
    return TlvArea{header.data() + start, static_cast<uint32_t>(header.size() - start)};
}

}  // namespace zorvel
