#include <cstddef>

#include "byte_view.h"
#include "tlv/element_decoders.h"

namespace zorvel {
namespace {

constexpr size_t kEntrySize = 10;
constexpr uint8_t kFirstWindowNumber = 1;
constexpr uint8_t kWindowCount = 3;

void DecodeWindowEntry(const ByteView &entry, MotionWindowInfo *windows) noexcept {
    const uint8_t number = entry.U8(0);
    if (number < kFirstWindowNumber || number >= kFirstWindowNumber + kWindowCount) {
        return;  // names no window: the entry is void
    }
    const size_t i = number - kFirstWindowNumber;
    const uint8_t alertAndLevel = entry.U8(1);
    windows->windowEnabled[i] = 1;
    windows->windowAlert[i] = alertAndLevel >> 7;
    windows->windowLevel[i] = alertAndLevel & 0x7Fu;
    for (size_t k = 0; k < 4; ++k) {
        windows->windowRect[i][k] = static_cast<int16_t>(entry.U16(2 + 2 * k));
    }
}

}  // namespace

int32_t DecodeMotionWindows(const uint8_t *value, uint32_t length, MotionWindowInfo *windows) noexcept {
    if (length == 0) {
        return 0;  // no count byte, and value may be null
    }
    const ByteView view(const_cast<uint8_t *>(value), length);  // read only
    *windows = MotionWindowInfo{};
    // A count that promises more entries than the value holds yields the
    // whole entries that are there.
    const size_t announced = view.U8(0);
    const size_t held = (length - 1) / kEntrySize;
    const size_t entries = announced < held ? announced : held;
    for (size_t j = 0; j < entries; ++j) {
        DecodeWindowEntry(ByteView(view.data() + 1 + kEntrySize * j, kEntrySize), windows);
    }
    return 0;
}

}  // namespace zorvel
