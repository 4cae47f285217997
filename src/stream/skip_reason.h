// Why bytes were skipped: the reason of a skipped range is what its first
// 20 bytes alone say (the framing, then the codec code), so that it does
// not depend on how much of the stream the window still holds when the
// range is decided. The reader keeps those bytes as they pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "header/framing.h"

namespace zorvel::stream {

class SkipHead {
public:
    // The bytes from `offset` on are the ones asked about now.
    void Reset(uint64_t offset) noexcept {
        offset_ = offset;
        count_ = 0;
    }
    uint64_t offset() const noexcept { return offset_; }
    // All 20 are kept; else Wanted() is the stream offset of the next one.
    bool Complete() const noexcept { return count_ >= kFixedHeader; }
    uint64_t Wanted() const noexcept { return offset_ + count_; }
    const uint8_t *bytes() const noexcept { return bytes_; }

    // Keeps the bytes of [from, from + count) that fall into the first 20
    // at offset().
    void Capture(uint64_t from, const uint8_t *bytes, size_t count) noexcept {
        while (count_ < kFixedHeader) {
            const uint64_t want = offset_ + count_;
            if (want < from || want >= from + count) {
                return;
            }
            bytes_[count_++] = bytes[want - from];
        }
    }

    // ZORVEL_REASON_* of a range that starts at offset(): the diagnosis of
    // the bytes kept, as far as 20 bytes can tell.
    int32_t Reason() const noexcept;

private:
    uint64_t offset_ = 0;
    uint8_t bytes_[kFixedHeader] = {};
    size_t count_ = 0;
};

}  // namespace zorvel::stream
