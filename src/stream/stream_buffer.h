// The bytes a stream reader holds: a window of the stream, [base, end), in
// memory of its own (malloc'd, grown with realloc) or, after an in-place
// feed, in the caller's memory. Allocation failure is reported, never thrown.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel::stream {

class StreamBuffer {
public:
    StreamBuffer() noexcept = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer &) = delete;
    StreamBuffer &operator=(const StreamBuffer &) = delete;

    uint64_t base() const noexcept { return base_; }
    uint64_t end() const noexcept { return base_ + size_; }
    size_t size() const noexcept { return size_; }
    // offset in [base(), end()].
    uint8_t *at(uint64_t offset) const noexcept { return data_ + (offset - base_); }

    // Appends count bytes after dropping those before keepFrom (at or below
    // end()). The copy grows the own memory up to limit bytes ahead of need
    // (doubling); false when memory runs out, nothing changed then but the
    // drop. expectedEnd (0: none) is where the window is expected to reach
    // before its front is dropped (the end of a packet still arriving): kept
    // bytes that will not have room for it where they are move to the front
    // now, while they are few, rather than when the room runs out.
    bool Append(uint64_t keepFrom, const uint8_t *bytes, size_t count, uint64_t limit,
                uint64_t expectedEnd = 0) noexcept;

    // Appends the caller's bytes without copying them: the window becomes
    // [keepFrom, end() + count) and lives in the caller's memory when
    // nothing before is kept. Otherwise what is kept is copied with the new
    // bytes up to expectedEnd + kSeam (at least kSeam of them), and the rest
    // waits ("pending", room for it reserved) for Release: the bytes kept
    // are mostly a packet still arriving or the end of one whose last
    // positions the search inside reads with the next bytes, and once that
    // is decided the window moves into the caller's memory.
    // False when memory runs out. The caller's bytes must stay valid until
    // the next Append* call.
    bool AppendInPlace(uint64_t keepFrom, uint8_t *bytes, size_t count, uint64_t limit,
                       uint64_t expectedEnd = 0) noexcept;
    static constexpr size_t kSeam = 20;

    // Bytes of the last in-place feed the window has not taken yet.
    bool HasPending() const noexcept { return chunk_ != nullptr; }
    // Takes them: the window becomes the caller's bytes from keepFrom on
    // when nothing before them is kept, else they are copied behind it up
    // to upTo (all of them when upTo is not past the window's end), into
    // the room reserved, so this cannot fail.
    void Release(uint64_t keepFrom, uint64_t upTo = 0) noexcept;
    void TakePending() noexcept;

    // Gives memory back once a large chunk is consumed: the window drops
    // what is before keepFrom and, when the memory is above limit, moves
    // into a block of its own size (kept as it is when that fails).
    void Trim(uint64_t keepFrom, uint64_t limit) noexcept;

    // Bytes allocated (the caller's bytes of an in-place feed are not).
    size_t held() const noexcept { return capacity_; }

private:
    void Drop(uint64_t keepFrom) noexcept;
    bool Reserve(size_t needed, uint64_t limit) noexcept;
    bool MakeOwn(uint64_t limit, size_t extra, uint64_t expectedEnd) noexcept;

    uint8_t *own_ = nullptr;    // malloc'd
    size_t capacity_ = 0;
    uint8_t *data_ = nullptr;   // own_ + start, or the caller's bytes
    size_t size_ = 0;
    uint64_t base_ = 0;
    bool inPlace_ = false;
    // The caller's bytes of an in-place feed, from chunkStart_ in the
    // stream, of which the window holds the first taken_.
    uint8_t *chunk_ = nullptr;
    size_t chunkCount_ = 0, taken_ = 0;
    uint64_t chunkStart_ = 0;
};

}  // namespace zorvel::stream
