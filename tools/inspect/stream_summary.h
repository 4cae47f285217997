// Totals over every input of one run, for --summary: time span, packets and
// rates per codec and class, alerts, pauses, clock jumps and damage.
//
// A clock jump is a step between consecutive packets of one class (in one
// input, in stream order) that goes back in time or forward by more than a
// day: a camera's clock set anew, or a header damaged into another date. It
// is reported as such and never as a pause, and the time on either side of
// it is measured apart: the duration and the rates are over the time the
// packets were sent, not over the years between two dates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "packet_facts.h"

namespace zorvel::inspect {

// A packet's time in milliseconds since the epoch; milliseconds above 999
// (no sound packet has them) count as 999, so a packet stays in its second.
inline int64_t PacketMilliseconds(const PacketFacts &facts) {
    return int64_t{facts.utc} * 1000 + (facts.milliseconds > 999 ? 999 : facts.milliseconds);
}

class StreamSummary {
public:
    // Pauses are gaps longer than pauseMilliseconds between consecutive
    // packets of one class.
    explicit StreamSummary(int64_t pauseMilliseconds = 2000);

    // Every packet, range and end that follows belongs to this input, the
    // ordinal-th of the run (its place among the inputs, counted from 0).
    void StartInput(uint32_t ordinal, const std::string &name);

    // Per packet: no allocation, a handful of comparisons.
    void AddPacket(const PacketFacts &facts);
    void AddSkipped(const SkippedRange &range);
    void AddTruncated(const TruncatedEnd &end);
    // A packet counted by AddPacket (with the bytes it covered) that a later
    // packet contradicted.
    void AddDamaged(const DamagedPacket &damaged);
    // A damaged packet the reader never handed out (decided before its
    // claim's end, or the input ended inside its claim): a packet of no
    // class with the bytes it covered; AddDamaged lists it.
    void AddUnseenPacket(uint64_t covered);

    // Appends what `later` counted over the bytes that follow this one's in
    // the run (the next --jobs chunk, or the next input): the result is what
    // one summary fed with both in turn would hold.
    void Merge(const StreamSummary &later);

    nlohmann::ordered_json ToJson() const;
    std::string ToText() const;

    // Alert kinds, in the order they are printed.
    enum Alert { kWindows, kPolygons, kTemperature, kDigitalOutputs, kAlertKinds };

private:
    static constexpr size_t kClasses = 4;   // index: ZORVEL_MEDIA_* value
    static constexpr size_t kReasons = 16;  // index: ZORVEL_REASON_* value
    static constexpr int64_t kNoTime = INT64_MIN;

    struct Tally {
        uint64_t packets = 0;
        uint64_t bytes = 0;
    };
    struct Span {  // earliest and latest time, in milliseconds
        int64_t earliest = INT64_MAX;
        int64_t latest = INT64_MIN;
        bool empty() const { return earliest > latest; }
        void Add(int64_t time);
        void Add(const Span &other);
    };
    // A packet with a known time, to measure gaps from.
    struct Mark {
        uint32_t input = 0;
        uint64_t offset = 0;
        int64_t time = kNoTime;
        bool present() const { return time != kNoTime; }
    };
    // The packets of one class or one codec in stream order: the first and
    // last with a known time, and the stretches of time between clock jumps
    // (the last one still growing).
    struct Series {
        Mark first, last;
        std::vector<Span> spans;
        // How a packet's time stepped from the last one's: the first of its
        // input; forward, by no more than the pause threshold or by more
        // (a pause); back by up to a day; by more than a day either way.
        // The last two are clock jumps, and end a stretch of time (as a new
        // input does): the time between two stretches is not counted, and
        // time covered twice after a step back is counted once.
        enum class Step { first, within, pause, back, jump };
        static bool Joins(Step step) { return step == Step::within || step == Step::pause; }
        // The common case, inline: the next packet of the input is no more
        // than `limit` later than the last, and extends its stretch.
        bool Continues(uint32_t input, int64_t time, int64_t limit) const {
            return last.time != kNoTime && last.input == input && time >= last.time && time - last.time <= limit;
        }
        void Extend(uint64_t offset, int64_t time) {
            spans.back().latest = time;  // a stretch never steps back: its last time is its latest
            last.offset = offset;
            last.time = time;
        }
        // Takes the next packet's time; says how it stepped from the last.
        Step Add(uint32_t input, uint64_t offset, int64_t time, int64_t pauseMilliseconds);
        void Merge(const Series &later);
        static Step StepOf(const Mark &from, const Mark &to, int64_t pauseMilliseconds);
    };
    struct CodecTally {
        uint32_t codecType;
        uint32_t mediaClass;
        Tally tally;
        Series series;
    };
    struct Pause {  // a pause or a clock jump
        uint32_t mediaClass;
        uint32_t input;
        Mark from, to;
    };
    struct Located {  // a skipped range, truncated end or damaged packet, and its input
        uint32_t input;
        uint64_t offset, size, extra;  // skipped: size, reason; truncated: present, missing;
                                       // damaged: covered, claimed
    };

    void NoteStep(Series::Step step, uint32_t mediaClass, const Mark &from, const Mark &to);
    // Classes interleave, but within one a stream keeps to a codec or two:
    // the last codec found for the class is tried first, inline.
    CodecTally &CodecOf(uint32_t codecType, uint32_t mediaClass) {
        const size_t last = lastCodec_[mediaClass];
        if (last < byCodec_.size() && byCodec_[last].codecType == codecType) {
            return byCodec_[last];
        }
        return FindCodec(codecType, mediaClass);
    }
    CodecTally &FindCodec(uint32_t codecType, uint32_t mediaClass);
    std::string InputName(uint32_t ordinal) const;

    int64_t pauseMilliseconds_;
    uint32_t input_ = 0;
    std::vector<std::pair<uint32_t, std::string>> inputs_;  // ordinal, name; in run order

    Tally all_;
    Span time_;
    std::array<Tally, kClasses> byClass_{};
    // A stream holds a handful of codecs: a short list searched by value
    // costs less per packet than a map.
    std::vector<CodecTally> byCodec_;
    std::array<size_t, kClasses> lastCodec_{};  // per class: where its last codec was found
    std::array<uint64_t, kAlertKinds> alerts_{};  // packets carrying each kind
    std::array<Span, kAlertKinds> alertTimes_{};

    // Per class: its packets' times in stream order; the first mark lets a
    // merge find the pause or jump across a chunk border.
    std::array<Series, kClasses> series_{};
    std::vector<Pause> pauses_;
    std::vector<Pause> jumps_;

    std::array<Tally, kReasons> malformed_{};
    uint64_t skippedBytes_ = 0;
    std::vector<Located> skipped_;
    std::vector<Located> truncated_;
    std::vector<Located> damaged_;
};

}  // namespace zorvel::inspect
