#include "stream/stream_buffer.h"

#include <cstdlib>
#include <cstring>

namespace zorvel::stream {

StreamBuffer::~StreamBuffer() { std::free(own_); }

void StreamBuffer::Drop(uint64_t keepFrom) noexcept {
    if (keepFrom <= base_) {
        return;
    }
    const size_t drop = static_cast<size_t>(keepFrom - base_);
    data_ += drop;
    size_ -= drop;
    base_ = keepFrom;
}

// Room for `needed` bytes from own_ on: the kept bytes are moved to the
// front when they do not fit behind their place, and the memory doubles
// (up to limit, or what is needed) when they do not fit at all.
bool StreamBuffer::Reserve(size_t needed, uint64_t limit) noexcept {
    if (needed <= capacity_) {
        return true;
    }
    size_t want = capacity_ < 4096 ? 4096 : capacity_ * 2;
    if (want > limit) {
        want = static_cast<size_t>(limit);
    }
    if (want < needed) {
        want = needed;
    }
    auto *grown = static_cast<uint8_t *>(std::realloc(own_, want));
    if (grown == nullptr) {
        return false;
    }
    own_ = grown;
    capacity_ = want;
    return true;
}

// Brings the kept bytes into own memory, at its front, with room for extra.
bool StreamBuffer::MakeOwn(uint64_t limit, size_t extra, uint64_t expectedEnd) noexcept {
    if (!inPlace_) {
        const size_t at = static_cast<size_t>(data_ - own_);
        // (A packet of a megabyte fed in 64 KiB chunks was otherwise moved
        // about once, most of it arrived, and its bytes written twice.)
        const bool early = expectedEnd > base_ && expectedEnd - base_ <= capacity_ &&
                           at + (expectedEnd - base_) > capacity_;
        if (data_ != own_ && size_ != 0 && (early || at + size_ + extra > capacity_)) {
            std::memmove(own_, data_, size_);
            data_ = own_;
        } else if (size_ == 0) {
            data_ = own_;
        }
        const size_t offset = static_cast<size_t>(data_ - own_);
        if (offset + size_ + extra <= capacity_) {
            return true;
        }
        if (!Reserve(size_ + extra, limit)) {
            return false;
        }
        data_ = own_;
        return true;
    }
    // The caller's bytes of the last in-place feed: copied now, since they
    // may go away with this call.
    if (!Reserve(size_ + extra, limit)) {
        return false;
    }
    if (size_ != 0) {
        std::memmove(own_, data_, size_);
    }
    data_ = own_;
    inPlace_ = false;
    return true;
}

void StreamBuffer::TakePending() noexcept {
    if (chunk_ == nullptr) {
        return;
    }
    std::memcpy(data_ + size_, chunk_ + taken_, chunkCount_ - taken_);
    size_ += chunkCount_ - taken_;
    chunk_ = nullptr;
}

void StreamBuffer::Release(uint64_t keepFrom, uint64_t upTo) noexcept {
    if (chunk_ == nullptr) {
        return;
    }
    if (keepFrom < chunkStart_) {
        if (upTo <= end() || upTo >= chunkStart_ + chunkCount_) {
            TakePending();
            return;
        }
        const size_t more = static_cast<size_t>(upTo - end());
        std::memcpy(data_ + size_, chunk_ + taken_, more);
        size_ += more;
        taken_ += more;
        return;
    }
    data_ = chunk_ + (keepFrom - chunkStart_);
    size_ = static_cast<size_t>(chunkStart_ + chunkCount_ - keepFrom);
    base_ = keepFrom;
    inPlace_ = true;
    chunk_ = nullptr;
}

void StreamBuffer::Trim(uint64_t keepFrom, uint64_t limit) noexcept {
    if (capacity_ <= limit || chunk_ != nullptr) {
        return;
    }
    Drop(keepFrom);
    if (inPlace_) {
        std::free(own_);
        own_ = nullptr;
        capacity_ = 0;
        return;
    }
    const size_t want = size_ < 4096 ? 4096 : size_;
    if (want >= capacity_) {
        return;
    }
    auto *fresh = static_cast<uint8_t *>(std::malloc(want));
    if (fresh == nullptr) {
        return;
    }
    if (size_ != 0) {
        std::memcpy(fresh, data_, size_);
    }
    std::free(own_);
    own_ = fresh;
    data_ = own_;
    capacity_ = want;
}

bool StreamBuffer::Append(uint64_t keepFrom, const uint8_t *bytes, size_t count,
                          uint64_t limit, uint64_t expectedEnd) noexcept {
    TakePending();
    Trim(keepFrom, limit);
    Drop(keepFrom);
    if (!MakeOwn(limit, count, expectedEnd)) {
        return false;
    }
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
    return true;
}

bool StreamBuffer::AppendInPlace(uint64_t keepFrom, uint8_t *bytes, size_t count,
                                 uint64_t limit, uint64_t expectedEnd) noexcept {
    TakePending();
    Drop(keepFrom);
    if (size_ == 0) {
        data_ = bytes;
        size_ = count;
        inPlace_ = true;
        return true;
    }
    if (count <= kSeam) {
        return Append(keepFrom, bytes, count, limit, expectedEnd);
    }
    Trim(keepFrom, limit);
    // Room for all of it now, so that Release cannot fail.
    if (!MakeOwn(limit, count, expectedEnd)) {
        return false;
    }
    const uint64_t start = end();
    size_t seam = kSeam;
    if (expectedEnd > start && expectedEnd - start + kSeam > seam) {
        seam = expectedEnd - start + kSeam < count ? static_cast<size_t>(expectedEnd - start + kSeam) : count;
    }
    std::memcpy(data_ + size_, bytes, seam);
    size_ += seam;
    if (seam == count) {
        return true;
    }
    chunk_ = bytes;
    chunkCount_ = count;
    taken_ = seam;
    chunkStart_ = start;
    return true;
}

}  // namespace zorvel::stream
