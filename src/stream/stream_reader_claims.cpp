// The reader's judgement of the bytes in step: what a header says, whether a
// claim stands, and the look inside what was taken; its slow path.
#include "stream/stream_reader.h"

#include <algorithm>

#include "byte_view.h"
#include "header/framing.h"
#include "stream/candidate_scan.h"

namespace zorvel::stream {
namespace {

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

}  // namespace zorvel::stream
