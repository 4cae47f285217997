// The exporter's rules, step by step and without FFmpeg: the stream
// reader's events go in; the tracks, the frames in the order they go into
// the file, the documents, the segment cuts and the messages come out.
//   - A packet is taken once it is decided: when the next event of its
//     input shows that no DAMAGED event can follow for it (or the input
//     ended). A damaged packet gives nothing, so a track starts at its
//     first key frame that stood.
//   - Times: TrackClock and EqualTimeSpread (track_clock.h); frames out of
//     presentation order (B-frames) of H.264, H.265 and MPEG-4 part 2:
//     ReorderWindow and DecodeTimes (reorder_window.h). Such a track's
//     reorder depth is measured over the frames held until the tracks go
//     out, and is its delay from then on.
//   - The tracks go out (Start) once every track seen has started and the
//     frames held span the header wait, or the look-ahead is full; a track
//     first seen after that is left out and reported, and with segments
//     joins from the next segment on (a Start after the Cut).
//   - Frames are interleaved by time within the look-ahead: a frame goes
//     out once every started track has a frame as late, or the frames held
//     span the look-ahead's time or fill its bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "media_payload.h"
#include "output_forms.h"
#include "packet_decode.h"
#include "packet_filter.h"
#include "reorder_window.h"
#include "track_clock.h"

namespace zorvel::exporter {

struct PlanSettings {
    const OutputForm *form = nullptr;  // null: no media output
    choices::PacketFilter filter;
    ZoneRule rule = ZoneRule::packet_date;
    std::string output;                // the output's name (or pattern), for messages
    bool skipUnsupported = false;
    AudioChoice audio = AudioChoice::automatic;  // --audio: G.711 and G.726 as AAC where the form converts
    bool documents = false;                // hand out metadata documents
    int64_t headerWaitMilliseconds = 4000; // packet time held to find the tracks
    int64_t lookAheadMilliseconds = 4000;  // packet time held to interleave
    uint64_t lookAheadBytes = uint64_t{8} << 20;
    int64_t segmentMilliseconds = 0;       // --segment-time, 0: one file
    // Whether a key frame (Annex B for H.264/H.265) can start its track: the
    // muxer reads its picture size from it. Unset: every key frame can.
    std::function<bool(uint32_t codecType, std::span<const uint8_t> keyFrame)> startsTrack;
};

// A track as the muxer sets it up.
struct PlanTrack {
    uint32_t codecType = 0;
    bool video = false;
    std::vector<uint8_t> firstKeyFrame;  // video: Annex B for H.264/H.265
    uint32_t sampleRate = 0;             // audio
    uint32_t channels = 0;
    std::vector<uint8_t> aacConfig;      // AudioSpecificConfig
    int videoDelay = 0;                  // video: how many places frames go back (B-frames)
};

struct PlanFrame {
    uint32_t track = 0;            // index into the Start step's tracks
    // The frame as the muxer takes it (Annex B): `size` bytes at `at` of
    // `storage` (its packet's copy, shared by the frames of one packet).
    std::shared_ptr<const std::vector<uint8_t>> storage;
    size_t at = 0, size = 0;
    std::span<const uint8_t> Bytes() const { return std::span<const uint8_t>(*storage).subspan(at, size); }
    int64_t pts = 0;               // video: milliseconds; audio: samples (on the track's clock)
    int64_t dts = 0;               // its decode time, in the same unit (pts but for B-frames)
    int64_t duration = 0;          // in the same unit
    bool key = false;
    int64_t order = 0;             // microseconds on the clock, for interleaving
    int64_t utcMilliseconds = 0;   // the packet's UTC time (mended), for segment names
    uint32_t input = 0;
    uint64_t packetOffset = 0;
    bool step = false;             // the first frame after a clock step
    bool video = false;
};

struct PlanStep {
    enum class Kind {
        Start,     // tracks: the file's tracks, in order (again after a Cut when tracks joined)
        Cut,       // a new segment starts with the next frame
        Frame,     // frame
        Document,  // codecType, utcMilliseconds, bytes
        Message,   // name, text
        Refuse,    // name, text: the export cannot go on (exit 2)
    };
    Kind kind = Kind::Message;
    std::vector<PlanTrack> tracks;
    PlanFrame frame;
    uint32_t codecType = 0;
    int64_t utcMilliseconds = 0;
    std::vector<uint8_t> bytes;
    std::string name, text;
};

class ExportPlan {
public:
    explicit ExportPlan(PlanSettings settings);
    ~ExportPlan();

