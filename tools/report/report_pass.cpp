/*
 * Reads the inputs one after another through a packet reader and hands its events to a single
 * collector, which files bytes, alerts, packet places and damage into one result. The time axis is
 * fixed before the first byte is read, since a packet's bin is computed from it on arrival. Alert
 * runs are joined roughly as packets come, then sorted and merged once after the last input. The
 * collector must be told when an input starts, and an input cut short ends the pass at once with
 * the message set.
 */
#include "report_pass.h"

#include <algorithm>
#include <cmath>

#include <zorvel.hpp>

#include "damage_sentences.h"
#include "event_dispatch.h"
#include "file_bytes.h"
#include "key_frame.h"
#include "nal_units.h"
#include "packet_decode.h"

namespace zorvel::report {
namespace {

using recording::DecodedPacket;
using recording::Packet;

// At most this many bins on the axis: a day in seconds, with room.
constexpr int64_t kMostBins = 100000;
// Bins are no narrower: a bit rate over less time than a frame or two
// apart says only where the frames fell.
constexpr double kNarrowestBin = 100;
// Runs of one alert closer than a 5000th of the span are drawn as one.
constexpr int64_t kRunsAcross = 5000;

// The smallest of 1, 2, 5, 10, 20, 50, ... milliseconds at or above `least`.
int64_t RoundBin(double least) {
    // A day is 86,400,000 ms, so over 100,000 bins `least` is 864 and the steps 1, 2, 5 ... 500,
    // 1000 end at 1000 ms. An exact match counts: 100 gives 100.
    for (int64_t step = 1;; step *= 10) {
        for (int64_t factor : {1, 2, 5}) {
            if (static_cast<double>(step * factor) >= least) {
                return step * factor;
            }
        }
    }
}

// Only the last run is looked at. With a join of 2000, alerts at 1000, 2500 and 5000 make the runs
// 1000 to 2500 and 5000 to 5000, as 5000 lies past 4500. A time before the last run's start, as
// after a clock set back, opens a new run, so runs can be out of order until CoarsenRuns sorts
// them.
void AddToRun(AlertLane &lane, int64_t time, int64_t join) {
    ++lane.packets;
    if (!lane.runs.empty()) {
        TimeRun &last = lane.runs.back();
        if (time >= last.from && time <= last.to + join) {
            last.to = std::max(last.to, time);
            return;
        }
    }
    lane.runs.push_back({time, time});
}

// Merges the runs of a lane closer than `gap`, so that their number stays
// within what the axis can show apart.
void CoarsenRuns(AlertLane &lane, int64_t gap) {
    // Sorted by start, a run need be compared only with the last merged one. Runs left apart start
    // more than `gap` after the one before ended, which keeps a lane to 5000 runs for times inside
    // the span.
    std::sort(lane.runs.begin(), lane.runs.end(), [](const TimeRun &a, const TimeRun &b) { return a.from < b.from; });
    std::vector<TimeRun> merged;
    for (const TimeRun &run : lane.runs) {
        if (!merged.empty() && run.from <= merged.back().to + gap) {
            // A run can lie inside the one before it: 0 to 100 and then 20 to 50 must stay 0 to
            // 100.
            merged.back().to = std::max(merged.back().to, run.to);
        } else {
            merged.push_back(run);
        }
    }
    lane.runs = std::move(merged);
}

class Collector {
public:
    Collector(const inspect::InspectOptions &options, ReportPass &pass, int64_t join)
        : options_(options), pass_(pass), join_(join) {}

    // Offsets of parameter sets mean nothing in another input, so they are forgotten here. The
    // last packet time is kept: damage ahead of an input's first dated packet takes its time from
    // an earlier input, if that had one.
    void Start(uint32_t input) {
        input_ = input;
        sets_ = {};
    }

