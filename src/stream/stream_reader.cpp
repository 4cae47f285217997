#include "stream/stream_reader.h"

#include <algorithm>
#include <cstring>

#include "byte_view.h"
#include "header/framing.h"
#include "stream/candidate_scan.h"

namespace zorvel::stream {
namespace {

constexpr uint64_t kSlack = 64 * 1024;

}  // namespace

StreamReader::StreamReader(uint64_t maxPacketSize, bool searchInside) noexcept
    : max_(maxPacketSize < ZORVEL_PACKET_READ_LIMIT ? ZORVEL_PACKET_READ_LIMIT : maxPacketSize),
      searchInside_(searchInside) {
    nextCandidate_ = AvailableCandidateScans().scan[0];
    fastRun_ = FastInStepRunner();
}

// R8: a decision looks at most 2 * max_ + 20 bytes ahead of the first byte kept.
uint64_t StreamReader::Limit() const noexcept { return 2 * max_ + kFixedHeader + kSlack; }

// Both feeds: what is still needed stays, `append` adds the new bytes.
template <typename Append>
int32_t StreamReader::Take(const uint8_t *bytes, size_t count, Append append) noexcept {
    if (count == 0) {
        return ZORVEL_OK;
    }
    if (finished_) {
        return ZORVEL_ERROR;
    }
    buffer_.TakePending();
    const uint64_t from = end();
    EnsureHead();
    if (!append(Needed())) {
        return ZORVEL_E_MEMORY;
    }
    head_.Capture(from, bytes, count);
    return ZORVEL_OK;
}

int32_t StreamReader::Feed(const uint8_t *bytes, size_t count) noexcept {
    return Take(bytes, count, [&](uint64_t keepFrom) {
        return buffer_.Append(keepFrom, bytes, count, Limit(), ExpectedEnd());
    });
}

int32_t StreamReader::FeedInPlace(uint8_t *bytes, size_t count) noexcept {
    return Take(bytes, count,
                [&](uint64_t keepFrom) {
                    return buffer_.AppendInPlace(keepFrom, bytes, count, Limit(), ExpectedEnd());
                });
}

// The size of the packet a header of 20 bytes at `header` starts when it is
// a known start within the maximum, else 0 (no packet is that short).
inline uint64_t StreamReader::InStepSize(const uint8_t *header) const noexcept {
    const uint64_t size = PacketSizeOf(LoadBigEndian32(header));
    return KnownStart(header) && size <= max_ ? size : 0;
}

// Where the window must reach for the packet in step that is still
// arriving (0 when there is none): its end, and the 19 bytes after it that
// the search inside it reads.
uint64_t StreamReader::ExpectedEnd() const noexcept {
    if (mode_ != Mode::in_step || pos_ < buffer_.base() || pos_ > end() || end() - pos_ < kFixedHeader) {
        return 0;
    }
    const uint64_t size = InStepSize(at(pos_));
    return size == 0 ? 0 : pos_ + size + (searchInside_ ? kFixedHeader - 1 : 0);
}

// The common case in a few dozen instructions and one scan: a packet of a
// known codec in step, nothing skipped before it, all its bytes here (and,
// for the search inside it, the 19 after its last position) and no known
// start inside it. It ends where StepInStep, EmitPacket, Inspect and
// AfterInspection would leave the reader, with the event written at once
// (R2, R4).
inline bool StreamReader::TakeInStep(ZorvelStreamEvent &event) noexcept {
    const uint64_t p = pos_;
    if (p != covered_ || p > end() || end() - p < kFixedHeader) {
        return false;
    }
    const uint8_t *header = at(p);
    const uint64_t size = InStepSize(header);
    if (size == 0) {
        return false;
    }
    if (searchInside_) {
        if (end() - p < size + (kFixedHeader - 1)) {
            Prescan(p, size);
            return false;
        }
        if (prescanOffset_ == p) {
            const uint64_t from = prescanTo_ - p;
            if (nextCandidate_(header + from, static_cast<size_t>(size - from)) != size - from) {
                return false;
            }
        } else if (nextCandidate_(header + 2, static_cast<size_t>(size - 2)) != size - 2) {
            // (From its third byte: its second starts no known header, as the
            // codec table guarantees. For "G711" or "aac " that position, a
            // zero length byte before a code's first character, would cost
            // the scan a pass through its slow lane.)
            return false;
        }
    } else if (end() - p < size) {
        return false;
    }
    // Without the search inside, its bytes after the first are kept for the
    // search after it, as StepInspecting would leave them. (The inspection's
    // own scan state is not read again in step.)
    claim_ = Claim{p, size, !searchInside_, searchInside_ ? 0 : p + 1, 0, Doubt::none};
    hasClaim_ = true;
    following_ = false;
    pos_ = p + size;
    CoverTo(pos_);
    event.kind = ZORVEL_EVENT_PACKET;
    event.offset = p;
    event.size = size;
    event.missing = 0;
    event.claimed = 0;
    event.reason = 0;
    event.packet = at(p);
    event.packetBytes = size;
    event.isPrefix = 0;
    // With the search inside, nothing looks into this packet again: its
    // inside holds no known start, so a search after it starts where it
    // ends. Without it, a search may start at its second byte.
    if (!searchInside_) {
        saved_.Save(at(p), p, size);
        // Nothing has read the next header yet (fed in place, a payload is
        // never touched): ask for it now, so that it arrives while the
        // caller works on this packet.
        if (pos_ < end()) {
            __builtin_prefetch(at(pos_));
        }
    }
    return true;
}

// Scans the inside of the packet in step at p (of size bytes, its last
// positions not yet here) as far as its bytes have arrived, while they are
// fresh in the cache: what is looked at is not looked at again when the
// packet is complete, nor by its inspection (R4, R7).
void StreamReader::Prescan(uint64_t p, uint64_t size) noexcept {
    if (prescanOffset_ != p) {
        prescanOffset_ = p;
        prescanTo_ = p + 1;
    }
    const uint64_t here = end() - (kFixedHeader - 1);  // end() >= p + 20
    const uint64_t limit = std::min(p + size, here);
    if (prescanTo_ < limit) {
        // Up to a known start inside, where it stops for good.
        prescanTo_ += nextCandidate_(at(prescanTo_), static_cast<size_t>(limit - prescanTo_));
    }
}

bool StreamReader::Next(ZorvelStreamEvent &event) noexcept {
    // The caller may have parsed the packet handed out last: what the
    // parses write goes back before its bytes are looked into again.
    saved_.Restore(buffer_);
    const Took took = TakeOne(event, false);
    if (took == Took::none) {
        // Nothing handed out is valid any more: memory a large chunk took goes back.
        EnsureHead();
        buffer_.Trim(Needed(), Limit());
    }
    return took == Took::in_step || took == Took::queued;
}

// Events in a row, each as Next would hand it out, but for what a caller
// does with one before asking for the next: it works on them all after the
// call. So that every packet's bytes stay as they were handed out until
// then, and what it writes into them is put back before they are looked
// into again, a packet from the slow path (whose written bytes are kept,
// or whose bytes are in prefix_) and a packet in step without the search
// inside may only be followed by packets in step: those leave nothing
// before them to look into, and do not touch prefix_.
// The buffer is not trimmed while events of the batch are out.
size_t StreamReader::NextBatch(uint8_t *records, size_t stride, size_t capacity) noexcept {
    saved_.Restore(buffer_);
    size_t count = 0;
    bool onlyInStep = false, prefixOut = false;
    while (count < capacity) {
        if (queued_ == 0 && mode_ == Mode::in_step) {
            const size_t run = RunInStep(records, stride, count, capacity);
            if (run != 0) {
                count += run;
                onlyInStep = prefixOut || !searchInside_;
                continue;
            }
        }
        auto &event = *reinterpret_cast<ZorvelStreamEvent *>(records + count * stride);
        const Took took = TakeOne(event, onlyInStep);
        if (took == Took::in_step) {
            // Without the search inside, its written bytes are kept: a
            // search after it may start at its second byte.
            onlyInStep = prefixOut || !searchInside_;
        } else if (took == Took::queued) {
            if (event.kind == ZORVEL_EVENT_PACKET) {
                onlyInStep = true;
                prefixOut = prefixOut || event.packet == prefix_;
            }
        } else {
            if (took == Took::none && count == 0) {
                EnsureHead();
                buffer_.Trim(Needed(), Limit());
            }
            break;
        }
        event.structSize = static_cast<uint32_t>(stride);
        ++count;
    }
    return count;
}

// Packets in step one after the other, into records from index `from` up
// to capacity, each as TakeInStep would hand it out; the reader's state
// is brought to where TakeInStep would leave it after the last one (what
// it writes for each packet only that packet's successor reads). How many.
size_t StreamReader::RunInStep(uint8_t *records, size_t stride, size_t from, size_t capacity) noexcept {
    uint64_t p = pos_;
    if (p != covered_ || p < buffer_.base() || p > end()) {
        return 0;
    }
    const uint64_t last = end();
    const uint8_t *window = at(buffer_.base());
    const uint64_t base = buffer_.base();
    size_t index = from;
    if (searchInside_ && fastRun_ != nullptr) {
        const InStepRun run{window, base, last, max_, prescanOffset_, prescanTo_};
        index += fastRun_(run, p, records, stride, from, capacity, &p);
    } else {
        const uint64_t tail = searchInside_ ? kFixedHeader - 1 : 0;
        while (index < capacity && last - p >= kFixedHeader) {
            const uint8_t *header = window + (p - base);
            // The next packets' lines, so that their headers are not read
            // one cache miss after the other.
            __builtin_prefetch(header + 512);
            __builtin_prefetch(header + 576);
            __builtin_prefetch(header + 640);
            __builtin_prefetch(header + 704);
            const uint64_t size = InStepSize(header);
            if (size == 0 || last - p < size + tail) {
                break;
            }
            if (searchInside_) {
                const uint64_t skip = prescanOffset_ == p ? prescanTo_ - p : 2;
                if (nextCandidate_(header + skip, static_cast<size_t>(size - skip)) != size - skip) {
                    break;
                }
            }
            auto &event = *reinterpret_cast<ZorvelStreamEvent *>(records + index * stride);
            event.kind = ZORVEL_EVENT_PACKET;
            event.offset = p;
            event.size = size;
            event.missing = 0;
            event.claimed = 0;
            event.reason = 0;
            event.packet = const_cast<uint8_t *>(header);
            event.packetBytes = size;
            event.isPrefix = 0;
            event.structSize = static_cast<uint32_t>(stride);
            ++index;
            p += size;
        }
    }
    const size_t count = index - from;
    if (count == 0) {
        return 0;
    }
    const uint64_t lastStart = p - reinterpret_cast<ZorvelStreamEvent *>(records + (index - 1) * stride)->size;
    claim_ = Claim{lastStart, p - lastStart, !searchInside_, searchInside_ ? 0 : lastStart + 1, 0, Doubt::none};
    hasClaim_ = true;
    following_ = false;
    pos_ = p;
    CoverTo(p);
    if (!searchInside_) {
        saved_.Save(at(lastStart), lastStart, p - lastStart);
    }
    return count;
}

// One event, as Next hands it out (putting back written bytes and Trim aside);
// with onlyInStep, only a packet in step (else held_back, nothing changed).
inline StreamReader::Took StreamReader::TakeOne(ZorvelStreamEvent &event, bool onlyInStep) noexcept {
    if (buffer_.HasPending() && finished_) {
        EnsureHead();
        buffer_.Release(Needed());  // the end of input is after them
    }
    if (queued_ == 0) {
        if (mode_ == Mode::in_step && TakeInStep(event)) {
            return Took::in_step;
        }
        if (onlyInStep) {
            return Took::held_back;
        }
        if (mode_ == Mode::inspecting && !searchInside_ && claim_.end() <= end()) {
            // A packet the slow path handed out, not searched inside, is
            // done with as StepInspecting would do first, so that the next
            // one is taken in step again (else, fed in place without the
            // search, every packet after a chunk's seam took the slow path).
            AfterInspection();
            if (TakeInStep(event)) {
                return Took::in_step;
            }
        }
    } else if (onlyInStep) {
        return Took::held_back;
    }
    for (;;) {
        if (NextQueued(event)) {
            return Took::queued;
        }
        if (!buffer_.HasPending()) {
            break;
        }
        // The seam of an in-place feed is decided (on in the caller's
        // bytes), or more of it is needed: up to the end of the packet in
        // step still arriving, the rest of a header cut there, else all.
        EnsureHead();
        uint64_t upTo = ExpectedEnd();
        if (upTo != 0) {
            upTo += StreamBuffer::kSeam;
        } else if (mode_ == Mode::in_step && pos_ <= end() && end() - pos_ < kFixedHeader) {
            upTo = pos_ + kFixedHeader;
        }
        buffer_.Release(Needed(), upTo);
    }
    return Took::none;
}

// Everything but a packet in step, out of line so that the call for one
// stays short.
__attribute__((noinline)) bool StreamReader::NextQueued(ZorvelStreamEvent &event) noexcept {
    while (queued_ == 0) {
        bool moved = false;
        switch (mode_) {
        case Mode::in_step: moved = StepInStep(); break;
        case Mode::inspecting: moved = StepInspecting(); break;
        case Mode::searching: moved = StepSearching(); break;
        case Mode::done: break;
        }
        if (!moved) {
            return false;
        }
    }
    const QueuedEvent q = queue_[0];
    for (size_t i = 1; i < queued_; ++i) {
        queue_[i - 1] = queue_[i];
    }
    --queued_;
    // The fields of this version's record; a caller's larger one keeps the
    // rest.
    event.kind = q.kind;
    event.offset = q.offset;
    event.size = q.size;
    event.missing = q.missing;
    event.claimed = q.claimed;
    event.reason = q.reason;
    event.packet = nullptr;
    event.packetBytes = 0;
    event.isPrefix = 0;
    if (q.kind == ZORVEL_EVENT_PACKET) {
        event.packet = q.fromPrefixCopy ? prefix_ : at(q.offset);
        event.packetBytes = q.held;
        event.isPrefix = q.held < q.size ? 1u : 0u;
        if (!q.fromPrefixCopy) {
            saved_.Save(at(q.offset), q.offset, q.held);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events

void StreamReader::Queue(uint32_t kind, uint64_t offset, uint64_t size, uint64_t held,
                         uint64_t missing, uint64_t claimed) noexcept {
    queue_[queued_++] = {kind, offset, size, held, missing, claimed, 0, false};
}

void StreamReader::EmitPacket(uint64_t offset, uint64_t size, uint64_t held) noexcept {
    Queue(ZORVEL_EVENT_PACKET, offset, size, held, 0, 0);
    CoverTo(offset + size);
}

void StreamReader::Truncated(uint64_t offset, uint64_t missing) noexcept {
    SkipTo(offset);
    Queue(ZORVEL_EVENT_TRUNCATED, offset, end() - offset, 0, missing, 0);
    CoverTo(end());
    mode_ = Mode::done;
}

void StreamReader::SkipTo(uint64_t offset) noexcept {
    if (offset > covered_) {
        EnsureHead();
        Queue(ZORVEL_EVENT_SKIPPED, covered_, offset - covered_, 0, 0, 0);
        queue_[queued_ - 1].reason = head_.Reason();
        CoverTo(offset);
    }
}

// The head is taken from the window only when it is asked for or before
// the window moves on: most are never needed.
void StreamReader::CoverTo(uint64_t offset) noexcept {
    covered_ = offset;
    head_.Reset(offset);
}

void StreamReader::EnsureHead() noexcept {
    const uint64_t want = head_.Wanted();
    if (!head_.Complete() && want >= buffer_.base() && want < end()) {
        head_.Capture(want, at(want), static_cast<size_t>(end() - want));
    }
}

// The bytes a header cut short at covered_ lacks: those of its claim when
// its length word is there, else those of the 20-byte header.
uint64_t StreamReader::HeadTailMissing() noexcept {
    EnsureHead();
    const uint64_t present = end() - head_.offset();
    return present >= 4 ? PacketSizeOf(LoadBigEndian32(head_.bytes())) - present : kFixedHeader - present;
}

// R8: the first byte the reader may still need.
uint64_t StreamReader::Needed() const noexcept {
    uint64_t first = end();
    auto need = [&](uint64_t offset) { first = offset < first ? offset : first; };
    switch (mode_) {
    case Mode::in_step:
        need(pos_);
        if (hasClaim_ && claim_.hasFirst) {
            need(FirstNeeded());
        }
        break;
    case Mode::inspecting:
        if (searchInside_) {
            need(scan_.pos);
        }
        if (scan_.hasFirst) {
            if (scan_.firstSize <= max_ || !following_) {
                need(scan_.first);
            } else {
                need(followCopied_ ? FollowNeeded(followScan_) : followed_);
            }
        }
        break;
    case Mode::searching:
        if (candidate_ && candidateSize_ > max_ && prefixCopied_) {
            need(FollowNeeded(candidateScan_));
        } else {
            need(pos_);
        }
        break;
    case Mode::done: break;
    }
    for (size_t i = 0; i < queued_; ++i) {
        if (queue_[i].kind == ZORVEL_EVENT_PACKET && !queue_[i].fromPrefixCopy) {
            need(queue_[i].offset);
        }
    }
    return first < buffer_.base() ? buffer_.base() : first;
}

}  // namespace zorvel::stream