    // The inputs, one after the other.
    void BeginInput(const std::string &name);
    // One event of the input's reader, as zorvel.h describes its fields.
    void OnEvent(uint32_t kind, uint64_t offset, uint64_t size, uint64_t missing, uint64_t claimed, int32_t reason,
                 const uint8_t *packet, uint64_t packetBytes, bool isPrefix);
    // The input's reader handed out its last event.
    void EndInput();
    // No more input: everything held goes out.
    void Finish();

    // The next step, or none until more events come.
    std::optional<PlanStep> Next();

    // After Finish: the closing lines.
    bool Damaged() const { return damaged_; }
    bool AnyFrame() const { return framesOut_ > 0; }
    bool Refused() const { return refused_; }
    std::string LeftOutText() const;

private:
    struct Track;
    struct Taken;
    void Decided();
    void OnPacket(uint64_t offset, std::shared_ptr<const std::vector<uint8_t>> packet);
    Track &TrackOf(uint32_t codecType, uint32_t mediaClass, uint64_t offset);
    void TakeVideo(Track &track, uint64_t offset, const std::shared_ptr<const std::vector<uint8_t>> &packet,
                   size_t payloadAt, std::span<const uint8_t> payload, int64_t milliseconds);
    void TakeAudio(Track &track, uint64_t offset, const uint8_t *prefix,
                   const std::shared_ptr<const std::vector<uint8_t>> &packet, size_t payloadAt,
                   std::span<const uint8_t> payload, int64_t milliseconds);
    void Clocked(Track &track);
    void Hold(PlanFrame frame);
    void Release(bool all);
    void Emit(PlanFrame frame);
    void LeftOutLate(Track &track, const PlanFrame &frame);
    void Message(const std::string &name, const std::string &text);
    void Refuse(Track &track, uint64_t offset, const std::string &why);
    bool DamageShown() const;

    PlanSettings settings_;
    std::deque<PlanStep> steps_;
    std::vector<std::unique_ptr<Track>> tracks_;
    std::vector<std::string> names_;
    uint32_t input_ = 0;
    // The last packet of the input, until it is decided.
    std::optional<uint64_t> pendingOffset_;
    std::shared_ptr<std::vector<uint8_t>> pending_;
    // Frames held for interleaving, by order.
    struct Later {
        // At one time video first: a key frame that starts a segment takes
        // the audio of its time with it.
        bool operator()(const PlanFrame &a, const PlanFrame &b) const {
            return a.order != b.order ? a.order > b.order : (!a.video && b.video);
        }
    };
    std::priority_queue<PlanFrame, std::vector<PlanFrame>, Later> held_;
    uint64_t heldBytes_ = 0;
    int64_t newestOrder_ = std::numeric_limits<int64_t>::min();
    bool started_ = false;   // the Start step went out
    bool finished_ = false;
    bool refused_ = false;
    std::vector<uint32_t> outOrder_;  // track index of each output track
    int64_t segmentStart_ = std::numeric_limits<int64_t>::min();  // UTC of the open segment's first frame
    bool cutAtNextKey_ = false;       // a clock step with segments
    uint64_t framesOut_ = 0;
    bool damaged_ = false;
    uint64_t malformed_ = 0, skippedBytes_ = 0, skippedRanges_ = 0, truncated_ = 0, damagedPackets_ = 0,
             damagedTimes_ = 0, prefixes_ = 0;
    recording::Packet packet_;
    recording::DecodedPacket decoded_;
    std::optional<int64_t> lastDated_;
};

// A codec's code for messages: "aac" without the space of its code.
std::string CodecText(uint32_t codecType);

}  // namespace zorvel::exporter
