/*
 * Turns the events of a packet reader into a queue of steps for the caller to take with Next():
 * tracks to set up, frames, cuts, documents, messages or a refusal. A packet is held until the
 * next event decides it, then decoded, filtered and handed to its codec's track, whose clock
 * settles its time. Frames of the tracks meet in one queue ordered in microseconds, and Release()
 * lets them out once the file's tracks are set and the other tracks have caught up. Each input
 * needs BeginInput() before its events and EndInput() after them; Finish() then empties the clocks
 * and the queue.
 */
#include "export_plan.h"

#include <algorithm>
#include <array>
#include <ctime>

#include <zorvel.hpp>

#include "counted_nouns.h"
#include "damage_sentences.h"
#include "key_frame.h"
#include "nal_units.h"

namespace zorvel::exporter {
namespace {

// The spacing a video track's spread begins with, 25 frames a second; TakeVideo() sets the
// measured step instead once it sees reordered frames.
constexpr int64_t kDefaultFrameMilliseconds = 40;
// Tracks a stream has not started within this much packet time are given up.
constexpr int64_t kLongestHeaderWait = 10000;

// The sample of a UTC time in milliseconds at a rate, counted since 1970:
// seconds and milliseconds apart, since a rate block may say up to 2^24 Hz.
int64_t SampleAt(int64_t milliseconds, uint32_t sampleRate) {
    // At 1,700,000,000,000 ms and 2^24 Hz a single product would be about 2.9e19, past the 9.2e18
    // an int64_t holds. In two parts, 1500 ms at 8000 Hz is 8000 + 4000 = sample 12000.
    return milliseconds / 1000 * sampleRate + milliseconds % 1000 * sampleRate / 1000;
}

std::string ClassName(bool video) { return video ? "video" : "audio"; }

std::string UtcText(int64_t milliseconds) {
    // Rounds down before 1970 too, so the milliseconds printed are never negative: -1 gives second
    // -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const time_t seconds = static_cast<time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(milliseconds - int64_t{seconds} * 1000));
    return text;
}

}  // namespace

std::string CodecText(uint32_t codecType) {
    std::string name(codec_name(codecType));
    // Cuts the spaces that pad the name at its end. For a name of spaces alone npos + 1 is 0, so
    // the whole of it goes.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// A packet's frame data between the clock and the interleaving.
struct ExportPlan::Taken {
    // Video: the frame (Annex B); audio: the payload.
    std::shared_ptr<const std::vector<uint8_t>> storage;
    // The frame's bytes within storage: past the header when storage is the whole packet, from 0
    // when it is a converted copy.
    size_t at = 0, size = 0;
    // Offsets in these count from the start of the payload, not of the packet, so Clocked() adds
    // `at` to them.
    std::vector<AudioFrame> pieces;   // audio frames in bytes
    bool key = false;
    uint64_t offset = 0;
    // Unset until Clocked() fills it with the time the track's clock settled on.
    int64_t utc = 0;
    // Set only where the clock went back; a step forward is treated as a gap.
    bool step = false;
    bool reordered = false;
};

// One for each codec type, so packets of one codec share a track whatever input they come from. A
// track the form cannot hold is kept as well, because its packets are counted for LeftOutText().
struct ExportPlan::Track {
    uint32_t codecType = 0;
    bool video = false;
    bool holdable = false;
    uint64_t packets = 0;
    std::string firstName;
    uint64_t firstOffset = 0;
    // For video, a usable key frame has come; for audio, a packet that gave a rate and channels.
    // Until then setup is incomplete and the track cannot join a file.
    bool started = false;
    PlanTrack setup;
    // The sample after the last audio piece, below which no later packet may start. The lowest
    // value lets the first packet start at its own time.
    int64_t nextSample = std::numeric_limits<int64_t>::min();
    TrackClock<Taken> clock;
    EqualTimeSpread<Taken> spread{kDefaultFrameMilliseconds};
    // Video of a codec that reorders: its B-frames and their decode times.
    bool reorders = false;
    ReorderWindow reorder;
    std::deque<int64_t> recentPts;    // in decode order, to measure the depth
    int depth = 0;                    // the most places a frame went back
    DecodeTimes decode;
    // Stays -1 until a Start step lists the track; Emit() writes no frame of a track without an
    // index.
    int out = -1;                     // its index among the file's tracks
    // The highest order Hold() has taken for this track. Release() reads it to tell whether the
    // track has caught up with the others.
    int64_t lastOrder = std::numeric_limits<int64_t>::min();
    uint64_t frames = 0, beforeKeyFrame = 0, refused = 0, late = 0;
};

ExportPlan::ExportPlan(PlanSettings settings) : settings_(std::move(settings)) {}
ExportPlan::~ExportPlan() = default;

// Messages go through the same queue as frames, so the caller meets them in step order and not at
// the moment they are found.
void ExportPlan::Message(const std::string &name, const std::string &text) {
    PlanStep step;
    step.kind = PlanStep::Kind::Message;
    step.name = name;
    step.text = text;
    steps_.push_back(std::move(step));
}

// Damage carries no time of its own, so the last packet that could be dated stands in for it.
// Before any such packet the damage is shown. This decides only the message: the counts and
// damaged_ are set either way.
bool ExportPlan::DamageShown() const {
    return !settings_.filter.choices.HasWindow() || !lastDated_ || settings_.filter.choices.InWindow(*lastDated_);
}

// Drops one packet and lets the export go on, unlike refused_, which stops it. The packet is
// counted for LeftOutText() and the export marked as damaged.
void ExportPlan::Refuse(Track &track, uint64_t offset, const std::string &why) {
    ++track.refused;
    damaged_ = true;
    Message(names_.back(), CodecText(track.codecType) + " " + ClassName(track.video) + " packet at offset " +
                               std::to_string(offset) + " refused: " + why);
}

// Has to come before the first event, since messages read names_.back(). A packet still undecided
// from the input before is dropped here, which is why EndInput() must have run for it.
void ExportPlan::BeginInput(const std::string &name) {
    names_.push_back(name);
    input_ = static_cast<uint32_t>(names_.size() - 1);
    pendingOffset_.reset();
}

void ExportPlan::OnEvent(uint32_t kind, uint64_t offset, uint64_t size, uint64_t missing, uint64_t claimed,
                         int32_t reason, const uint8_t *packet, uint64_t packetBytes, bool isPrefix) {
    // After a refusal or Finish() further events change nothing.
    if (refused_ || finished_) {
        return;
    }
    const std::string &name = names_.back();
    if (kind == ZORVEL_EVENT_DAMAGED) {
        // Its length word claimed the start of the next packet: its frames do not go out.
        if (pendingOffset_ == offset) {
            // The held packet is the one reported, so it is forgotten before Decided() could pass
            // it on to OnPacket().
            pendingOffset_.reset();
        }
        ++damagedPackets_;
        damaged_ = true;
        if (DamageShown()) {
            std::string text;
            recording::AppendDamaged(text, offset, size, claimed);
            Message(name, text);
        }
        return;
    }
    Decided();  // an event past the held packet: no DAMAGED event can follow for it
    switch (kind) {
        case ZORVEL_EVENT_PACKET:
            if (isPrefix) {
                // Only the beginning of this packet is at hand, so it is counted and named but
                // never held or decoded.
                ++prefixes_;
                damaged_ = true;
                Message(name, "packet at offset " + std::to_string(offset) + " left out: its " +
                                  std::to_string(size) + " bytes are more than --max-packet");
                break;
            }
            pendingOffset_ = offset;
            // Held until decided: the reader's bytes last only until its next call.
            pending_ = std::make_shared<std::vector<uint8_t>>(packet, packet + packetBytes);
            break;
        case ZORVEL_EVENT_SKIPPED: {
            ++skippedRanges_;
            skippedBytes_ += size;
            damaged_ = true;
            if (DamageShown()) {
                std::string text;
                recording::AppendSkipped(text, offset, size, reason);
                Message(name, text);
            }
            break;
        }
        case ZORVEL_EVENT_TRUNCATED:
            ++truncated_;
            damaged_ = true;
            if (DamageShown()) {
                std::string text;
                recording::AppendTruncated(text, offset, missing);
                Message(name, text);
            }
            break;
        default: break;
    }
    // Each event may have brought frames that let others go, so the queue is tried every time;
    // false keeps back what may still be overtaken.
    Release(false);
}

// Passes the held packet on, once. With nothing held it does nothing, so events, EndInput() and
// Finish() can all call it.
void ExportPlan::Decided() {
    if (!pendingOffset_) {
        return;
    }
    const uint64_t offset = *pendingOffset_;
    pendingOffset_.reset();
    OnPacket(offset, std::move(pending_));
}

// The last packet of an input has no later event to decide it, so that happens here. The clocks
// and spreads are not ended: the tracks run on into the next input.
void ExportPlan::EndInput() {
    Decided();
    Release(false);
}

// Finds the codec's track or makes it at its first packet that passed the filter, which is also
// when an unsuitable codec is announced or refused. The reference stays valid as tracks_ grows,
// because the vector holds pointers. The caller must still check holdable and refused_.
ExportPlan::Track &ExportPlan::TrackOf(uint32_t codecType, uint32_t mediaClass, uint64_t offset) {
    for (auto &track : tracks_) {
        if (track->codecType == codecType) {
            return *track;
        }
    }
    auto track = std::make_unique<Track>();
    track->codecType = codecType;
    track->video = mediaClass == ZORVEL_MEDIA_VIDEO;
    track->firstName = names_.back();
    track->firstOffset = offset;
    track->holdable = settings_.form->Takes(codecType, settings_.audio);
    if (settings_.form->ConvertsToAac(codecType, settings_.audio)) {
        Message(settings_.output, CodecText(codecType) + " audio goes in as AAC (" +
                                      std::string(settings_.form->extension) +
                                      " cannot hold it; --audio copy refuses it instead)");
    }
    track->setup.codecType = codecType;
    track->setup.video = track->video;
    // Only these codecs get a reorder window and a measured depth; frames of the others are taken
    // to be in display order already.
    track->reorders = track->video && (codecType == CodecH264 || codecType == CodecH265 || codecType == CodecMp4v);
    // Looked up before the new track is added, so it cannot count itself as the other one.
    const bool another = std::any_of(tracks_.begin(), tracks_.end(), [](const auto &t) { return t->holdable; });
    const std::string where = " (first at offset " + std::to_string(offset) + " of " + names_.back() + ")";
    const std::string codec = CodecText(codecType);
    // In a form of one track the first holdable codec wins. A later one becomes unholdable, and
    // then either its packets are left out or the whole export is refused, as skipUnsupported
    // says.
    if (track->holdable && settings_.form->elementary && another) {
        track->holdable = false;
        if (!settings_.skipUnsupported) {
            refused_ = true;
            PlanStep step;
            step.kind = PlanStep::Kind::Refuse;
            step.text = "a " + std::string(settings_.form->extension) + " file holds one track: " + codec + " " +
                        ClassName(track->video) + where +
                        " would be a second; choose one with --codec; or leave it out with --skip-unsupported";
            steps_.push_back(std::move(step));
        }
    } else if (!track->holdable && !settings_.skipUnsupported) {
        refused_ = true;
        const std::string forms = FormsHolding(codecType);
        PlanStep step;
        step.kind = PlanStep::Kind::Refuse;
        step.text = std::string(settings_.form->extension) + " cannot hold " + codec + " " + ClassName(track->video) +
                    where + (forms.empty() ? "; no form can" : "; forms that can: " + forms) +
                    (settings_.form->ConvertsToAac(codecType, AudioChoice::automatic)
                         ? "; without --audio copy it goes in as AAC"
                         : "") +
                    "; or leave it out with --skip-unsupported";
        steps_.push_back(std::move(step));
    }
    tracks_.push_back(std::move(track));
    return *tracks_.back();
}

void ExportPlan::OnPacket(uint64_t offset, std::shared_ptr<const std::vector<uint8_t>> packet) {
    const std::span<const uint8_t> bytes(*packet);
    packet_.Assign(offset, bytes.data(), bytes.size());
    recording::Decode(packet_, settings_.rule, decoded_);
    if (decoded_.status == ZORVEL_OK) {
        // Set before the filter is asked, so a packet outside the time window still tells
        // DamageShown() where the recording stands.
        lastDated_ = choices::PacketMilliseconds(decoded_.time.utc, decoded_.record.base.milliseconds);
    } else {
        // Damage whether or not the choices show it, as for the inspector;
        // a malformed packet has no class, codec or time a choice could pick.
        ++malformed_;
        damaged_ = true;
        // With a filter set the message is withheld, but the packet is still counted.
        if (!settings_.filter.Any()) {
            Message(names_.back(), "malformed packet at offset " + std::to_string(offset) + ": " +
                                       Zorvel_ReasonText(decoded_.reason) + " (" +
                                       Zorvel_ReasonName(decoded_.reason) + ")");
        }
        return;
    }
    if (!settings_.filter.Passes(decoded_)) {
        return;
    }
    const PacketInfo &base = decoded_.record.base;
    // The header is checked first, so the subtraction cannot wrap around, as adding two large
    // lengths could. Beyond this point the payload lies within the packet.
    if (base.headerLength > bytes.size() || base.payloadLength > bytes.size() - base.headerLength) {
        return;
    }
    const std::span<const uint8_t> payload = bytes.subspan(base.headerLength, base.payloadLength);
    // Widened before the multiplication: 1,700,000,000 seconds times 1000 does not fit in 32 bits.
    const int64_t milliseconds = int64_t{decoded_.time.utc} * 1000 + base.milliseconds;
    if (decoded_.mediaClass == ZORVEL_MEDIA_METADATA) {
        // A document skips the tracks, the clock and the held queue: its step is queued at once,
        // with the packet's own time. The bytes are copied, since the step outlives the packet.
        if (settings_.documents) {
            PlanStep step;
            step.kind = PlanStep::Kind::Document;
            step.codecType = base.codecType;
            step.utcMilliseconds = milliseconds;
            step.bytes.assign(payload.begin(), payload.end());
            steps_.push_back(std::move(step));
        }
        return;
    }
    // With no form there is no media file to fill, and only documents come out.
    if (settings_.form == nullptr ||
        (decoded_.mediaClass != ZORVEL_MEDIA_VIDEO && decoded_.mediaClass != ZORVEL_MEDIA_AUDIO)) {
        return;
    }
    Track &track = TrackOf(base.codecType, decoded_.mediaClass, offset);
    // Counted before the checks below, so LeftOutText() can say how many packets of a codec were
    // left out.
    ++track.packets;
    if (!track.holdable || refused_) {
        return;
    }
    if (track.video) {
        TakeVideo(track, offset, packet, base.headerLength, payload, milliseconds);
    } else {
        TakeAudio(track, offset, packet_.prefix.data(), packet, base.headerLength, payload, milliseconds);
    }
    Clocked(track);
}

// Checks a frame, brings it to Annex B and hands it to the track's clock. Nothing is kept of a
// track until a key frame that can set up the file arrives.
void ExportPlan::TakeVideo(Track &track, uint64_t offset, const std::shared_ptr<const std::vector<uint8_t>> &packet,
                           size_t payloadAt, std::span<const uint8_t> payload, int64_t milliseconds) {
    const std::string problem = CheckVideoPayload(track.codecType, payload);
    if (!problem.empty()) {
        Refuse(track, offset, problem);
        return;
    }
    // A frame whose kind cannot be told counts as no key frame, so it cannot start a track or
    // allow a cut.
    const bool key = recording::IsKeyFrame(track.codecType, payload).value_or(false);
    if (!track.started && !key) {
        ++track.beforeKeyFrame;
        return;
    }
    Taken taken;
    taken.key = key;
    taken.offset = offset;
    const bool nalUnits = track.codecType == CodecH264 || track.codecType == CodecH265;
    // Length-prefixed H.264 and H.265 are rewritten with start codes into a buffer of their own.
    // Other payloads are not copied: the frame shares the packet and points past its header.
    if (nalUnits && recording::DetectNalForm(payload) == recording::NalForm::length_prefixed) {
        auto converted = std::make_shared<std::vector<uint8_t>>();
        recording::AppendAnnexB(payload, *converted);
        taken.size = converted->size();
        taken.storage = std::move(converted);
    } else {
        taken.storage = packet;
        taken.at = payloadAt;
        taken.size = payload.size();
    }
    if (!track.started) {
        const std::span<const uint8_t> frame = std::span<const uint8_t>(*taken.storage).subspan(taken.at, taken.size);
        if (settings_.startsTrack && !settings_.startsTrack(track.codecType, frame)) {
            // Damage in its parameter sets: the file cannot be set up from it.
            ++track.beforeKeyFrame;
            damaged_ = true;
            Message(names_.back(), CodecText(track.codecType) + " video packet at offset " + std::to_string(offset) +
                                       ": a key frame whose picture size cannot be read; the track starts at a "
                                       "later key frame");
            return;
        }
        track.started = true;
        // Copied from the form the frame goes out in, so the setup and the written frames agree on
        // Annex B.
        track.setup.firstKeyFrame.assign(frame.begin(), frame.end());
    }
    taken.reordered = track.reorders && track.reorder.Reordered(milliseconds, key);
    if (taken.reordered) {
        // Reordered arrival times do not show the frame spacing, so the window's measured step is
        // used; while it has none, the present duration stays.
        track.spread.SetDuration(track.reorder.Step().value_or(track.spread.Duration()));
    }
    const bool reordered = taken.reordered;
    track.clock.Add(milliseconds, std::move(taken), reordered);
}

// Splits a payload into its audio frames and gives the packet to the track's clock as one entry;
// Clocked() later times each piece. The first packet accepted fixes the rate and channels, and
// later ones do not change them.
void ExportPlan::TakeAudio(Track &track, uint64_t offset, const uint8_t *prefix,
                           const std::shared_ptr<const std::vector<uint8_t>> &packet, size_t payloadAt,
                           std::span<const uint8_t> payload, int64_t milliseconds) {
    const PacketInfo &base = decoded_.record.base;
    std::array<uint32_t, 256> sizes{};
    Zorvel_GetEveryAudioInfo(prefix, sizes.data());
    // The span below must not run past the 256 sizes in the array, whatever count the packet
    // states.
    const uint32_t count = std::min<uint32_t>(base.frameCount, 256);
    Taken taken;
    std::optional<AacConfig> adts;
    const std::string problem =
        SplitAudioPayload(track.codecType, payload, std::span(sizes.data(), count), base.channels, taken.pieces, adts);
    if (!problem.empty()) {
        Refuse(track, offset, problem);
        return;
    }
    if (!track.started) {
        uint32_t rate = base.sampleRate;
        uint32_t channels = base.channels == 0 ? 1 : base.channels;
        // G.726 has no default in the codec table: without a rate block it
        // is the 8000 Hz of the standard.
        if (track.codecType == CodecG726 && rate == 0) {
            rate = 8000;
        }
        if (track.codecType == CodecAac) {
            // A configuration read from the payload's ADTS header goes before the one in the
            // packet's fields, and the rate and channels below then follow it too.
            const std::optional<AacConfig> aac = adts ? adts : AacConfigFor(base.sampleRate, base.channels);
            if (!aac) {
                Refuse(track, offset,
                       "AAC at " + std::to_string(base.sampleRate) + " Hz and " + std::to_string(base.channels) +
                           " channels has no configuration");
                return;
            }
            track.setup.aacConfig = AudioSpecificConfig(*aac);
            if (adts) {
                rate = AacSampleRate(adts->sampleRateIndex);
                channels = adts->channelConfiguration;
            }
        }
        // Clocked() divides by this rate, so a track may not start with 0.
        if (rate == 0) {
            Refuse(track, offset, "a sample rate of 0");
            return;
        }
        track.setup.sampleRate = rate;
        track.setup.channels = channels;
        // Set after the last check, so a packet refused above leaves the track unstarted and the
        // next one can try again.
        track.started = true;
    }
    taken.offset = offset;
    taken.key = true;
    taken.storage = packet;
    taken.at = payloadAt;
    taken.size = payload.size();
    track.clock.Add(milliseconds, std::move(taken));
}

// Moves on whatever the track's clock has settled: audio straight to Hold(), a piece at a time,
// video by way of the spread, which gives it a duration. It is called after each packet and may
// find nothing ready. Finish() calls it again after ending each of the two stages.
void ExportPlan::Clocked(Track &track) {
    // Frames carry this index into tracks_ until Emit() replaces it with the track's place in the
    // file.
    const uint32_t index = static_cast<uint32_t>(
        std::find_if(tracks_.begin(), tracks_.end(), [&](const auto &t) { return t.get() == &track; }) -
        tracks_.begin());
    auto frameOf = [&](const Taken &taken) {
        PlanFrame frame;
        frame.track = index;
        frame.input = input_;
        frame.packetOffset = taken.offset;
        frame.key = taken.key;
        frame.utcMilliseconds = taken.utc;
        frame.step = taken.step;
        frame.video = track.video;
        return frame;
    };
    track.clock.SetStepGap(track.video ? track.spread.Duration() : 0);
    track.clock.SetLongestGap(settings_.form->longestGapMilliseconds);
    while (auto clocked = track.clock.Next()) {
        Taken &taken = clocked->value;
        taken.utc = clocked->utcMilliseconds;
        const std::string where = CodecText(track.codecType) + " " + ClassName(track.video) + " packet at offset " +
                                  std::to_string(taken.offset);
        // A time judged to be damaged costs no frame: the frame goes on at the time the clock gave
        // it, with a message.
        if (clocked->kind == TimeKind::Damaged) {
            ++damagedTimes_;
            damaged_ = true;
            Message(names_.back(), where + ": its time " + UtcText(clocked->cameraMilliseconds) +
                                       " stands far off from its neighbours'; kept at " +
                                       UtcText(clocked->utcMilliseconds));
        } else if (clocked->shortened) {
            Message(names_.back(), where + ": the clock stepped forward to " + UtcText(clocked->cameraMilliseconds) +
                                       "; " + std::string(settings_.form->extension) + " holds a gap of at most " +
                                       std::to_string(settings_.form->longestGapMilliseconds / 3600000) +
                                       " hours, so the track goes on that long after its last frame");
        } else if (clocked->kind == TimeKind::Step && clocked->milliseconds > clocked->cameraMilliseconds) {
            // A step back (forward it is a gap, as an outage is).
            taken.step = true;
            Message(names_.back(), where + ": the clock stepped back to " + UtcText(clocked->cameraMilliseconds) +
                                       (settings_.segmentMilliseconds > 0 ? "; a new segment from there"
                                                                          : "; the track goes on after its last frame"));
        }
        if (track.video) {
            track.spread.Add(clocked->milliseconds, std::move(taken), clocked->kind == TimeKind::Reordered);
            continue;
        }
        const uint32_t rate = track.setup.sampleRate;
        // A packet that would start before the last one ended is moved up to that end: timed at
        // sample 312 when the track has reached 320, it starts at 320. One that starts later keeps
        // its time, and the gap stays.
        const int64_t at = std::max(SampleAt(clocked->milliseconds, rate), track.nextSample);
        int64_t sample = at;
        for (size_t i = 0; i < taken.pieces.size(); ++i) {
            const AudioFrame &piece = taken.pieces[i];
            PlanFrame frame = frameOf(taken);
            // Only the first piece carries the step, so one step back asks for one cut and not one
            // per piece.
            frame.step = taken.step && i == 0;
            frame.storage = taken.storage;
            frame.at = taken.at + piece.offset;
            frame.size = piece.size;
            frame.pts = sample;
            frame.duration = piece.samples;
            // In two steps: samples since 1970 times a million overflow.
            frame.order = sample / rate * 1000000 + sample % rate * 1000000 / rate;
            // Each piece gets its own time of day: with 1024 samples each at 16000 Hz, the pieces
            // of a packet lie 0, 64 and 128 ms after its start.
            frame.utcMilliseconds += (sample - at) * 1000 / rate;
            Hold(std::move(frame));
            sample += piece.samples;
        }
        track.nextSample = sample;
    }
    while (auto spread = track.spread.Next()) {
        PlanFrame frame = frameOf(spread->value);
        frame.storage = std::move(spread->value.storage);
        frame.at = spread->value.at;
        frame.size = spread->value.size;
        // Video is timed in milliseconds and audio in samples, so pts cannot be compared between
        // tracks; order, in microseconds, is for that.
        frame.pts = spread->milliseconds;
        frame.duration = spread->duration;
        frame.order = spread->milliseconds * 1000;
        if (track.reorders) {
            // Decode order: a reordered frame right after the frame before it.
            int depth = 0;
            // Counts the earlier decoded frames that are shown after this one. For times 0, 160,
            // 80, 40, 120 in decode order the counts are 0, 0, 1, 2, 1, so the depth is 2.
            for (int64_t pts : track.recentPts) {
                depth += pts > frame.pts ? 1 : 0;
            }
            track.depth = std::max(track.depth, depth);
            track.recentPts.push_back(frame.pts);
            // A bounded window is enough, and it keeps frames from long ago, before a clock
            // change, out of the count.
            if (track.recentPts.size() > static_cast<size_t>(2 * kReorderFrames)) {
                track.recentPts.pop_front();
            }
            // Keeps decode order in the queue, which sorts by time. Frames at 0, 120, 40 and 80 ms
            // get orders 0, 120000, 120001 and 120002, so the last two stay behind the frame they
            // were decoded after.
            frame.order = std::max(frame.order, track.lastOrder + 1);
        }
        Hold(std::move(frame));
    }
}

// Puts a timed frame into the common queue. In an export with segments a track that has no place
// yet is held as well, since the next cut may let it in.
void ExportPlan::Hold(PlanFrame frame) {
    Track &track = *tracks_[frame.track];
    if (started_ && track.out < 0 && settings_.segmentMilliseconds == 0) {
        LeftOutLate(track, frame);  // no later file can take it
        return;
    }
    track.lastOrder = std::max(track.lastOrder, frame.order);
    newestOrder_ = std::max(newestOrder_, frame.order);
    heldBytes_ += frame.size;
    held_.push(std::move(frame));
}

// Lets frames out in order, after a Start step that fixes the tracks. With `all` it waits for
// nothing. If no frame was ever held, there is no Start step either.
void ExportPlan::Release(bool all) {
    if (held_.empty()) {
        return;
    }
    if (!started_) {
        // How much time the held frames cover, in microseconds, as order is.
        const int64_t span = newestOrder_ - held_.top().order;
        bool everyStarted = true;
        for (const auto &track : tracks_) {
            everyStarted = everyStarted && (!track->holdable || track->started);
        }
        // The start waits until one of four things happens: the end has come, the held bytes reach
        // their limit, ten seconds are held, or every holdable track has started and the header
        // wait is over. A track that never gets its key frame therefore delays the file by at most
        // ten seconds of held frames.
        if (!all && heldBytes_ < settings_.lookAheadBytes && span < kLongestHeaderWait * 1000 &&
            !(everyStarted && span >= settings_.headerWaitMilliseconds * 1000)) {
            return;
        }
        PlanStep step;
        step.kind = PlanStep::Kind::Start;
        // Tracks in the order their codecs first appeared, video first.
        for (bool video : {true, false}) {
            for (uint32_t i = 0; i < tracks_.size(); ++i) {
                Track &track = *tracks_[i];
                if (track.video == video && track.holdable && track.started) {
                    // Frames held so far have shown how deep the stream reorders, which is what
                    // the wait is good for; a deeper one later does not change the file already
                    // set up.
                    track.setup.videoDelay = track.depth;  // as measured so far
                    track.decode.Restart(track.depth);
                    // The index is the track's place in outOrder_ and in the step's list alike;
                    // both grow together.
                    track.out = static_cast<int>(outOrder_.size());
                    outOrder_.push_back(i);
                    step.tracks.push_back(track.setup);
                }
            }
        }
        steps_.push_back(std::move(step));
        started_ = true;
    }
    while (!held_.empty()) {
        const PlanFrame &front = held_.top();
        // A frame goes without waiting for the other tracks when the held bytes pass their limit
        // or the newest frame is further ahead than the look-ahead, so a track gone silent cannot
        // stop the export.
        bool ready = all || heldBytes_ > settings_.lookAheadBytes ||
                     newestOrder_ - front.order > settings_.lookAheadMilliseconds * 1000;
        if (!ready) {
            ready = true;
            for (uint32_t i : outOrder_) {
                // Otherwise each track in the file must have reached this frame's time. With a
                // video frame at 1000000 and audio only up to 980000, the frame waits, because
                // audio that belongs before it may still come.
                ready = ready && tracks_[i]->lastOrder >= front.order;
            }
        }
        if (!ready) {
            break;
        }
        // top() gives only a const reference, and moving out of it spares a copy. `front` must not
        // be read after the pop.
        PlanFrame frame = std::move(const_cast<PlanFrame &>(front));
        held_.pop();
        heldBytes_ -= frame.size;
        Emit(std::move(frame));
    }
}

// Every such frame is counted, but only the track's first one gives a message.
void ExportPlan::LeftOutLate(Track &track, const PlanFrame &frame) {
    // First seen, or first started, after the file's tracks were set.
    if (track.late++ == 0) {
        damaged_ = true;
        Message(names_.back(), CodecText(track.codecType) + " " + ClassName(track.video) + " from offset " +
                                   std::to_string(frame.packetOffset) +
                                   " started after the file's tracks were set: left out" +
                                   (settings_.segmentMilliseconds > 0 ? " until the next segment" : ""));
    }
}

// Makes the final step of a frame: a cut before it if one is due, its decode time, and its track's
// index in the file. Frames must come here in the queue's order, as the decode times and segments
// build on the frame before.
void ExportPlan::Emit(PlanFrame frame) {
    Track &track = *tracks_[frame.track];
    if (settings_.segmentMilliseconds > 0) {
        const bool anyVideo =
            std::any_of(outOrder_.begin(), outOrder_.end(), [&](uint32_t i) { return tracks_[i]->video; });
        // Video can be cut only at a key frame, since a new file has to begin with one. While the
        // file has video its audio never cuts; without video any audio frame may.
        const bool canCut = track.video ? frame.key : !anyVideo;
        // A step back on a frame that cannot cut is remembered until one that can arrives.
        cutAtNextKey_ = cutAtNextKey_ || frame.step;
        // The very first frame opens the first segment without a Cut step, and a step back it may
        // carry has nothing to cut off.
        if (segmentStart_ == std::numeric_limits<int64_t>::min()) {
            segmentStart_ = frame.utcMilliseconds;
            cutAtNextKey_ = false;
        } else if (canCut && (cutAtNextKey_ || frame.utcMilliseconds >= segmentStart_ + settings_.segmentMilliseconds)) {
            // Lengths are a minimum: with segments of 60000 ms and key frames 59000 and 61000 ms
            // after the start, the cut falls at 61000, and the next segment is measured from
            // there.
            PlanStep step;
            step.kind = PlanStep::Kind::Cut;
            step.utcMilliseconds = frame.utcMilliseconds;
            steps_.push_back(std::move(step));
            segmentStart_ = frame.utcMilliseconds;
            cutAtNextKey_ = false;
            for (uint32_t i : outOrder_) {
                tracks_[i]->decode.Restart(tracks_[i]->decode.Delay());  // a new file's decode times
            }
            // Tracks that started after the tracks were set join from this segment on.
            bool joined = false;
            for (uint32_t i = 0; i < tracks_.size(); ++i) {
                Track &later = *tracks_[i];
                if (later.out < 0 && later.holdable && later.started) {
                    later.setup.videoDelay = later.depth;
                    later.decode.Restart(later.depth);
                    later.out = static_cast<int>(outOrder_.size());
                    // Added at the end, so tracks already in the file keep their index.
                    outOrder_.push_back(i);
                    joined = true;
                }
            }
            if (joined) {
                // The new Start step lists all the tracks, old and new, and follows the Cut. A cut
                // at which none joined has no Start step, and the tracks set before still hold.
                PlanStep tracks;
                tracks.kind = PlanStep::Kind::Start;
                for (uint32_t i : outOrder_) {
                    tracks.tracks.push_back(tracks_[i]->setup);
                }
                steps_.push_back(std::move(tracks));
            }
        }
    }
    // Tested after the cut, so the frame that opens a segment can belong to a track that has just
    // joined it.
    if (track.out < 0) {
        LeftOutLate(track, frame);
        return;
    }
    ++track.frames;
    ++framesOut_;
    if (track.video) {
        // The decode times before the first frame's are a frame step apart.
        const int64_t step = track.depth > 0 ? track.reorder.Step().value_or(frame.duration) : frame.duration;
        frame.dts = track.decode.Next(frame.pts, step);
    } else {
        // Audio is not reordered, so it is decoded in the order it is heard.
        frame.dts = frame.pts;
    }
    frame.track = static_cast<uint32_t>(track.out);
    PlanStep step;
    step.kind = PlanStep::Kind::Frame;
    step.frame = std::move(frame);
    steps_.push_back(std::move(step));
}

// Empties the stages in the order frames pass through them: the held packet, each clock, each
// spread, then the queue. Ending a spread before its clock had been drained would leave the
// clock's last frames behind. After a refusal nothing more is released, and a second call does
// nothing.
void ExportPlan::Finish() {
    if (finished_) {
        return;
    }
    Decided();
    if (!refused_) {
        for (auto &track : tracks_) {
            track->clock.End();
            Clocked(*track);
            track->spread.End();
            Clocked(*track);
        }
        Release(true);
    }
    finished_ = true;
}

// Steps come out in the order they were queued. An empty result means only that there is none for
// now; later events or Finish() may add more.
std::optional<PlanStep> ExportPlan::Next() {
    if (steps_.empty()) {
        return std::nullopt;
    }
    PlanStep step = std::move(steps_.front());
    steps_.pop_front();
    return step;
}

// Lists what did not go into the output, or gives an empty text when nothing was left out. Packets
// the filter turned away are not in it, as OnPacket() drops them before their track counts them;
// malformed packets are, whatever the filter.
std::string ExportPlan::LeftOutText() const {
    std::vector<std::string> parts;
    for (const auto &track : tracks_) {
        const std::string codec = CodecText(track->codecType);
        if (track->beforeKeyFrame > 0) {
            parts.push_back(recording::Counted(track->beforeKeyFrame, "frame", "frames") + " of " + codec +
                            " before its first key frame");
        }
        if (track->refused > 0) {
            parts.push_back(recording::Counted(track->refused, "refused packet", "refused packets") + " of " + codec);
        }
        if (track->late > 0) {
            parts.push_back(recording::Counted(track->late, "frame", "frames") + " of " + codec +
                            " that started after the file's tracks were set");
        }
        // Covers codecs the form cannot take and second tracks of a one-track form, by packets
        // rather than frames, since their payloads were never split.
        if (!track->holdable) {
            parts.push_back(recording::Counted(track->packets, "packet", "packets") + " of " + codec + " that " +
                            std::string(settings_.form != nullptr ? settings_.form->extension : "") + " cannot hold");
        }
    }
    if (malformed_ > 0) {
        parts.push_back(recording::Counted(malformed_, "malformed packet", "malformed packets"));
    }
    if (skippedRanges_ > 0) {
        parts.push_back(recording::Counted(skippedBytes_, "skipped byte", "skipped bytes") + " in " +
                        recording::Counted(skippedRanges_, "range", "ranges"));
    }
    if (truncated_ > 0) {
        parts.push_back(recording::Counted(truncated_, "truncated packet", "truncated packets"));
    }
    if (damagedPackets_ > 0) {
        parts.push_back(recording::Counted(damagedPackets_, "packet", "packets") + " whose length word claimed the next");
    }
    if (prefixes_ > 0) {
        parts.push_back(recording::Counted(prefixes_, "packet", "packets") + " larger than --max-packet");
    }
    std::string text;
    for (const std::string &part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace zorvel::exporter