    void OnPacket(uint64_t offset, const uint8_t *bytes, size_t available) {
        packet_.Assign(offset, bytes, available);
        recording::Decode(packet_, options_.rule, decoded_);
        const bool decoded = decoded_.status == ZORVEL_OK;
        if (decoded) {
            // Set before the filter is asked, so a packet the choices leave out still dates the
            // damage after it.
            dated_ = true;
            time_ = choices::PacketMilliseconds(decoded_.time.utc, decoded_.record.base.milliseconds);
        }
        if (!decoded) {
            // As the totals count it: hidden by any choice but a time window.
            const auto &filter = options_.filter;
            if (filter.Any() && !filter.OnlyWindow()) {
                return;
            }
            AddDamage(offset, "malformed", Zorvel_ReasonText(decoded_.reason));
            return;
        }
        if (!options_.filter.Passes(decoded_)) {
            return;
        }
        const uint32_t mediaClass = decoded_.mediaClass;
        if (mediaClass >= 1 && mediaClass <= 3) {
            const int64_t bin = (time_ - pass_.origin) / pass_.binMilliseconds;
            auto &bins = pass_.binBytes[mediaClass - 1];
            if (bin >= 0 && static_cast<size_t>(bin) < bins.size()) {
                bins[static_cast<size_t>(bin)] += packet_.size();
            }
        }
        const PacketPlace place{input_, offset, available, time_, decoded_.record.base.codecType};
        if (mediaClass == ZORVEL_MEDIA_METADATA) {
            pass_.documents.push_back(place);
        }
        if (mediaClass == ZORVEL_MEDIA_VIDEO) {
            const MotionWindowInfo &motion = decoded_.record.base.motion;
            for (int k = 0; k < 3; ++k) {
                if (motion.windowEnabled[k] && motion.windowAlert[k]) {
                    AddToRun(pass_.lanes[static_cast<size_t>(k)], time_, join_);
                }
            }
            const uint64_t start = decoded_.record.base.headerLength;
            // The payload is cut to the bytes at hand: a header of 100, a payload of 1000 and 600
            // bytes available leave 500.
            const uint64_t end = std::min<uint64_t>(start + decoded_.record.base.payloadLength, available);
            const std::span<const uint8_t> payload{bytes + start, start < end ? static_cast<size_t>(end - start) : 0};
            const std::optional<bool> key = recording::IsKeyFrame(place.codecType, payload);
            const int nal = place.codecType == CodecH264 ? 0 : place.codecType == CodecH265 ? 1 : -1;
            if (key.value_or(false)) {
                pass_.keyFrames.push_back(place);
                if (nal >= 0) {
                    // The same sets serve later key frames too, until a newer packet of them
                    // comes; size 0 stays where none came.
                    pass_.keyFrames.back().setsOffset = sets_[nal].offset;
                    pass_.keyFrames.back().setsSize = sets_[nal].size;
                }
            } else if (!key && nal >= 0 && recording::DetectNalForm(payload) != recording::NalForm::none) {
                // No verdict on the frame, yet NAL units in it: taken as parameter sets sent
                // apart, and remembered for the next key frame.
                sets_[nal] = {offset, available};
            }
        }
        if (decoded_.PolygonAlert()) {
            AddToRun(pass_.lanes[3], time_, join_);
        }
        if (decoded_.TemperatureAlert()) {
            AddToRun(pass_.lanes[4], time_, join_);
        }
        if (decoded_.DigitalOutputAlert()) {
            AddToRun(pass_.lanes[5], time_, join_);
        }
    }

    void OnSkipped(uint64_t offset, uint64_t size, int32_t reason) {
        std::string words = "skipped " + std::to_string(size) + " bytes";
        if (reason != ZORVEL_REASON_NONE) {
            words += std::string(": ") + Zorvel_ReasonText(reason);
        }
        AddDamage(offset, "skipped", words);
    }
    void OnTruncated(uint64_t offset, uint64_t present, uint64_t missing) {
        AddDamage(offset, "truncated",
                  "the input ends inside the packet: " + std::to_string(present) + " bytes present, " +
                      std::to_string(missing) + " missing");
    }
    void OnDamaged(uint64_t offset, uint64_t covered, uint64_t claimed) {
        std::string words;
        recording::AppendDamagedClaim(words, covered, claimed);
        AddDamage(offset, "damaged", words);
    }

private:
    // Damage is dated, and chosen by a time window, by the last packet
    // before it that had a time, as the totals do.
    void AddDamage(uint64_t offset, const char *kind, std::string reason) {
        const auto &choices = options_.filter.choices;
        // Damage before the first dated packet has no time to test and is kept whatever the
        // window.
        if (dated_ && !choices.InWindow(time_)) {
            return;
        }
        // Counted ahead of the cap, so the count goes on when the list is full. An undated entry
        // has time 0, to be read only with `dated`.
        ++pass_.damageCount;
        if (pass_.damage.size() < kDamageListed) {
            pass_.damage.push_back({input_, offset, dated_, time_, kind, std::move(reason)});
        }
    }

