/*
 * Moves one read position through the file and stops for good at the end offset or at the first
 * short read.
 */
#include "file_bytes.h"

#include <algorithm>

namespace zorvel::inspect {

bool FileBytes::FeedNext(PacketReader &reader) {
    if (at_ >= end_ || cutShort_) {
        return false;
    }
    std::vector<uint8_t> &block = blocks_[turn_];
    turn_ ^= 1;
    // From 0 with pieceEnd_ at 1.5 MiB, the steps are 1 MiB, 512 KiB, then 64 KiB each.
    const size_t step =
        at_ < pieceEnd_ ? static_cast<size_t>(std::min<uint64_t>(kBlock, pieceEnd_ - at_)) : kOverhang;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(step, end_ - at_));
    block.resize(want);
    const size_t got = file_.ReadAt(at_, block.data(), want);
    if (got < want) {
        cutShort_ = at_ + got;
    }
    at_ += got;
    if (got > 0) {
        (void)reader.feed_in_place(block.data(), got);  // in place: cannot run out of memory
    }
    return got > 0;
}

}  // namespace zorvel::inspect
