// A slow, whole-stream model of the stream reader's rules, written for
// clarity, not speed: every question is answered from the whole stream at
// once, with plain loops. fuzz_reader_model holds the library's reader,
// fed in chunks, against it event for event.
//
// The rules are R1 to R9 of the comment of ZorvelReader in zorvel.h; each
// part below cites the one it models. The model's own words:
//   H(p)   the header at p (R1): KNOWN, UNKNOWN, SHORT (fewer than 20 bytes
//          left, nothing ruled out) or JUNK.
//   Q(q)   what lies where a claim ends: END (exactly the end of input),
//          GOOD (a known start), WEAK (an unknown start within the
//          maximum), TAIL (a SHORT header), OVER (past the end) or BAD.
//   "first" the claim's first candidate as remembered (R5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorvel.h"

namespace zorvel::fuzz {

struct ModelEvent {
    uint32_t kind;
    uint64_t offset, size, missing, claimed, held;
    int32_t reason;
    bool operator==(const ModelEvent &) const = default;
};

class ReaderModel {
public:
    ReaderModel(const uint8_t *stream, uint64_t size, uint64_t maxPacketSize, bool searchInside)
        : s_(stream), n_(size), m_(maxPacketSize), inside_(searchInside) {}

    std::vector<ModelEvent> Run() {
        State state{Mode::in_step, 0, {}, {}};
        while (state.mode != Mode::done) {
            state = state.mode == Mode::in_step ? InStep(state) : Search(state);
        }
        return out_;
    }

private:
    enum class H { junk, known, unknown, shortHeader };
    enum class Q { end, over, good, weak, tail, bad };
    enum class Mode { in_step, search, done };
    enum class Doubt { none, header, cut };

    struct Claim {
        uint64_t offset = 0, size = 0;
        std::optional<uint64_t> first;
        Doubt doubt = Doubt::none;
        uint64_t end() const { return offset + size; }
    };
    struct State {
        Mode mode;
        uint64_t pos;
        std::optional<Claim> claim;  // in step: the previous packet; search: the claim in doubt
        std::optional<uint64_t> unused;
    };
    struct Scan {
        std::optional<uint64_t> confirmed, first;
        uint64_t firstSize = 0;
    };

    uint32_t Word(uint64_t p) const {
        return (uint32_t{s_[p]} << 24) | (uint32_t{s_[p + 1]} << 16) | (uint32_t{s_[p + 2]} << 8) | s_[p + 3];
    }

    // R1.
    H Header(uint64_t p, uint64_t *size) const {
        *size = 0;
        if (p >= n_) return H::shortHeader;
        if (n_ - p >= 4 && Word(p) < 16) return H::junk;
        if (n_ - p < 20) return H::shortHeader;
        uint64_t packetSize = 0;
        const int32_t kind = Zorvel_CheckPacketStart(s_ + p, 20, UINT64_MAX, &packetSize);
        *size = packetSize;
        if (kind == ZORVEL_START_PACKET) return H::known;
        if (kind == ZORVEL_START_UNKNOWN_CODEC) {
            for (int i = 4; i < 8; ++i) {
                if (s_[p + i] < 0x20 || s_[p + i] > 0x7E) return H::junk;
            }
            return H::unknown;
        }
        return H::junk;
    }

    Q At(uint64_t q) const {
        if (q == n_) return Q::end;
        if (q > n_) return Q::over;
        uint64_t size;
        switch (Header(q, &size)) {
        case H::known: return Q::good;
        case H::unknown: return size <= m_ ? Q::weak : Q::bad;
        case H::shortHeader: return Q::tail;
        case H::junk: return Q::bad;
        }
        return Q::bad;
    }

    // R4: a known start whose length word's top byte is 0.
    bool Candidate(uint64_t c, uint64_t *size) const {
        return c + 20 <= n_ && s_[c] == 0 && Header(c, size) == H::known;
    }

    bool Confirmed(uint64_t c, uint64_t size, const Claim &claim) const {
        if (c + size > n_) return false;
        const Q q = At(c + size);
        return q == Q::end || q == Q::good || c + size == claim.end();
    }

