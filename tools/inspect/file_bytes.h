// Feeds the library's stream reader the bytes of a regular file read with
// plain reads (pread), a block at a time: memory stays the same whatever
// the file's length, and a file cut shorter while it is read is an offset
// to report, never a fault. Shared by the inspector's passes over a file
// (its pieces under --jobs) and the report's pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <zorvel.h>
#include <zorvel.hpp>

#include "event_dispatch.h"
#include "live_input.h"

namespace zorvel::inspect {

// The bytes one read asks for. Two blocks take turns: the reader reads the
// one fed last in place, and copies what it still needs of it when the next
// is fed.
inline constexpr size_t kBlock = size_t{1} << 20;
// What a reader of a piece reads past the piece's end, a step at a time,
// until the event that reaches it: usually a packet's length or less.
inline constexpr size_t kOverhang = size_t{64} << 10;

// Feeds a reader the file's bytes from stream offset `from` to `end`, one
// block at a time up to `pieceEnd`, then kOverhang bytes at a time, read with
// ReadAt (so that threads read pieces side by side). CutShort(): where the
// file's bytes ended, when before `end`.
class FileBytes {
public:
    FileBytes(const recording::LiveInput &file, uint64_t from, uint64_t pieceEnd, uint64_t end)
        : file_(file), at_(from), pieceEnd_(pieceEnd), end_(end) {}

    // Feeds the next block; false at the end (then finish the reader).
    bool FeedNext(PacketReader &reader);
    std::optional<uint64_t> CutShort() const { return cutShort_; }

private:
    const recording::LiveInput &file_;
    uint64_t at_, pieceEnd_, end_;
    std::optional<uint64_t> cutShort_;
    std::array<std::vector<uint8_t>, 2> blocks_;
    unsigned turn_ = 0;
};

// Whether an event from the end of a reader fed bytes that stopped at
// `cutShort` stands: the damage a fresh end would report there (a truncated
// end, bytes passed over up to it) is the cut, which its message reports.
inline bool BeforeCut(const StreamEvent &event, uint64_t at, std::optional<uint64_t> cutShort) {
    return !cutShort || (event.kind == StreamEvent::Kind::packet ? at + event.size <= *cutShort
                                                                  : at + event.size < *cutShort);
}

// Hands one event to `handler`; skipped bytes without the reader's diagnosis
// get the library's, of the bytes read again from the file when they can be.
template <typename Handler>
void DispatchDiagnosed(Handler &handler, const recording::LiveInput *file, uint64_t at, const StreamEvent &event) {
    if (event.kind == StreamEvent::Kind::skipped && event.reason == ZORVEL_REASON_NONE && file != nullptr) {
        std::array<uint8_t, ZORVEL_PACKET_READ_LIMIT> bytes;
        const size_t got = file->ReadAt(at, bytes.data(), bytes.size());
        const int32_t reason = got == 0 ? ZORVEL_REASON_NONE : Zorvel_DiagnosePacket(bytes.data(), got);
        handler.OnSkipped(at, event.size, reason < 0 ? ZORVEL_REASON_NONE : reason);
        return;
    }
    DispatchEvent(handler, at, event);
}

}  // namespace zorvel::inspect
