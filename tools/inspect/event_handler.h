// What the inspector does with each event of a stream (a packet, skipped
// bytes, a truncated end, a damaged packet): filter, decode, print or count. One handler per
// input, or per piece of an input under --jobs; what it produced waits in
// order until WriteTo, so pieces decoded apart come out as one pass would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "inspect_options.h"
#include "packet_decode.h"
#include "packet_facts.h"
#include "packet_json.h"
#include "stream_summary.h"
#include "timeline.h"

namespace zorvel::inspect {

// What --summary and --timeline count, and where the input's time stood.
struct Totals {
    explicit Totals(const InspectOptions &options);
    void Merge(const Totals &later);

    StreamSummary summary;
    Timeline timeline;

    // The last packet with a known time so far, in stream order, whether or
    // not the choices kept it: damage lines are dated by it.
    struct Dated {
        bool known = false;
        uint32_t input = 0;
        int64_t milliseconds = 0;
    } lastDated;
};

class EventHandler {
public:
    // `name`: the input as messages name it, the `ordinal`-th of the run;
    // `tag`: set when lines carry the input's name. `bytes`: the whole
    // input when it is in memory (a mapped file), so that a skipped range
    // can be diagnosed; null for a pipe.
    EventHandler(const InspectOptions &options, uint32_t ordinal, std::string name, const std::string *tag,
                 const uint8_t *bytes = nullptr, uint64_t size = 0);

    void OnPacket(uint64_t offset, const uint8_t *bytes, size_t available);
    // `reason`: the reader's diagnosis of the bytes at offset, 0 when it gave none.
    void OnSkipped(uint64_t offset, uint64_t size, int32_t reason = ZORVEL_REASON_NONE);
    void OnTruncated(uint64_t offset, uint64_t present, uint64_t missing);
    // The claim at `offset` really covered `covered` bytes, not the
    // `claimed` 4 + L of its length word: of the packet handed out last, or
    // of none (decided before its end, or the input ended inside it).
    void OnDamaged(uint64_t offset, uint64_t covered, uint64_t claimed);

    // The input held damage: a malformed or damaged packet, skipped bytes or
    // a truncated end, whether or not the choices showed it.
    bool Damaged() const { return damaged_; }
    // Standard output's part and standard error's, in the order they came.
    // `before`: what the run counted over the bytes before this handler's,
    // when they were decoded apart (the earlier pieces under --jobs); it
    // dates the damage lines that come before this handler's first packet
    // with a time. Without it, or without a time in it, they are shown.
    void WriteTo(std::FILE *out, std::FILE *err, const Totals *before = nullptr);
    // Bytes of output waiting.
    size_t Pending() const;

    Totals &Counted();

private:
    // Whether a damage line is shown: inside the --since/--until window by
    // the time of the last packet before it that had one, or left out.
    enum class Shown { yes, no, later };
    Shown DamageShown() const;
    // What a damage line adds to the totals once it is shown: plain values,
    // so that damage costs no allocation beside its message.
    struct Count {
        // unseen: a damaged claim never handed out as a packet.
        enum class Kind { none, skipped, truncated, damaged, unseen } kind = Kind::none;
        uint64_t offset = 0, size = 0, extra = 0;  // skipped: size, reason; truncated: present,
                                                   // missing; damaged, unseen: covered, claimed
        void To(Totals &totals) const;
    };
    // Ends the output so far with the damage line made in damageLine_ and
    // the message in message_ (none when empty).
    void Damage(Shown shown, const Count &count);
    // Starts message_ for the next Damage: "zorvel-inspect: NAME: ".
    std::string &Message();
    void TextLine(size_t from);
    // Counts the last packet, held until the event after it could correct its size.
    void CountHeld();
    // The last packet, when `ofLast`, covered only `covered` bytes.
    void CorrectLast(bool ofLast, uint64_t covered);

    struct Piece {
        std::string out;   // lines before the damage line
        std::string line;  // the damage line, if lines are printed
        std::string err;   // its message
        Shown shown = Shown::yes;
        Count count;       // for a piece shown later
        bool packet = false;  // the line is a malformed packet's, counted from `facts`
        PacketFacts facts;
    };

    // The last packet handed out, for the damaged or truncated event that may follow it.
    struct Last {
        bool present = false;
        uint64_t offset = 0;
        bool decoded = false;  // had a class, codec and time
        bool chosen = false;   // the choices kept it
    };

    const InspectOptions &options_;
    std::string name_;
    const uint8_t *input_;
    uint64_t inputSize_;
    LineOptions lineOptions_;
    recording::Packet packet_;
    recording::DecodedPacket decoded_;
    uint32_t ordinal_;
    JsonLines json_;          // lines not yet written, as JSON
    JsonLines damageLine_;    // the damage line being made
    std::string text_;        // or as text
    std::vector<Piece> done_; // earlier output, each part ended by a damage line and its message
    size_t doneSize_ = 0;     // bytes waiting in done_
    std::string message_;     // the next damage line's message
    Totals totals_;
    Last last_;
    bool heldWaiting_ = false;
    PacketFacts held_;
    bool damaged_ = false;
};

}  // namespace zorvel::inspect
