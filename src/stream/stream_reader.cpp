#include "stream/stream_reader.h"

#include <algorithm>
#include <cstring>

#include "byte_view.h"
#include "header/framing.h"
#include "stream/candidate_scan.h"

namespace zorvel::stream {
namespace {

constexpr uint64_t kSlack = 64 * 1024;

// R1: a codec code the table does not know is still four characters: the
// bytes of a header read from the wrong place mostly are not.
bool PrintableCode(const uint8_t *header) noexcept {
    for (int i = 4; i < 8; ++i) {
        if (header[i] < 0x20 || header[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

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
// What the bytes say, once they are there (R1)

StreamReader::Header StreamReader::HeaderAt(uint64_t p, uint64_t *size) const noexcept {
    *size = 0;
    if (p >= end()) {
        return finished_ ? Header::short_header : Header::wait;
    }
    const uint64_t available = end() - p;
    const int32_t kind = PacketStartAt(
        at(p), available < kFixedHeader ? static_cast<size_t>(available) : kFixedHeader, kNoMaximum,
        size);
    switch (kind) {
    case ZORVEL_START_PACKET: return Header::known;
    case ZORVEL_START_UNKNOWN_CODEC: return PrintableCode(at(p)) ? Header::unknown : Header::junk;
    case ZORVEL_START_NEED_MORE: return finished_ ? Header::short_header : Header::wait;
    default: return Header::junk;
    }
}

StreamReader::Quality StreamReader::QualityAt(uint64_t q) const noexcept {
    if (q > end()) {
        return finished_ ? Quality::over : Quality::wait;
    }
    if (q == end()) {
        return finished_ ? Quality::end : Quality::wait;
    }
    uint64_t size = 0;
    switch (HeaderAt(q, &size)) {
    case Header::known: return Quality::good;
    case Header::unknown: return size <= max_ ? Quality::weak : Quality::bad;
    case Header::short_header: return Quality::tail;
    case Header::wait: return Quality::wait;
    case Header::junk: break;
    }
    return Quality::bad;
}

// R4: walks the claim's candidates from scan.pos on: a known start c in
// [offset + 1, end) whose length word's top byte is 0. Stops at the first
// confirmed one (of at most max_ bytes, its own claim within the input,
// ending at the end of input, at a known start, or exactly where this claim
// ends), or where bytes are missing. The first candidate is remembered
// until the scan is max_ bytes past it.
StreamReader::ScanStep StreamReader::ScanClaim(const Claim &claim, Scan &scan,
                                               uint64_t *found) const noexcept {
    const uint64_t to = claim.end();
    for (;;) {
        // Positions whose 20 header bytes are all here.
        const uint64_t here = end() >= kFixedHeader - 1 ? end() - (kFixedHeader - 1) : 0;
        const uint64_t limit = to < here ? to : here;
        if (scan.pos < limit) {
            scan.pos += nextCandidate_(at(scan.pos), static_cast<size_t>(limit - scan.pos));
        }
        if (scan.pos >= limit) {
            if (scan.pos < to && !finished_) {
                return ScanStep::wait;
            }
            const uint64_t stop = to < end() ? to : end();
            if (scan.hasFirst && scan.firstSize <= max_ && stop >= scan.first + max_) {
                scan.hasFirst = false;
            }
            return ScanStep::done;
        }
        const uint64_t c = scan.pos;
        uint64_t size = 0;
        if (PacketStartAt(at(c), kFixedHeader, kNoMaximum, &size) == ZORVEL_START_PACKET) {
            if (scan.hasFirst && scan.firstSize <= max_ && c >= scan.first + max_) {
                scan.hasFirst = false;
            }
            bool confirmed = false;
            if (size > max_) {
                // Not confirmed: that would pass the memory bound.
            } else if (c + size > end()) {
                if (!finished_) {
                    return ScanStep::wait;
                }
            } else if (c + size == to) {
                confirmed = true;
            } else {
                const Quality q = QualityAt(c + size);
                if (q == Quality::wait) {
                    return ScanStep::wait;
                }
                confirmed = q == Quality::end || q == Quality::good;
            }
            if (confirmed) {
                *found = c;
                return ScanStep::found;
            }
            if (!scan.hasFirst) {
                scan.hasFirst = true;
                scan.first = c;
                scan.firstSize = size;
            }
        }
        ++scan.pos;
    }
}

// R3: whether the claim of the packet in step at p (size bytes, within the
// maximum) holds a candidate whose own claim ends on a known start whose 20
// header bytes lie inside this claim too: then the claim is contradicted
// before its end has arrived, whatever its size. The answer depends only on
// the bytes inside the claim; `wait` while some of them are still to come.
StreamReader::Early StreamReader::EarlyContradiction(uint64_t p, uint64_t size) noexcept {
    auto &e = early_;
    if (e.offset != p) {
        e.offset = p;
        // Positions prescanned hold no known start.
        e.pos = prescanOffset_ == p ? prescanTo_ : p + 1;
        e.hasFirst = false;
        e.pendingCount = 0;
    }
    const uint64_t to = p + size;
    // A known start's header where a candidate ends.
    auto confirms = [&](uint64_t q) { return KnownStart(at(q)); };
    for (size_t i = 0; i < e.pendingCount;) {
        const uint64_t q = e.pending[i];
        if (q + kFixedHeader <= end()) {
            if (confirms(q)) {
                return Early::contradicted;
            }
        } else if (!finished_) {
            ++i;
            continue;
        }
        e.pending[i] = e.pending[--e.pendingCount];
    }
    // A candidate that can be confirmed inside the claim starts at least
    // 40 bytes before its end (its own 20 or more, and the header after).
    const uint64_t last = size >= 2 * kFixedHeader ? to - 2 * kFixedHeader + 1 : p;
    const uint64_t here = end() >= kFixedHeader - 1 ? end() - (kFixedHeader - 1) : 0;
    const uint64_t limit = std::min(last, here);
    while (e.pos < limit && e.pendingCount < sizeof e.pending / sizeof e.pending[0]) {
        e.pos += nextCandidate_(at(e.pos), static_cast<size_t>(limit - e.pos));
        if (e.pos >= limit) {
            break;
        }
        const uint64_t c = e.pos++;
        const uint64_t candidateSize = PacketSizeOf(LoadBigEndian32(at(c)));
        if (!e.hasFirst) {
            e.hasFirst = true;
            e.first = c;
            e.firstSize = candidateSize;
        }
        const uint64_t q = c + candidateSize;
        if (candidateSize > max_ || q + kFixedHeader > to) {
            continue;
        }
        if (q + kFixedHeader <= end()) {
            if (confirms(q)) {
                return Early::contradicted;
            }
        } else if (!finished_) {
            e.pending[e.pendingCount++] = q;
        }
    }
    const bool scanned = e.pos >= last || (finished_ && e.pos >= limit);
    return scanned && e.pendingCount == 0 ? Early::stands : Early::wait;
}

// ---------------------------------------------------------------------------
// In step (R2, R3), and inside what was taken (R4)

bool StreamReader::StepInStep() noexcept {
    if (pos_ == end() && finished_) {
        mode_ = Mode::done;
        return false;
    }
    uint64_t size = 0;
    const Header h = HeaderAt(pos_, &size);
    if (h == Header::wait) {
        return false;
    }
    if (h == Header::known) {
        // A known start in step is taken (or contradicted early): the
        // previous packet's claim stands, its inside is not needed again.
        claim_.hasFirst = false;
        if (searchInside_ && size <= max_) {
            const Early early = EarlyContradiction(pos_, size);
            if (early == Early::wait && !finished_) {
                return false;
            }
            if (early == Early::contradicted) {
                // Decided before its end: not handed out; the search starts
                // at its first candidate, as the inspection's would.
                SkipTo(pos_);
                const Claim doubt{pos_, size, true, early_.first, early_.firstSize, Doubt::header};
                SearchFrom(early_.first, &doubt);
                return true;
            }
        }
        const uint64_t want = size <= max_ ? size : ZORVEL_PACKET_READ_LIMIT;
        if (end() - pos_ >= want) {
            SkipTo(pos_);
            EmitPacket(pos_, size, want);
        } else if (!finished_) {
            return false;
        }
        // (Cut short by the end of input: the claim alone is decided.)
        Inspect(pos_, size);
        return true;
    }
    if (h == Header::unknown && size <= max_) {
        const Quality q = QualityAt(pos_ + size);
        if (q == Quality::wait) {
            return false;
        }
        if (q == Quality::end || q == Quality::good || q == Quality::tail) {
            SkipTo(pos_);
            EmitPacket(pos_, size, size);
            Inspect(pos_, size);
            return true;
        }
    }
    // A header cut short by the end of input: the packet before it ends
    // where the next one began, its claim stands (a start inside it that
    // the end of input cuts is its payload more likely than a packet).
    if (h == Header::short_header) {
        Truncated(pos_, HeadTailMissing());
        return true;
    }
    // The header here is not taken: the previous packet's claim is in doubt.
    if (hasClaim_ && claim_.hasFirst) {
        Claim doubt = claim_;
        doubt.doubt = Doubt::header;
        SearchFrom(doubt.first, &doubt);
        return true;
    }
    SearchFrom(pos_, nullptr);
    return true;
}

// A packet was taken at offset (handed out, or a claim the input ends
// inside): its inside is searched before anything after it.
void StreamReader::Inspect(uint64_t offset, uint64_t size) noexcept {
    claim_ = Claim{offset, size, false, 0, 0, Doubt::none};
    hasClaim_ = true;
    // Positions prescanned hold no known start: the scan goes on after them.
    const uint64_t from = prescanOffset_ == offset && size <= max_ ? prescanTo_ : offset + 1;
    scan_ = Scan{from, false, 0, 0};
    following_ = false;
    mode_ = Mode::inspecting;
    if (!searchInside_ && size <= max_) {
        // Not searched now; its bytes are kept for the search after it.
        scan_.hasFirst = true;
        scan_.first = offset + 1;
        return;
    }
    // Most packets hold no known start at all: when every position of the
    // claim is here, one scan tells, and the packet's claim is settled at
    // once (what ScanClaim would find, without its bookkeeping).
    const uint64_t to = offset + size;
    if (searchInside_ && to + (kFixedHeader - 1) <= end() &&
        nextCandidate_(at(from), static_cast<size_t>(to - from)) == to - from) {
        AfterInspection();
    }
    // (Otherwise a candidate, or bytes still to come: the scan decides.)
}

bool StreamReader::StepInspecting() noexcept {
    if (!searchInside_) {
        if (claim_.end() > end() && !finished_) {
            return false;  // passing over it
        }
        AfterInspection();
        return true;
    }
    uint64_t found = 0;
    const ScanStep step = ScanClaim(claim_, scan_, &found);
    FollowFirst();
    switch (step) {
    case ScanStep::wait: return false;
    case ScanStep::found: {
        Claim doubt = claim_;
        doubt.hasFirst = scan_.hasFirst;
        doubt.first = scan_.first;
        doubt.firstSize = scan_.firstSize;
        doubt.doubt = Doubt::header;
        SearchFrom(scan_.hasFirst ? scan_.first : found, &doubt);
        return true;
    }
    case ScanStep::done: AfterInspection(); return true;
    }
    return false;
}

// Decides a first candidate above the maximum as far as the bytes allow.
void StreamReader::FollowFirst() noexcept {
    if (!scan_.hasFirst || scan_.firstSize <= max_) {
        return;
    }
    if (!following_ || followed_ != scan_.first) {
        following_ = true;
        followed_ = scan_.first;
        followScan_ = Scan{scan_.first + 1, false, 0, 0};
        followCopied_ = false;
    }
    if (!followCopied_ && end() - followed_ >= ZORVEL_PACKET_READ_LIMIT) {
        std::memcpy(prefix_, at(followed_), ZORVEL_PACKET_READ_LIMIT);
        followCopied_ = true;
    }
    uint64_t found = 0;
    (void)ScanClaim(Claim{followed_, scan_.firstSize, false, 0, 0, Doubt::none}, followScan_, &found);
}

// What the first candidate of the claim (in step: of the previous packet)
// still needs of the window.
uint64_t StreamReader::FirstNeeded() const noexcept {
    if (claim_.firstSize <= max_ || !following_ || followed_ != claim_.first) {
        return claim_.first;
    }
    return followCopied_ ? FollowNeeded(followScan_) : followed_;
}

// A start above the maximum that is passed over needs of the window only
// what its scan may still go back to: its first candidate within the
// maximum, or the scan's position.
uint64_t StreamReader::FollowNeeded(const Scan &scan) const noexcept {
    return scan.hasFirst && scan.firstSize <= max_ && scan.first < scan.pos ? scan.first : scan.pos;
}

// R5: nothing inside contradicts the claim: in step after it, or, when the
// input ends inside it, a search from its first candidate or a truncated
// end.
void StreamReader::AfterInspection() noexcept {
    claim_.hasFirst = scan_.hasFirst;
    claim_.first = scan_.first;
    claim_.firstSize = scan_.firstSize;
    if (claim_.end() > end()) {
        // Only after the end of input: a scan that is done has seen the
        // claim's end otherwise.
        Claim doubt = claim_;
        doubt.doubt = Doubt::cut;
        if (doubt.hasFirst) {
            SearchFrom(doubt.first, &doubt);
        } else {
            Truncated(doubt.offset, doubt.end() - end());
        }
        return;
    }
    mode_ = Mode::in_step;
    pos_ = claim_.end();
}

// ---------------------------------------------------------------------------
// The search (R6), deciding a claim in doubt (R5)

void StreamReader::SearchFrom(uint64_t p, const Claim *doubt) noexcept {
    mode_ = Mode::searching;
    pos_ = p;
    hasClaim_ = doubt != nullptr;
    if (doubt != nullptr) {
        claim_ = *doubt;
    }
    candidate_ = false;
    if (doubt != nullptr && doubt->hasFirst && p == doubt->first && doubt->firstSize > max_ &&
        following_ && followed_ == p) {
        // Decided alongside so far: the search goes on with it.
        candidate_ = true;
        candidateSize_ = doubt->firstSize;
        candidateScan_ = followScan_;
        prefixCopied_ = followCopied_;
    }
    following_ = false;
}

// A packet is taken at `taken`: first what that does to the claim in doubt.
void StreamReader::Settle(uint64_t taken) noexcept {
    if (hasClaim_ && taken < claim_.end()) {
        Queue(ZORVEL_EVENT_DAMAGED, claim_.offset, taken - claim_.offset, 0, 0, claim_.size);
        CoverTo(taken);
    }
    hasClaim_ = false;
    SkipTo(taken);
}

bool StreamReader::StepSearching() noexcept {
    for (;;) {
        if (!candidate_) {
            // The next known start.
            while (pos_ + kFixedHeader <= end() && !MayStartCodec(at(pos_)[4])) {
                ++pos_;
            }
            if (pos_ + kFixedHeader > end()) {
                if (!finished_) {
                    return false;
                }
                EndOfSearch();
                return true;
            }
            uint64_t size = 0;
            if (PacketStartAt(at(pos_), kFixedHeader, kNoMaximum, &size) != ZORVEL_START_PACKET) {
                ++pos_;
                continue;
            }
            candidate_ = true;
            candidateSize_ = size;
            prefixCopied_ = false;
            candidateScan_ = Scan{pos_ + 1, false, 0, 0};
        }
        const uint64_t p = pos_;
        const uint64_t size = candidateSize_;
        const Claim claim{p, size, false, 0, 0, Doubt::none};
        if (size > max_ && !prefixCopied_ && end() - p >= ZORVEL_PACKET_READ_LIMIT) {
            std::memcpy(prefix_, at(p), ZORVEL_PACKET_READ_LIMIT);
            prefixCopied_ = true;
        }
        uint64_t found = 0;
        const ScanStep step = ScanClaim(claim, candidateScan_, &found);
        if (step == ScanStep::wait) {
            return false;
        }
        if (size <= max_) {
            candidate_ = false;
            if (step == ScanStep::found) {
                ++pos_;  // a confirmed start inside it wins
                continue;
            }
            Settle(p);
            if (p + size <= end()) {
                EmitPacket(p, size, size);
            }
            Inspect(p, size);
            return true;
        }
        // Above the maximum: passed over, taken when its end is plausible.
        if (step == ScanStep::found) {
            candidate_ = false;
            pos_ = candidateScan_.hasFirst && candidateScan_.firstSize <= max_ ? candidateScan_.first
                                                                               : found;
            continue;
        }
        const Quality q = QualityAt(p + size);
        if (q == Quality::wait) {
            return false;
        }
        candidate_ = false;
        if (q == Quality::over && candidateScan_.hasFirst && candidateScan_.firstSize <= max_) {
            // The input ends inside it: its first candidate may be a packet
            // still (as when the same claim is met in step).
            pos_ = candidateScan_.first;
            continue;
        }
        if (q != Quality::end && q != Quality::good && q != Quality::weak && q != Quality::tail) {
            pos_ = p + size;
            continue;
        }
        Settle(p);
        Queue(ZORVEL_EVENT_PACKET, p, size, ZORVEL_PACKET_READ_LIMIT, 0, 0);
        queue_[queued_ - 1].fromPrefixCopy = true;
        CoverTo(p + size);
        claim_ = Claim{p, size, false, 0, 0, Doubt::none};
        hasClaim_ = true;
        following_ = false;
        mode_ = Mode::in_step;
        pos_ = p + size;
        return true;
    }
}

void StreamReader::EndOfSearch() noexcept {
    if (hasClaim_ && claim_.doubt == Doubt::cut) {
        Truncated(claim_.offset, claim_.end() - end());
    } else {
        SkipTo(end());
        mode_ = Mode::done;
    }
    hasClaim_ = false;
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
