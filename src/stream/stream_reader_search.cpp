// The reader after damage: the search for the next packet and the decision
// of a claim in doubt; its slow path.
#include "stream/stream_reader.h"

#include <algorithm>

#include "byte_view.h"
#include "header/framing.h"
#include "stream/candidate_scan.h"

namespace zorvel::stream {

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

}  // namespace zorvel::stream
