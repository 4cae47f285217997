// A tag-17 value into the motion windows. Inline: the extended parse's walk
// decodes it in place, Zorvel_ParseLoop's VU extension callback calls it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_view.h"
#include "zorvel.h"

namespace zorvel {
namespace motion_windows_detail {

constexpr size_t kEntrySize = 10;
constexpr uint8_t kFirstWindowNumber = 1;
constexpr uint8_t kWindowCount = 3;

// entry: the 10 bytes of one entry, all inside the value.
inline void DecodeWindowEntry(const uint8_t *entry, MotionWindowInfo *windows) noexcept {
    const uint8_t number = entry[0];
    if (number < kFirstWindowNumber || number >= kFirstWindowNumber + kWindowCount) {
        return;  // names no window: the entry is void
    }
    const size_t i = number - kFirstWindowNumber;
    const uint8_t alertAndLevel = entry[1];
    windows->windowEnabled[i] = 1;
    windows->windowAlert[i] = alertAndLevel >> 7;
    windows->windowLevel[i] = alertAndLevel & 0x7Fu;
    // The four big-endian coordinates are the entry's last eight bytes: one
    // load, the two bytes of each swapped on a little-endian host, one store.
    uint64_t coordinates;
    std::memcpy(&coordinates, entry + 2, sizeof coordinates);
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
        coordinates = ((coordinates >> 8) & kLowBytes) | ((coordinates & kLowBytes) << 8);
    }
    static_assert(sizeof windows->windowRect[i] == sizeof coordinates);
    std::memcpy(windows->windowRect[i], &coordinates, sizeof coordinates);
}

}  // namespace motion_windows_detail

// Clears *windows, then fills the windows named by the whole 10-byte entries
// of a tag-17 value (count byte first). Reads value[0 .. length-1] at most;
// with length 0 value is not read and *windows is left as it is.
inline int32_t DecodeMotionWindows(const uint8_t *value, uint32_t length,
                                   MotionWindowInfo *windows) noexcept {
    using namespace motion_windows_detail;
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
        DecodeWindowEntry(view.data() + 1 + kEntrySize * j, windows);
    }
    return 0;
}

}  // namespace zorvel
