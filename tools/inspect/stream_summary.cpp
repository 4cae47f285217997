/*
 * Gathers counts, times and damage from a stream of packets and reports them as JSON or as text.
 * StartInput sets the input that later additions are filed under, so it comes before them. Timed
 * packets extend one series for their media class and one for their codec; a series splits its
 * times into spans where the clock is set anew, and those spans give the active time behind the
 * rates. Parts counted apart are joined by Merge, which has to be called in stream order because
 * it judges the step across the border. ToText renders what ToJson returns, so a renamed key has
 * to change in both.
 */
#include "stream_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "counted_nouns.h"
#include "fact_names.h"
#include "text_words.h"
#include "time_text.h"

namespace zorvel::inspect {
namespace {

using Json = nlohmann::ordered_json;

// Indexed by alert kind, in the order of the `alerts` array in AddPacket; the words below follow
// the same order. ToText finds its entries by these keys, so all three lists change together.
constexpr const char *kAlertKeys[] = {"windows", "polygons", "temperature", "digitalOutputs"};
constexpr const char *kAlertWords[] = {"motion windows", "polygons", "temperature", "digital outputs"};

// The milliseconds are ignored when nothing is present, so callers may pass the bounds of an empty
// span.
Json OptionalTime(bool present, int64_t milliseconds) {
    return present ? TimeJson(milliseconds) : Json(nullptr);
}

// Six significant digits, with an exponent for large values: 29.97 stays "29.97", while 1234567
// becomes "1.23457e+06".
std::string Rate(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

// There is no check for an empty span, though the first time arrives here too. The bounds of an
// empty span must therefore be such that any time replaces both.
void StreamSummary::Span::Add(int64_t time) {
    earliest = std::min(earliest, time);
    latest = std::max(latest, time);
}

// The result also takes in whatever lies between the two: 10 to 20 joined with 40 to 50 becomes 10
// to 50.
void StreamSummary::Span::Add(const Span &other) {
    earliest = std::min(earliest, other.earliest);
    latest = std::max(latest, other.latest);
}

// Beyond a day forward, or any step back: no pause, a clock set anew.
constexpr int64_t kDayMilliseconds = 86'400'000;

// With a pause length of 5000, a gap of 5000 is still within and 5001 is a pause; -1 is a step
// back, and 86,400,001 either way is a jump. The jump test comes first, so a gap of more than a
// day is never a pause, even if the pause length is greater.
StreamSummary::Series::Step StreamSummary::Series::StepOf(const Mark &from, const Mark &to,
                                                          int64_t pauseMilliseconds) {
    // Gaps are measured within one input: the next input starts afresh.
    if (!from.present() || from.input != to.input) {
        return Step::first;
    }
    const int64_t gap = to.time - from.time;
    if (gap < -kDayMilliseconds || gap > kDayMilliseconds) {
        return Step::jump;
    }
    if (gap < 0) {
        return Step::back;
    }
    return gap > pauseMilliseconds ? Step::pause : Step::within;
}

// The step is judged against `last` before that is overwritten, and returned so that the caller
// can note a pause or a jump. Times must come in stream order, since going back is itself a
// finding.
StreamSummary::Series::Step StreamSummary::Series::Add(uint32_t input, uint64_t offset, int64_t time,
                                                       int64_t pauseMilliseconds) {
    const Step step = StepOf(last, Mark{input, offset, time}, pauseMilliseconds);
    // spans.back() needs a span to exist, so Joins must refuse Step::first, the result for an
    // empty series.
    if (Joins(step)) {
        spans.back().Add(time);
    } else {
        spans.push_back(Span{time, time});
    }
    // Stays at the series' first packet for good: Merge compares it with the end of the part
    // before.
    if (!first.present()) {
        first = Mark{input, offset, time};
    }
    // Field by field: a whole Mark built on the stack and copied would be
    // read back before its stores settle, on every packet.
    last.input = input;
    last.offset = offset;
    last.time = time;
    return step;
}

// `later` must be the part that follows this one in the stream. An empty one changes nothing, and
// an empty series takes over the other whole, its first mark included.
void StreamSummary::Series::Merge(const Series &later) {
    if (!later.first.present()) {
        return;
    }
    if (!first.present()) {
        *this = later;
        return;
    }
    auto from = later.spans.begin();
    // With INT64_MAX as the pause length no gap can be a pause, so only a new input or a clock
    // change can part the spans here. If the border joins, the first later span goes into the last
    // one here and the iterator moves past it: two spans and three then make four, not five.
    if (Joins(StepOf(last, later.first, INT64_MAX))) {
        spans.back().Add(*from++);
    }
    spans.insert(spans.end(), from, later.spans.end());
    last = later.last;
}

namespace {

// Milliseconds that at least one of `spans` covers.
int64_t Covered(std::vector<std::pair<int64_t, int64_t>> spans) {
    // Sorted by start, the spans can be swept once while `end` holds the furthest point covered.
    // For 0-10, 5-20 and 30-40 this adds 10, then 20 - 10 = 10, then 10, so 30 in all. The list is
    // taken by value because it is reordered.
    std::sort(spans.begin(), spans.end());
    int64_t covered = 0;
    int64_t end = INT64_MIN;
    for (const auto &[from, to] : spans) {
        if (from > end) {
            covered += to - from;
        } else if (to > end) {
            covered += to - end;
        }
        // A span lying inside an earlier one ends before `end`; the maximum keeps it from moving
        // the mark back and having time counted twice.
        end = std::max(end, to);
    }
    return covered;
}

}  // namespace

StreamSummary::StreamSummary(int64_t pauseMilliseconds) : pauseMilliseconds_(pauseMilliseconds) {}

void StreamSummary::StartInput(uint32_t ordinal, const std::string &name) {
    input_ = ordinal;
    // Only the latest entry is compared, so starting the same input again in a row adds no second
    // name, and the first name given stays.
    if (inputs_.empty() || inputs_.back().first != ordinal) {
        inputs_.emplace_back(ordinal, name);
    }
}

// Totals count first, then a malformed packet leaves with only its reason counted. A packet
// without a known time still counts for its class, codec and alerts, but touches no span or
// series. The class and codec tallies may therefore add up to less than the total.
void StreamSummary::AddPacket(const PacketFacts &facts) {
    all_.packets += 1;
    all_.bytes += facts.size;
    if (facts.reason != 0) {
        // The cast turns a negative reason into a huge number, so that it lands in the last slot
        // together with reasons too large for the table, instead of indexing before it.
        Tally &malformed = malformed_[std::min<size_t>(static_cast<uint32_t>(facts.reason), kReasons - 1)];
        malformed.packets += 1;
        malformed.bytes += facts.size;
        return;
    }
    // Unknown classes share slot 0, which ToJson leaves out of its list of classes; their times
    // still count towards the whole duration.
    const uint32_t mediaClass = facts.mediaClass < kClasses ? facts.mediaClass : 0;
    byClass_[mediaClass].packets += 1;
    byClass_[mediaClass].bytes += facts.size;
    // The reference points into byCodec_, which may move when it grows. It holds for the rest of
    // this call because no other codec is looked up.
    CodecTally &codec = CodecOf(facts.codecType, mediaClass);
    codec.tally.packets += 1;
    codec.tally.bytes += facts.size;

    const int64_t time = PacketMilliseconds(facts);
    // Most packets carry no alert: one branch for them.
    if (facts.windowAlert | facts.polygonAlert | facts.temperatureAlert | facts.digitalOutputs) {
        const bool alerts[kAlertKinds] = {facts.windowAlert, facts.polygonAlert, facts.temperatureAlert,
                                          facts.digitalOutputs};
        for (size_t kind = 0; kind < kAlertKinds; ++kind) {
            if (alerts[kind]) {
                alerts_[kind] += 1;
                // An alert without a known time is counted but not dated, so a count above zero
                // can go with a null first and last time.
                if (facts.timeKnown) {
                    alertTimes_[kind].Add(time);
                }
            }
        }
    }
    if (!facts.timeKnown) {
        return;
    }
    time_.Add(time);
    // Steps of a codec's series are not listed, so a whole day serves as the limit here and pauses
    // need no closer look. The class series below does report them and uses the pause length.
    if (codec.series.Continues(input_, time, kDayMilliseconds)) {
        codec.series.Extend(facts.offset, time);
    } else {
        codec.series.Add(input_, facts.offset, time, pauseMilliseconds_);
    }
    Series &series = series_[mediaClass];
    // The smaller of the two limits matters when the pause length is more than a day. With two
    // days, a step of 30 hours must still get to Add, which calls it a jump.
    if (series.Continues(input_, time, std::min(pauseMilliseconds_, kDayMilliseconds))) {
        series.Extend(facts.offset, time);
        return;
    }
    // A copy, taken before Add moves series.last on to this packet; NoteStep needs both ends of
    // the step.
    const Mark from = series.last;
    const Series::Step step = series.Add(input_, facts.offset, time, pauseMilliseconds_);
    if (step != Series::Step::within && step != Series::Step::first) {
        NoteStep(step, mediaClass, from, series.last);
    }
}

// Matches by codec type alone, so an entry keeps the media class of the packet that created it.
// `last` refers to the slot remembered for this class, and the search leaves the found index in
// it.
StreamSummary::CodecTally &StreamSummary::FindCodec(uint32_t codecType, uint32_t mediaClass) {
    size_t &last = lastCodec_[mediaClass];
    for (last = 0; last < byCodec_.size(); ++last) {
        if (byCodec_[last].codecType == codecType) {
            return byCodec_[last];
        }
    }
    // After a search without a match `last` equals the old size, which is the index the new entry
    // gets.
    return byCodec_.emplace_back(CodecTally{codecType, mediaClass, {}, {}});
}

// Steps of the other kinds are dropped here, so Merge can pass on a border step unchecked. Both
// marks belong to one input, because StepOf calls a change of input a first step.
void StreamSummary::NoteStep(Series::Step step, uint32_t mediaClass, const Mark &from, const Mark &to) {
    if (step == Series::Step::pause) {
        pauses_.push_back(Pause{mediaClass, to.input, from, to});
    } else if (step == Series::Step::jump || step == Series::Step::back) {
        jumps_.push_back(Pause{mediaClass, to.input, from, to});
    }
}

void StreamSummary::AddSkipped(const SkippedRange &range) {
    skippedBytes_ += range.size;
    // The last field of Located depends on the list: the reason for a skipped range (0 for none),
    // the missing bytes for a truncated end, the claimed size for a damaged packet.
    skipped_.push_back(Located{input_, range.offset, range.size, static_cast<uint64_t>(range.reason)});
}

void StreamSummary::AddTruncated(const TruncatedEnd &end) {
    truncated_.push_back(Located{input_, end.offset, end.present, end.missing});
}

// Goes into the totals alone, with no class, codec or time.
void StreamSummary::AddUnseenPacket(uint64_t covered) {
    all_.packets += 1;
    all_.bytes += covered;
}

// Leaves the totals as they are; the packet's own count has to come through AddPacket or
// AddUnseenPacket.
void StreamSummary::AddDamaged(const DamagedPacket &damaged) {
    damaged_.push_back(Located{input_, damaged.offset, damaged.covered, damaged.claimed});
}

void StreamSummary::Merge(const StreamSummary &later) {
    for (const auto &input : later.inputs_) {
        // Parts of one input carry the same ordinal, so the input shared across the border is
        // listed once.
        if (inputs_.empty() || inputs_.back().first != input.first) {
            inputs_.push_back(input);
        }
    }
    if (!later.inputs_.empty()) {
        input_ = later.input_;
    }
    auto add = [](Tally &to, const Tally &from) {
        to.packets += from.packets;
        to.bytes += from.bytes;
    };
    add(all_, later.all_);
    time_.Add(later.time_);
    for (size_t c = 0; c < kClasses; ++c) {
        add(byClass_[c], later.byClass_[c]);
    }
    for (const CodecTally &theirs : later.byCodec_) {
        // Codecs are matched by type, as in FindCodec. Unmatched ones go to the end of byCodec_,
        // which leaves the indexes remembered in lastCodec_ correct.
        auto ours = std::find_if(byCodec_.begin(), byCodec_.end(),
                                 [&](const CodecTally &codec) { return codec.codecType == theirs.codecType; });
        if (ours == byCodec_.end()) {
            byCodec_.push_back(theirs);
        } else {
            add(ours->tally, theirs.tally);
            ours->series.Merge(theirs.series);
        }
    }
    for (size_t kind = 0; kind < kAlertKinds; ++kind) {
        alerts_[kind] += later.alerts_[kind];
        alertTimes_[kind].Add(later.alertTimes_[kind]);
    }
    // The step across the border: from this part's last packet of a class to
    // the later part's first one.
    for (uint32_t c = 0; c < kClasses; ++c) {
        const Series &theirs = later.series_[c];
        if (theirs.first.present()) {
            // Has to run before the series are merged, since that moves `last` to the end of the
            // later part. The real pause length is used here, so a pause that falls exactly
            // between two parts is listed as it would be in one pass.
            NoteStep(Series::StepOf(series_[c].last, theirs.first, pauseMilliseconds_), c, series_[c].last,
                     theirs.first);
        }
        series_[c].Merge(theirs);
    }
    pauses_.insert(pauses_.end(), later.pauses_.begin(), later.pauses_.end());
    jumps_.insert(jumps_.end(), later.jumps_.begin(), later.jumps_.end());
    for (size_t r = 0; r < kReasons; ++r) {
        add(malformed_[r], later.malformed_[r]);
    }
    skippedBytes_ += later.skippedBytes_;
    skipped_.insert(skipped_.end(), later.skipped_.begin(), later.skipped_.end());
    truncated_.insert(truncated_.end(), later.truncated_.begin(), later.truncated_.end());
    damaged_.insert(damaged_.end(), later.damaged_.begin(), later.damaged_.end());
}

// An ordinal that was never started gives an empty name.
std::string StreamSummary::InputName(uint32_t ordinal) const {
    for (const auto &[number, name] : inputs_) {
        if (number == ordinal) {
            return name;
        }
    }
    return {};
}

Json StreamSummary::ToJson() const {
    const bool timed = !time_.empty();
    auto spansOf = [](const Series &series, std::vector<std::pair<int64_t, int64_t>> &into) {
        for (const Span &span : series.spans) {
            into.emplace_back(span.earliest, span.latest);
        }
    };
    // The time the packets were sent: what the stretches between clock
    // jumps cover, of every class together and of each class and codec.
    std::vector<std::pair<int64_t, int64_t>> all;
    for (const Series &series : series_) {
        spansOf(series, all);
    }
    // Overlapping classes count once: video from 0 to 60 s and audio from 30 to 90 s give 90 s,
    // not 120.
    const int64_t duration = Covered(all);
    auto activeTime = [&](const Series &series) {
        std::vector<std::pair<int64_t, int64_t>> spans;
        spansOf(series, spans);
        return Covered(std::move(spans));
    };
    // `active` is in milliseconds, hence the factors: 300 packets and 1,250,000 bytes in 10,000 ms
    // make 30 packets and 1,000,000 bits a second. A single packet covers no time, so its rates
    // are null instead of a division by zero.
    auto tallyJson = [&](const Tally &tally, int64_t active) {
        Json out = {{"packets", tally.packets}, {"bytes", tally.bytes}};
        out["activeSeconds"] = active / 1000.0;
        out["packetsPerSecond"] = active > 0 ? Json(tally.packets * 1000.0 / active) : Json(nullptr);
        out["bitsPerSecond"] = active > 0 ? Json(tally.bytes * 8000.0 / active) : Json(nullptr);
        return out;
    };

    Json classes = Json::object();
    for (uint32_t c = 1; c < kClasses; ++c) {
        if (byClass_[c].packets > 0) {
            classes[ClassName(c)] = tallyJson(byClass_[c], activeTime(series_[c]));
        }
    }
    std::vector<std::pair<std::string, const CodecTally *>> codecs;
    for (const CodecTally &codec : byCodec_) {
        codecs.emplace_back(CodecSpelling(codec.codecType), &codec);
    }
    // The JSON type keeps keys in the order they were inserted, so sorting by spelling makes the
    // output independent of which codec came first.
    std::sort(codecs.begin(), codecs.end());
    Json byCodec = Json::object();
    for (const auto &[name, codec] : codecs) {
        Json entry = {{"class", ClassName(codec->mediaClass)}};
        entry.update(tallyJson(codec->tally, activeTime(codec->series)));
        byCodec[name] = entry;
    }

    Json alerts = Json::object();
    for (size_t kind = 0; kind < kAlertKinds; ++kind) {
        const Span &span = alertTimes_[kind];
        alerts[kAlertKeys[kind]] = {{"packets", alerts_[kind]},
                                    {"first", OptionalTime(!span.empty(), span.earliest)},
                                    {"last", OptionalTime(!span.empty(), span.latest)}};
    }

    // Merge puts border steps before those of the later part and mixes the classes, so a copy is
    // sorted by input and by the offset where the step ended.
    auto steps = [&](std::vector<Pause> list) {
        std::stable_sort(list.begin(), list.end(), [](const Pause &a, const Pause &b) {
            return a.input != b.input ? a.input < b.input : a.to.offset < b.to.offset;
        });
        Json out = Json::array();
        for (const Pause &pause : list) {
            auto end = [](const Mark &mark) {
                Json at = {{"offset", mark.offset}};
                at.update(TimeJson(mark.time));
                return at;
            };
            out.push_back({{"class", ClassName(pause.mediaClass)},
                           {"input", InputName(pause.input)},
                           {"seconds", (pause.to.time - pause.from.time) / 1000.0},
                           {"from", end(pause.from)},
                           {"to", end(pause.to)}});
        }
        return out;
    };
    const Json pauseList = steps(pauses_);
    const Json jumpList = steps(jumps_);

    // Pieces decoded apart may count their ranges out of order.
    auto located = [](std::vector<Located> list) {
        std::stable_sort(list.begin(), list.end(), [](const Located &a, const Located &b) {
            return a.input != b.input ? a.input < b.input : a.offset < b.offset;
        });
        return list;
    };
    Tally malformed;
    Json byReason = Json::object();
    for (size_t r = 0; r < kReasons; ++r) {
        if (malformed_[r].packets == 0) {
            continue;
        }
        malformed.packets += malformed_[r].packets;
        malformed.bytes += malformed_[r].bytes;
        const char *name = ReasonName(static_cast<int32_t>(r));
        // A reason with an empty name is keyed by its number. The temporary string behind c_str()
        // lives until the end of this statement, long enough for the key to be copied.
        byReason[*name ? name : std::to_string(r).c_str()] = {
            {"reason", r}, {"packets", malformed_[r].packets}, {"bytes", malformed_[r].bytes}};
    }
    Json ranges = Json::array();
    for (const Located &range : located(skipped_)) {
        Json entry = {{"input", InputName(range.input)}, {"offset", range.offset}, {"skipped", range.size}};
        // Zero means that no reason was given; both fields are then left out, and ToText tests for
        // the name before showing it.
        if (range.extra != 0) {
            entry["reason"] = range.extra;
            entry["reasonName"] = ReasonName(static_cast<int32_t>(range.extra));
        }
        ranges.push_back(entry);
    }
    Json truncated = Json::array();
    for (const Located &end : located(truncated_)) {
        truncated.push_back({{"input", InputName(end.input)},
                             {"offset", end.offset},
                             {"present", end.size},
                             {"missing", end.extra}});
    }

    Json damaged = Json::array();
    uint64_t damagedBytes = 0;
    for (const Located &packet : located(damaged_)) {
        damagedBytes += packet.size;
        damaged.push_back({{"input", InputName(packet.input)},
                           {"offset", packet.offset},
                           {"covered", packet.size},
                           {"claimed", packet.extra}});
    }

    // A braced list becomes an object only while its elements are all pairs that start with a
    // string; one element of another form would turn it into an array.
    return {
        {"packets", all_.packets},
        {"bytes", all_.bytes},
        {"time",
         {{"earliest", OptionalTime(timed, time_.earliest)},
          {"latest", OptionalTime(timed, time_.latest)},
          {"durationSeconds", timed ? Json(duration / 1000.0) : Json(nullptr)}}},
        {"byClass", classes},
        {"byCodec", byCodec},
        {"alerts", alerts},
        {"pauses",
         {{"thresholdSeconds", pauseMilliseconds_ / 1000.0}, {"count", pauses_.size()}, {"list", pauseList}}},
        {"clockJumps", {{"count", jumps_.size()}, {"list", jumpList}}},
        {"damage",
         {{"malformed", {{"packets", malformed.packets}, {"bytes", malformed.bytes}, {"byReason", byReason}}},
          {"damaged", {{"packets", damaged_.size()}, {"bytes", damagedBytes}, {"list", damaged}}},
          {"skipped",
           {{"bytes", skippedBytes_}, {"resynchronisations", skipped_.size()}, {"ranges", ranges}}},
          {"truncated", truncated}}},
    };
}

std::string StreamSummary::ToText() const {
    const Json summary = ToJson();
    const Json &time = summary["time"];
    std::string out;
    // The three time fields are null together, so testing one is enough.
    if (time["earliest"].is_null()) {
        out += "time: none\n";
    } else {
        // The duration was divided by 1000 for the JSON. Rounding on the way back matters, since a
        // product just below a whole number would lose a millisecond if it were cut.
        out += "time: " + time["earliest"]["utcIso"].get<std::string>() + " to " +
               time["latest"]["utcIso"].get<std::string>() + " (" +
               Seconds(static_cast<int64_t>(std::llround(time["durationSeconds"].get<double>() * 1000))) +
               " s)\n";
    }
    out += "packets: " + recording::Counted(all_.packets, "packet") + ", " + recording::Counted(all_.bytes, "byte") + "\n";
    auto tallyText = [](const Json &tally) {
        std::string text = recording::Counted(tally["packets"].get<uint64_t>(), "packet") + ", " +
                           recording::Counted(tally["bytes"].get<uint64_t>(), "byte");
        // Both rates are null in the same case, when no time was covered, so one test guards them
        // both.
        if (!tally["packetsPerSecond"].is_null()) {
            text += ", " + Rate(tally["packetsPerSecond"].get<double>()) + " packets/s, " +
                    Rate(tally["bitsPerSecond"].get<double>()) + " bits/s over " +
                    Seconds(std::llround(tally["activeSeconds"].get<double>() * 1000)) + " s";
        }
        return text;
    };
    for (const auto &[name, tally] : summary["byClass"].items()) {
        out += "  class " + name + ": " + tallyText(tally) + "\n";
    }
    for (const auto &[name, tally] : summary["byCodec"].items()) {
        out += "  codec " + ShownCode(name) + " (" + tally["class"].get<std::string>() + "): " +
               tallyText(tally) + "\n";
    }
    out += "alerts:\n";
    for (size_t kind = 0; kind < kAlertKinds; ++kind) {
        const Json &alert = summary["alerts"][kAlertKeys[kind]];
        out += std::string("  ") + kAlertWords[kind] + ": " + recording::Counted(alert["packets"].get<uint64_t>(), "packet");
        if (!alert["first"].is_null()) {
            out += ", first " + alert["first"]["utcIso"].get<std::string>() + ", last " +
                   alert["last"]["utcIso"].get<std::string>();
        }
        out += "\n";
    }
    const Json &pauses = summary["pauses"];
    auto stepLines = [&](const Json &list, bool signed_) {
        std::string lines;
        for (const Json &step : list) {
            const Json &from = step["from"], &to = step["to"];
            // Worked out in whole milliseconds from the two time objects: from 100 s 900 ms to 102
            // s 100 ms is 2000 + 100 - 900 = 1200. `signed_` adds a plus sign to forward steps,
            // which tells the two directions of clock jumps apart.
            const int64_t milliseconds = (to["utc"].get<int64_t>() - from["utc"].get<int64_t>()) * 1000 +
                                         to["milliseconds"].get<int64_t>() - from["milliseconds"].get<int64_t>();
            lines += "  " + step["class"].get<std::string>() + ": " +
                     (signed_ && milliseconds >= 0 ? "+" : "") + Seconds(milliseconds) + " s from " +
                     from["utcIso"].get<std::string>() + " (offset " + from["offset"].dump() + ") to " +
                     to["utcIso"].get<std::string>() + " (offset " + to["offset"].dump() + ")";
            // The input is named only when the summary covers several.
            lines += inputs_.size() > 1 ? " in " + step["input"].get<std::string>() + "\n" : "\n";
        }
        return lines;
    };
    out += "pauses longer than " + Seconds(pauseMilliseconds_) + " s: " +
           std::to_string(pauses["count"].get<uint64_t>()) + "\n";
    out += stepLines(pauses["list"], false);
    const Json &jumps = summary["clockJumps"];
    // Clock jumps get a heading only if there are some, whereas the pause line above is printed
    // even for a count of zero.
    if (jumps["count"].get<uint64_t>() > 0) {
        out += "clock jumps (back, or forward by more than a day): " + std::to_string(jumps["count"].get<uint64_t>()) +
               "\n";
        out += stepLines(jumps["list"], true);
    }
    const Json &damage = summary["damage"];
    const Json &malformed = damage["malformed"];
    out += "damage: " + recording::Counted(malformed["packets"].get<uint64_t>(), "malformed packet") + " (" +
           recording::Counted(malformed["bytes"].get<uint64_t>(), "byte") + ")\n";
    for (const auto &[name, tally] : malformed["byReason"].items()) {
        out += "  " + name + ": " + recording::Counted(tally["packets"].get<uint64_t>(), "packet") + " (" +
               recording::Counted(tally["bytes"].get<uint64_t>(), "byte") + ")\n";
    }
    const Json &damaged = damage["damaged"];
    // Packets cut into by a later one are mentioned only when there are some; the malformed and
    // skipped lines appear with zero counts too.
    if (damaged["packets"].get<uint64_t>() > 0) {
        out += "  damaged: " + recording::Counted(damaged["packets"].get<uint64_t>(), "packet") + " (covering " +
               recording::Counted(damaged["bytes"].get<uint64_t>(), "byte") + ")\n";
        for (const Json &packet : damaged["list"]) {
            out += "    " + packet["input"].get<std::string>() + " at offset " + packet["offset"].dump() +
                   ": covers " + recording::Counted(packet["covered"].get<uint64_t>(), "byte") + " of the " +
                   packet["claimed"].dump() + " its length word claimed\n";
        }
    }
    const Json &skipped = damage["skipped"];
    out += "  skipped: " + recording::Counted(skipped["bytes"].get<uint64_t>(), "byte") + " in " +
           recording::Counted(skipped["resynchronisations"].get<uint64_t>(), "resynchronisation") + "\n";
    for (const Json &range : skipped["ranges"]) {
        out += "    " + range["input"].get<std::string>() + " at offset " + range["offset"].dump() + ": " +
               recording::Counted(range["skipped"].get<uint64_t>(), "byte") +
               (range.contains("reasonName") ? " (" + range["reasonName"].get<std::string>() + ")" : "") + "\n";
    }
    for (const Json &end : damage["truncated"]) {
        out += "  truncated: " + end["input"].get<std::string>() + " at offset " + end["offset"].dump() + ", " +
               recording::Counted(end["present"].get<uint64_t>(), "byte") + " present, " +
               recording::Counted(end["missing"].get<uint64_t>(), "byte") + " missing\n";
    }
    return out;
}

}  // namespace zorvel::inspect