    // R4, R5: the claim's candidates in order: the first confirmed one, and
    // the first one as remembered where the scan stopped.
    Scan ScanClaim(const Claim &claim) const {
        Scan scan;
        const uint64_t to = claim.end();
        uint64_t c = claim.offset + 1;
        for (; c < to && c + 20 <= n_; ++c) {
            uint64_t size;
            if (!Candidate(c, &size)) continue;
            if (scan.first && scan.firstSize <= m_ && c >= *scan.first + m_) scan.first.reset();
            if (size <= m_ && Confirmed(c, size, claim)) {
                scan.confirmed = c;
                return scan;
            }
            if (!scan.first) {
                scan.first = c;
                scan.firstSize = size;
            }
        }
        const uint64_t stop = to < n_ ? to : n_;
        if (scan.first && scan.firstSize <= m_ && stop >= *scan.first + m_) scan.first.reset();
        return scan;
    }

    // R3: a claim within max holds a candidate whose claim ends on a known
    // start that lies inside it whole: contradicted without its end. *first
    // is the claim's first candidate.
    bool Early(uint64_t o, uint64_t s, uint64_t *first) const {
        std::optional<uint64_t> f;
        for (uint64_t c = o + 1; c < o + s && c + 20 <= n_; ++c) {
            uint64_t size, next;
            if (!Candidate(c, &size)) continue;
            if (!f) f = c;
            const uint64_t q = c + size;
            if (size <= m_ && q + 20 <= o + s && q + 20 <= n_ && Header(q, &next) == H::known) {
                *first = *f;
                return true;
            }
        }
        return false;
    }

    void Emit(uint32_t kind, uint64_t offset, uint64_t size, uint64_t missing, uint64_t claimed,
              uint64_t held) {
        int32_t reason = 0;
        if (kind == ZORVEL_EVENT_SKIPPED) reason = Reason(offset);
        out_.push_back({kind, offset, size, missing, claimed, held, reason});
    }

    // The reason of a skipped range, from its first 20 bytes.
    int32_t Reason(uint64_t p) const {
        const uint64_t left = n_ - p;
        if (left < 4) return ZORVEL_REASON_SHORT_BUFFER;
        const uint32_t word = Word(p);
        if (word < 16) return ZORVEL_REASON_LENGTH_BELOW_16;
        if (left < 20) return ZORVEL_REASON_SHORT_BUFFER;
        if (16 + 4 * uint32_t{s_[p + 19]} > word) return ZORVEL_REASON_EXTENSION_PAST_LENGTH;
        uint64_t size;
        return Zorvel_CheckPacketStart(s_ + p, 20, UINT64_MAX, &size) == ZORVEL_START_PACKET
                   ? ZORVEL_REASON_NONE
                   : ZORVEL_REASON_UNKNOWN_CODEC;
    }

    void SkipTo(uint64_t p) {
        if (p > covered_) {
            Emit(ZORVEL_EVENT_SKIPPED, covered_, p - covered_, 0, 0, 0);
            covered_ = p;
        }
    }

    void Truncated(uint64_t offset, uint64_t missing) {
        SkipTo(offset);
        Emit(ZORVEL_EVENT_TRUNCATED, offset, n_ - offset, missing, 0, 0);
        covered_ = n_;
    }

    static uint64_t TailMissing(const ReaderModel &m, uint64_t q) {
        const uint64_t present = m.n_ - q;
        return present >= 4 ? uint64_t{4} + m.Word(q) - present : 20 - present;
    }

    // R5: a packet taken at t: first what it does to the claim in doubt.
    void Settle(const std::optional<Claim> &doubt, uint64_t t) {
        if (doubt && t < doubt->end()) {
            Emit(ZORVEL_EVENT_DAMAGED, doubt->offset, t - doubt->offset, 0, doubt->size, 0);
            covered_ = t;
        }
        SkipTo(t);
    }

    // After a packet (offset, size) was handed out, or a claim the input
    // ends inside: its inside decides what comes next (R4, R5).
    State AfterTaking(uint64_t offset, uint64_t size, bool searchedAlready) {
        Claim claim{offset, size, {}, Doubt::none};
        Scan scan;
        if (inside_ && !searchedAlready) {
            scan = ScanClaim(claim);
        } else if (!inside_ && size <= m_) {
            scan.first = offset + 1;
        }
        claim.first = scan.first;
        if (scan.confirmed) {
            claim.doubt = Doubt::header;
            return {Mode::search, scan.first ? *scan.first : *scan.confirmed, claim, {}};
        }
        if (claim.end() > n_) {
            claim.doubt = Doubt::cut;
            if (claim.first) return {Mode::search, *claim.first, claim, {}};
            Truncated(offset, claim.end() - n_);
            return {Mode::done, 0, {}, {}};
        }
        return {Mode::in_step, claim.end(), claim, {}};
    }

