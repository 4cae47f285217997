/*
 * Counts packets, bytes, video frames, alerts and malformed packets per fixed interval of time,
 * and renders the counts as JSON lines or text. AddPacket picks a bucket by packet time; a packet
 * that is malformed or has no known time goes to the bucket used last, or to leading_ while there
 * is none. Stream order therefore matters, and Merge must be given the timeline that directly
 * follows. Lines folds leading_ into the first bucket, and Text is built from Lines, so both forms
 * show the same counts.
 */
#include "timeline.h"

#include "counted_nouns.h"
#include "fact_names.h"
#include "stream_summary.h"
#include "text_words.h"
#include "time_text.h"

namespace zorvel::inspect {
namespace {

using Json = nlohmann::ordered_json;

// Both tables are indexed by the alert slots that Bucket::Add fills, so their order must match it.
constexpr const char *kAlertKeys[] = {"windows", "polygons", "temperature", "digitalOutputs"};
constexpr const char *kAlertWords[] = {"motion windows", "polygons", "temperature", "digital outputs"};

int64_t FloorDiv(int64_t value, int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

}  // namespace

// Checking packets and malformed is enough: Add raises one of them for every packet, before any
// other count.
bool Timeline::Bucket::empty() const {
    uint64_t any = malformed;
    for (uint64_t count : packets) {
        any |= count;
    }
    return any == 0;
}

void Timeline::Bucket::Add(const PacketFacts &facts) {
    if (facts.reason != 0) {
        malformed += 1;
        return;
    }
    // A class outside 0 to 3 is counted in slot 0, which keeps the index in range; LineOf prints
    // only classes 1 to 3.
    const uint32_t mediaClass = facts.mediaClass < 4 ? facts.mediaClass : 0;
    packets[mediaClass] += 1;
    bytes[mediaClass] += facts.size;
    videoFrames += facts.videoFrame;
    alerts[0] += facts.windowAlert;
    alerts[1] += facts.polygonAlert;
    alerts[2] += facts.temperatureAlert;
    alerts[3] += facts.digitalOutputs;
}

void Timeline::Bucket::Add(const Bucket &other) {
    for (size_t i = 0; i < 4; ++i) {
        packets[i] += other.packets[i];
        bytes[i] += other.bytes[i];
        alerts[i] += other.alerts[i];
    }
    videoFrames += other.videoFrames;
    malformed += other.malformed;
}

// Zero or a negative interval turns the timeline off: the methods that would divide by it or use
// buckets return early.
Timeline::Timeline(int64_t intervalMilliseconds) : interval_(intervalMilliseconds > 0 ? intervalMilliseconds : 0) {}

void Timeline::AddPacket(const PacketFacts &facts) {
    if (interval_ == 0) {
        return;
    }
    if (facts.reason == 0 && facts.timeKnown) {
        // A map node for each new interval; packets of one interval come in
        // runs, so the last bucket is checked first.
        // A division only when the packet leaves the last one's interval.
        const int64_t time = PacketMilliseconds(facts);
        // With an interval of 5000, a packet at 12300 gets index 2 and start 10000; packets from
        // 10000 to 14999 then reuse that bucket, and an earlier or later one looks its own up.
        if (last_ == nullptr || time < lastStart_ || time - lastStart_ >= interval_) {
            const int64_t index = FloorDiv(time, interval_);
            last_ = &buckets_.try_emplace(index).first->second;
            lastStart_ = index * interval_;
        }
    }
    (last_ != nullptr ? *last_ : leading_).Add(facts);
}

// Both timelines need the same interval, since buckets are matched by index. The later one's
// leading packets are added first, while last_ is still this one's own last bucket, just as if
// they had been fed here in turn.
void Timeline::Merge(const Timeline &later) {
    if (interval_ == 0) {
        return;
    }
    (last_ != nullptr ? *last_ : leading_).Add(later.leading_);
    Bucket *laterLast = nullptr;
    for (const auto &[index, bucket] : later.buckets_) {
        Bucket &ours = buckets_[index];
        ours.Add(bucket);
        // The bucket used last need not have the highest index, as time can step back, so it is
        // recognised by address and mapped to our copy.
        if (&bucket == later.last_) {
            laterLast = &ours;
        }
    }
    // If the later part had no timed packet, our own last bucket stays current.
    if (laterLast != nullptr) {
        last_ = laterLast;
        lastStart_ = later.lastStart_;
    }
}

// A null start marks packets that no known time could place.
Json Timeline::LineOf(const Bucket &bucket, const int64_t *start) const {
    Json line = Json::object();
    if (start != nullptr) {
        const Json time = TimeJson(*start);
        line["start"] = time["utc"];
        line["startMilliseconds"] = time["milliseconds"];
        line["startIso"] = time["utcIso"];
    } else {
        line["start"] = nullptr;
        line["startMilliseconds"] = nullptr;
        line["startIso"] = nullptr;
    }
    // Divided as floating point, so 500 milliseconds shows as 0.5.
    line["seconds"] = interval_ / 1000.0;
    for (uint32_t c = 1; c < 4; ++c) {
        line[ClassName(c)] = {{"packets", bucket.packets[c]}, {"bytes", bucket.bytes[c]}};
    }
    line["videoFrames"] = bucket.videoFrames;
    Json alerts = Json::object();
    for (size_t kind = 0; kind < 4; ++kind) {
        alerts[kAlertKeys[kind]] = bucket.alerts[kind];
    }
    line["alerts"] = alerts;
    line["malformed"] = bucket.malformed;
    return line;
}

std::vector<Json> Timeline::Lines() const {
    std::vector<Json> lines;
    if (interval_ == 0) {
        return lines;
    }
    if (buckets_.empty()) {
        if (!leading_.empty()) {
            lines.push_back(LineOf(leading_, nullptr));
        }
        return lines;
    }
    bool first = true;
    for (const auto &[index, bucket] : buckets_) {
        const int64_t start = index * interval_;
        if (first && !leading_.empty()) {
            // Folded into a copy, so calling Lines again does not add the leading packets twice.
            Bucket merged = bucket;
            merged.Add(leading_);
            lines.push_back(LineOf(merged, &start));
        } else {
            lines.push_back(LineOf(bucket, &start));
        }
        first = false;
    }
    return lines;
}

std::string Timeline::Text() const {
    std::string out;
    for (const Json &line : Lines()) {
        out += line["startIso"].is_null() ? std::string("no time") : line["startIso"].get<std::string>();
        out += ":";
        for (uint32_t c = 1; c < 4; ++c) {
            const Json &tally = line[ClassName(c)];
            out += std::string(c == 1 ? " " : ", ") + ClassName(c) + " " +
                   recording::Counted(tally["packets"].get<uint64_t>(), "packet") + " (" +
                   recording::Counted(tally["bytes"].get<uint64_t>(), "byte") + ")";
        }
        out += "; " + recording::Counted(line["videoFrames"].get<uint64_t>(), "video frame") + "; alerts:";
        for (size_t kind = 0; kind < 4; ++kind) {
            out += std::string(kind == 0 ? " " : ", ") + kAlertWords[kind] + " " +
                   line["alerts"][kAlertKeys[kind]].dump();
        }
        out += "; " + recording::Counted(line["malformed"].get<uint64_t>(), "malformed packet") + "\n";
    }
    return out;
}

}  // namespace zorvel::inspect