    const inspect::InspectOptions &options_;
    ReportPass &pass_;
    int64_t join_;
    uint32_t input_ = 0;
    recording::Packet packet_;
    recording::DecodedPacket decoded_;
    bool dated_ = false;
    int64_t time_ = 0;
    struct Sets {
        uint64_t offset = 0, size = 0;
    };
    std::array<Sets, 2> sets_;  // h264, h265: the last packet of NAL units without a slice
};

}  // namespace

ReportPass CollectReport(const std::vector<ReportInput> &inputs, const inspect::InspectOptions &options,
                         int64_t earliest, int64_t latest) {
    ReportPass pass;
    const bool timed = earliest <= latest;
    const double span = timed ? static_cast<double>(latest - earliest) + 1 : 1;
    pass.binMilliseconds = RoundBin(std::max(span / kMostBins, kNarrowestBin));
    // The origin is a multiple of the bin at or before `earliest`, below zero too: -250 with bins
    // of 100 has remainder -50, made 50, so the origin is -300 and not -200.
    pass.origin = timed ? earliest - ((earliest % pass.binMilliseconds) + pass.binMilliseconds) % pass.binMilliseconds
                        : 0;
    // Both ends belong to the axis: from -300 to 120 in bins of 100 makes 420 / 100 + 1 = 5.
    const size_t bins = timed ? static_cast<size_t>((latest - pass.origin) / pass.binMilliseconds + 1) : 0;
    for (auto &classBins : pass.binBytes) {
        classBins.assign(bins, 0);
    }
    // OnPacket finds lanes by number, so this order must match its indices 0 to 5.
    for (const char *name : {"window 1", "window 2", "window 3", "polygons", "temperature", "digital outputs"}) {
        pass.lanes.push_back({name, {}, 0});
    }
    const int64_t join = std::max<int64_t>(static_cast<int64_t>(std::llround(options.pauseSeconds * 1000)),
                                           pass.binMilliseconds);
    // Held on the heap: a decoded packet carries its copy of the packet's leading bytes.
    auto collector = std::make_unique<Collector>(options, pass, join);
    ReaderOptions settings;
    settings.max_packet_size = options.maxPacket;
    settings.search_inside_packets = options.searchInsidePackets;
    for (uint32_t index = 0; index < inputs.size(); ++index) {
        collector->Start(index);
        const ReportInput &input = inputs[index];
        if (!input.file) {
            continue;
        }
        if (input.file->SizeAtOpen() < input.length) {
            // Shorter now than when the totals were counted.
            pass.cutShort = input.file->CutShortMessage(input.file->SizeAtOpen());
            return pass;
        }
        PacketReader reader(settings);
        inspect::FileBytes bytes(*input.file, 0, input.length, input.length);
        while (bytes.FeedNext(reader)) {
            while (auto event = reader.next()) {
                inspect::DispatchDiagnosed(*collector, input.file.get(), event->offset, *event);
            }
        }
        // Asked before finish(), so that a file cut while it was read is not taken for one ending
        // inside a packet.
        if (bytes.CutShort()) {
            pass.cutShort = input.file->CutShortMessage(*bytes.CutShort());
            return pass;
        }
        reader.finish();
        while (auto event = reader.next()) {
            inspect::DispatchDiagnosed(*collector, input.file.get(), event->offset, *event);
        }
    }
    // For a day this is 17,280 ms. Below five seconds of span it is 0, and only runs that touch or
    // overlap merge.
    const int64_t gap = static_cast<int64_t>(span / kRunsAcross);
    for (AlertLane &lane : pass.lanes) {
        CoarsenRuns(lane, gap);
    }
    return pass;
}

}  // namespace zorvel::report