    // R2, R3.
    State InStep(const State &state) {
        const uint64_t pos = state.pos;
        if (pos == n_) return {Mode::done, 0, {}, {}};
        uint64_t size;
        const H h = Header(pos, &size);
        if (h == H::known) {
            uint64_t first;
            if (inside_ && size <= m_ && Early(pos, size, &first)) {
                SkipTo(pos);
                return {Mode::search, first, Claim{pos, size, first, Doubt::header}, {}};
            }
            if (size <= m_) {
                if (pos + size <= n_) {
                    SkipTo(pos);
                    Emit(ZORVEL_EVENT_PACKET, pos, size, 0, 0, size);
                    covered_ = pos + size;
                }
                return AfterTaking(pos, size, false);
            }
            SkipTo(pos);
            if (n_ - pos >= ZORVEL_PACKET_READ_LIMIT) {
                Emit(ZORVEL_EVENT_PACKET, pos, size, 0, 0, ZORVEL_PACKET_READ_LIMIT);
                covered_ = pos + size;
            }
            return AfterTaking(pos, size, false);
        }
        if (h == H::unknown && size <= m_) {
            const Q q = At(pos + size);
            if (q == Q::end || q == Q::good || q == Q::tail) {
                SkipTo(pos);
                Emit(ZORVEL_EVENT_PACKET, pos, size, 0, 0, size);
                covered_ = pos + size;
                return AfterTaking(pos, size, false);
            }
        }
        if (h == H::shortHeader) {
            Truncated(pos, TailMissing(*this, pos));
            return {Mode::done, 0, {}, {}};
        }
        if (state.claim && state.claim->first) {
            Claim doubt = *state.claim;
            doubt.doubt = Doubt::header;
            return {Mode::search, *doubt.first, doubt, {}};
        }
        return {Mode::search, pos, {}, {}};
    }

    // R6.
    State Search(const State &state) {
        uint64_t p = state.pos;
        const std::optional<Claim> &doubt = state.claim;
        for (;;) {
            if (p + 20 > n_) return EndOfSearch(doubt);
            uint64_t size;
            if (Header(p, &size) != H::known) {
                ++p;
                continue;
            }
            const Scan scan = ScanClaim(Claim{p, size, {}, Doubt::none});
            if (size <= m_) {
                if (scan.confirmed) {
                    ++p;
                    continue;
                }
                Settle(doubt, p);
                if (p + size <= n_) {
                    Emit(ZORVEL_EVENT_PACKET, p, size, 0, 0, size);
                    covered_ = p + size;
                }
                return AfterTaking(p, size, false);
            }
            if (scan.confirmed) {
                // On at its first candidate within max, or at the confirmed one.
                p = scan.first && scan.firstSize <= m_ ? *scan.first : *scan.confirmed;
                continue;
            }
            const Q q = At(p + size);
            if (q == Q::over && scan.first && scan.firstSize <= m_) {
                p = *scan.first;
                continue;
            }
            if (q != Q::end && q != Q::good && q != Q::weak && q != Q::tail) {
                p += size;
                continue;
            }
            Settle(doubt, p);
            Emit(ZORVEL_EVENT_PACKET, p, size, 0, 0, ZORVEL_PACKET_READ_LIMIT);
            covered_ = p + size;
            return {Mode::in_step, p + size, Claim{p, size, {}, Doubt::none}, {}};
        }
    }

    // R5: nothing taken inside a claim the input ends inside.
    State EndOfSearch(const std::optional<Claim> &doubt) {
        if (doubt && doubt->doubt == Doubt::cut) {
            Truncated(doubt->offset, doubt->end() - n_);
        } else {
            SkipTo(n_);
        }
        return {Mode::done, 0, {}, {}};
    }

    const uint8_t *s_;
    uint64_t n_, m_;
    bool inside_;
    uint64_t covered_ = 0;
    std::vector<ModelEvent> out_;
};

}  // namespace zorvel::fuzz
