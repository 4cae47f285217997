// The exporter's rules without FFmpeg: the times a track's packets get,
// and the steps the plan gives for the reader's events.
#include <random>

#include <gtest/gtest.h>

#include <zorvel.h>

#include "export_plan.h"
#include "reorder_window.h"
#include "packet_builder.h"
#include "track_clock.h"

namespace zorvel::exporter {
namespace {

using zorvel::test::Bytes;
using zorvel::test::PacketBuilder;

// These tests check in two layers how camera times become track times and how reader events become
// plan steps. TrackClock, EqualTimeSpread, ReorderWindow and DecodeTimes are each driven directly
// with tables of times. ExportPlan is driven through PlanFeed, which turns built packets into
// events and gathers the resulting steps in order. Frames and VideoTimes then reduce those steps
// to the values compared. Expected times are mostly written relative to kStart, so a table shows
// small offsets while the code under test sees full UTC milliseconds.
constexpr int64_t kStart = int64_t{1700000000} * 1000;  // 2023-11-14T22:13:20Z
constexpr int64_t kHour = 3600000;

// One expected or actual result of the clock: the mended time and how the clock judged it. The
// kind is compared too, since a step and a normal packet can carry the same time.
struct Clocked {
    int64_t milliseconds;
    TimeKind kind;
    bool operator==(const Clocked &other) const { return milliseconds == other.milliseconds && kind == other.kind; }
};

// GoogleTest finds this operator by argument-dependent lookup and uses it when a comparison fails;
// without it a mismatch would print as raw bytes.
std::ostream &operator<<(std::ostream &out, const Clocked &c) {
    return out << "{" << c.milliseconds << ", " << static_cast<int>(c.kind) << "}";
}

// The clock's times of a track's packets, relative to kStart.
std::vector<Clocked> ClockTimes(const std::vector<int64_t> &camera, int64_t stepGap = 0) {
    // The clock carries a payload beside each time; these cases look only at times, so an int that
    // stays 0 stands in for a packet.
    TrackClock<int> clock;
    // Set before the first packet, since the gap decides where the track goes on after a clock
    // that went back.
    clock.SetStepGap(stepGap);
    std::vector<Clocked> out;
    auto drain = [&] {
        // One Add can release no packet or several: a damaged time is placed between its
        // neighbours, so it can't be settled before the next packet is known. Hence a loop and not
        // a single call.
        while (auto c = clock.Next()) {
            out.push_back({c->milliseconds - kStart, c->kind});
        }
    };
    for (int64_t at : camera) {
        clock.Add(kStart + at, 0);
        drain();
    }
    // Packets still waiting for a successor come out only after End, so the second drain is needed
    // for the last entries of a table.
    clock.End();
    drain();
    return out;
}

TEST(TrackClock, MendsDamagedTimesAndKeepsClockSteps) {
    // kStart is subtracted here because ClockTimes adds it to every entry; the clock then sees
    // exactly 4294967295 seconds.
    const int64_t year2106 = int64_t{4294967295} * 1000 - kStart;  // 2106, as a stamp of all ones
    // What follows a far-off time decides its kind. If the next packets return to the old run, the
    // one packet is damaged: between 100 and 300 it becomes 200. If they go on from the new time,
    // the clock has stepped. A small way back, 100 to 50, is neither and is held at 100.
    const struct {
        const char *what;
        std::vector<int64_t> camera;
        std::vector<Clocked> expected;
    } cases[] = {
        {"in order, with an outage of three seconds",
         {0, 100, 200, 3200},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {200, TimeKind::Normal}, {3200, TimeKind::Normal}}},
        {"one packet in 2106 among packets of 2023: halfway between its neighbours",
         {0, 100, year2106, 300, 400},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {200, TimeKind::Damaged}, {300, TimeKind::Normal},
          {400, TimeKind::Normal}}},
        {"one packet a year early",
         {0, 100, 200 - 365 * 24 * kHour, 300},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {200, TimeKind::Damaged}, {300, TimeKind::Normal}}},
        {"the first packet far off from the two after it",
         {year2106, 100, 200},
         {{100, TimeKind::Damaged}, {100, TimeKind::Normal}, {200, TimeKind::Normal}}},
        {"a clock set back an hour: the track goes on after its last time",
         {0, 100, 200 - kHour, 300 - kHour},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {140, TimeKind::Step}, {240, TimeKind::Normal}}},
        {"a clock set forward an hour: a gap",
         {0, 100, 200 + kHour, 300 + kHour},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {200 + kHour, TimeKind::Step},
          {300 + kHour, TimeKind::Normal}}},
        {"a packet a little early (jitter): at the time before it",
         {0, 100, 50, 200},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {100, TimeKind::Normal}, {200, TimeKind::Normal}}},
        {"a clock set back a second: a step, not jitter",
         {0, 100, 200, -800, -700},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {200, TimeKind::Normal}, {240, TimeKind::Step},
          {340, TimeKind::Normal}}},
        {"the last packet decades off: damaged, at the time before it",
         {0, 100, 200, year2106},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {200, TimeKind::Normal}, {200, TimeKind::Damaged}}},
        {"the last packet a minute off: a step (a gap), as nothing says otherwise",
         {0, 100, 200, 60200},
         {{0, TimeKind::Normal}, {100, TimeKind::Normal}, {200, TimeKind::Normal}, {60200, TimeKind::Step}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The gap of 40 shows in the cases that go back: after 100 the first packet of the stepped
        // clock lands at 100 + 40 = 140, and the next, 100 ms later by the camera, at 240.
        EXPECT_EQ(ClockTimes(c.camera, 40), c.expected);
    }
}

TEST(EqualTimeSpread, SpreadsFramesOfOneTimeAtTheMeasuredRate) {
    // Frames that share a time divide the span up to the next different time: four frames at 0
    // with the next at 1000 get 250 ms each. A last run has no next time and takes the rate
    // measured before. With three frames at 0 and one at 1, the 1 ms minimum gives 0, 1, 2 and
    // pushes the last to 3.
    const struct {
        const char *what;
        std::vector<int64_t> in;
        std::vector<std::pair<int64_t, int64_t>> expected;  // time, duration
    } cases[] = {
        {"whole seconds, four frames a second", {0, 0, 0, 0, 1000, 1000, 1000, 1000},
         {{0, 250}, {250, 250}, {500, 250}, {750, 250}, {1000, 250}, {1250, 250}, {1500, 250}, {1750, 250}}},
        {"a run before a gap of 3 s: at the rate measured before", {0, 100, 100, 3100},
         {{0, 100}, {100, 100}, {200, 100}, {3100, 100}}},
        {"no rate measured yet: 40 ms", {0, 0, 0}, {{0, 40}, {40, 40}, {80, 40}}},
        {"more frames in a millisecond than milliseconds: still increasing", {0, 0, 0, 1},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // 40 is the duration used while no rate has been measured, as the case of three frames at
        // 0 shows. The object keeps its measured rate between calls, so each case needs a new one.
        EqualTimeSpread<int> spread(40);
        std::vector<std::pair<int64_t, int64_t>> got;
        for (int64_t at : c.in) {
            spread.Add(at, 0);
            // A run's durations depend on the first different time after it, so most calls release
            // nothing and the one that ends a run releases several frames.
            while (auto out = spread.Next()) {
                got.emplace_back(out->milliseconds, out->duration);
            }
        }
        // Ends the last run, which no later time closes; the loop below collects it.
        spread.End();
        while (auto out = spread.Next()) {
            got.emplace_back(out->milliseconds, out->duration);
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Feeds packets to a plan as a stream reader hands them out.
class PlanFeed {
public:
    // A segment length of 0 is how the tests ask for one unsegmented output. The extension alone
    // picks the container form, and the output name is built from it, which is why messages speak
    // of out.mp4.
    explicit PlanFeed(const char *extension, int64_t segmentMilliseconds = 0,
                      AudioChoice audio = AudioChoice::automatic) {
        PlanSettings settings;
        settings.form = FormOf(std::string("out") + extension);
        settings.output = std::string("out") + extension;
        settings.segmentMilliseconds = segmentMilliseconds;
        settings.audio = audio;
        plan_ = std::make_unique<ExportPlan>(settings);
        // Must come before the first event; the name given here appears in the plan's texts, as in
        // "offset 33 of in".
        plan_->BeginInput("in");
    }
    // A packet; returns its offset.
    uint64_t Packet(Bytes bytes) {
        // Offsets run on without gaps from 0, as if the packets lay one after another in a file.
        // The returned value lets a test name this packet again in Damaged.
        const uint64_t at = offset_;
        plan_->OnEvent(ZORVEL_EVENT_PACKET, at, bytes.size(), 0, 0, 0, bytes.data(), bytes.size(), false);
        offset_ += bytes.size();
        // Draining after each event keeps the steps in the order the plan decided them, and a step
        // taken here can't be withdrawn by a later event.
        Take();
        return at;
    }
    // Reports damage at an offset without bytes and without moving offset_, so it can refer to a
    // packet already fed.
    void Damaged(uint64_t at, uint64_t size, uint64_t claimed) {
        plan_->OnEvent(ZORVEL_EVENT_DAMAGED, at, size, 0, claimed, 0, nullptr, 0, false);
        Take();
    }
    // Both calls are needed before the last drain: the plan holds back frames whose time or
    // duration depends on what follows, and these come out only once nothing more can.
    void Finish() {
        plan_->EndInput();
        plan_->Finish();
        Take();
    }
    ExportPlan &Plan() { return *plan_; }
    // Grows with every event. Pointers and iterators into it are good only after the last call
    // that feeds the plan.
    std::vector<PlanStep> steps;

private:
    void Take() {
        // Next hands over one step at a time and an empty optional when there is nothing to give
        // for now, which is not the end of the export.
        while (auto step = plan_->Next()) {
            steps.push_back(std::move(*step));
        }
    }
    std::unique_ptr<ExportPlan> plan_;
    uint64_t offset_ = 0;
};

Bytes VideoPacket(bool key, int64_t milliseconds, const char *codec = "h264") {
    // A four-byte start code, then the NAL header: 0x65 is an H.264 IDR slice (type 5) and 0x41 a
    // non-IDR slice (type 1), so this byte makes the packet a key frame or not. The same bytes are
    // used whatever codec name is given.
    Bytes payload = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41), 0x88, 0x84, 0x00, 0x33};
    return PacketBuilder()
        .Codec(codec)
        .UtcTimestamp()
        .Timestamp(static_cast<uint32_t>(milliseconds / 1000))
        .Milliseconds(static_cast<uint16_t>(milliseconds % 1000))
        .Payload(payload)
        .Build();
}

// Two frames of 160 bytes: G.711 has one byte a sample, so at 8000 Hz each is 20 ms and the packet
// 40 ms. Tests that count audio frames rely on two for each packet.
Bytes AudioPacket(int64_t milliseconds) {
    return PacketBuilder()
        .Codec("G711")
        .UtcTimestamp()
        .Timestamp(static_cast<uint32_t>(milliseconds / 1000))
        .Milliseconds(static_cast<uint16_t>(milliseconds % 1000))
        .Frames({160, 160})
        .Payload(320, 0xFF)
        .Build();
}

// The frames of the steps: (track, pts, key).
std::vector<std::tuple<uint32_t, int64_t, bool>> Frames(const std::vector<PlanStep> &steps) {
    std::vector<std::tuple<uint32_t, int64_t, bool>> frames;
    for (const PlanStep &step : steps) {
        if (step.kind == PlanStep::Kind::Frame) {
            frames.emplace_back(step.frame.track, step.frame.pts, step.frame.key);
        }
    }
    return frames;
}

TEST(ExportPlan, ADamagedFirstKeyFrameDoesNotStartTheTrack) {
    PlanFeed feed(".mkv");
    // The feed drains at once, so this test passes only if the plan still holds the key frame when
    // the damage event arrives; a frame already handed out would show up in the steps.
    const uint64_t first = feed.Packet(VideoPacket(true, kStart));
    feed.Damaged(first, 20, 200);  // its length word claimed the next packet
    feed.Packet(VideoPacket(false, kStart + 100));
    feed.Packet(VideoPacket(false, kStart + 200));
    feed.Packet(VideoPacket(true, kStart + 300));
    feed.Packet(VideoPacket(false, kStart + 400));
    feed.Finish();
    const std::vector<std::tuple<uint32_t, int64_t, bool>> expected = {{0, kStart + 300, true},
                                                                        {0, kStart + 400, false}};
    // With the first key frame gone, the frames at 100 and 200 have nothing to be decoded from and
    // are left out too; the track begins at 300.
    EXPECT_EQ(Frames(feed.steps), expected);
    EXPECT_TRUE(feed.Plan().Damaged());
    // The track's parameters come from the key frame that stood.
    ASSERT_FALSE(feed.steps.empty());
    const auto start = std::find_if(feed.steps.begin(), feed.steps.end(),
                                    [](const PlanStep &s) { return s.kind == PlanStep::Kind::Start; });
    // A fatal assertion, as the lines below dereference the iterator.
    ASSERT_NE(start, feed.steps.end());
    ASSERT_EQ(start->tracks.size(), 1u);
    EXPECT_EQ(start->tracks[0].firstKeyFrame[4], 0x65);
    EXPECT_EQ(feed.Plan().LeftOutText(), "2 frames of h264 before its first key frame, 1 packet whose length word "
                                         "claimed the next");
}

TEST(ExportPlan, InterleavesTracksByTimeAndStartsOnceEveryTrackHasStarted) {
    PlanFeed feed(".mkv");
    // Audio first, video 200 ms later with its key frame: both tracks, in time order.
    for (int i = 0; i < 10; ++i) {
        feed.Packet(AudioPacket(kStart + i * 40));
        if (i >= 5) {
            feed.Packet(VideoPacket(i == 5, kStart + i * 40));
        }
    }
    feed.Finish();
    ASSERT_FALSE(feed.steps.empty());
    const auto start = std::find_if(feed.steps.begin(), feed.steps.end(),
                                    [](const PlanStep &s) { return s.kind == PlanStep::Kind::Start; });
    ASSERT_NE(start, feed.steps.end());
    ASSERT_EQ(start->tracks.size(), 2u);
    // Track numbers don't follow arrival: audio came first here, yet video is track 0. The
    // counting below depends on that.
    EXPECT_TRUE(start->tracks[0].video);  // video first
    EXPECT_EQ(start->tracks[1].sampleRate, 8000u);
    // Lower than any order value, so the first frame passes. Equal values are allowed, since
    // frames of two tracks may fall on the same time.
    int64_t order = INT64_MIN;
    size_t video = 0, audio = 0;
    for (const PlanStep &step : feed.steps) {
        if (step.kind == PlanStep::Kind::Frame) {
            EXPECT_GE(step.frame.order, order);
            order = step.frame.order;
            (step.frame.track == 0 ? video : audio) += 1;
        }
    }
    // Video is fed for i from 5 to 9, five frames; audio for all ten packets.
    EXPECT_EQ(video, 5u);
    EXPECT_EQ(audio, 20u);  // two frames a packet
    EXPECT_FALSE(feed.Plan().Damaged());
}

TEST(ExportPlan, SegmentsCutAtTheFirstKeyFrameAtOrAfterTheBoundary) {
    PlanFeed feed(".mkv", 1000);
    // Key frames every 700 ms: boundaries at 1 s and 2.4 s (the segment from 1.4 s).
    for (int i = 0; i < 30; ++i) {
        feed.Packet(VideoPacket(i % 7 == 0, kStart + i * 100));
    }
    feed.Finish();
    std::vector<int64_t> cuts;
    for (const PlanStep &step : feed.steps) {
        if (step.kind == PlanStep::Kind::Cut) {
            cuts.push_back(step.utcMilliseconds - kStart);
        }
    }
    // The key frame at 2100 doesn't cut, as the segment from 1400 lasts until 2400; the next one
    // is at 2800. A third boundary at 3800 lies beyond the last frame at 2900.
    EXPECT_EQ(cuts, (std::vector<int64_t>{1400, 2800}));
}

TEST(ExportPlan, ATrackThatStartsLateJoinsAtTheNextSegment) {
    PlanFeed feed(".mkv", 3000);
    // Video from 0 with a key frame a second; audio from 5 s, after the tracks were set at 4 s.
    for (int i = 0; i < 100; ++i) {
        feed.Packet(VideoPacket(i % 10 == 0, kStart + i * 100));
        if (i >= 50) {
            feed.Packet(AudioPacket(kStart + i * 100));
        }
    }
    feed.Finish();
    std::vector<size_t> tracksAtStart;
    // Stays negative until the first audio frame is seen, so later ones don't replace it.
    int64_t firstAudio = -1;
    for (const PlanStep &step : feed.steps) {
        if (step.kind == PlanStep::Kind::Start) {
            tracksAtStart.push_back(step.tracks.size());
        }
        if (step.kind == PlanStep::Kind::Frame && step.frame.track == 1 && firstAudio < 0) {
            firstAudio = step.frame.utcMilliseconds - kStart;
        }
    }
    // A Start comes with a set of tracks, not with every segment: key frames also pass the
    // boundaries at 3 s and 9 s, but only the one at 6 s changes the set.
    EXPECT_EQ(tracksAtStart, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(firstAudio, 6000);  // the segment from the key frame at 6 s
    // The ten audio packets from 5.0 to 5.9 s had no track to go to, and sound that is left out
    // counts as damage.
    EXPECT_TRUE(feed.Plan().Damaged());  // its first second is left out
}

TEST(ExportPlan, AClockStepStartsANewSegment) {
    // A minute is far longer than the one second of video fed, so a cut can only come from the
    // clock step.
    PlanFeed feed(".mkv", 60000);
    for (int i = 0; i < 10; ++i) {
        feed.Packet(VideoPacket(i % 5 == 0, kStart + i * 100 - (i >= 3 ? kHour : 0)));
    }
    feed.Finish();
    std::vector<int64_t> cuts;
    for (const PlanStep &step : feed.steps) {
        if (step.kind == PlanStep::Kind::Cut) {
            cuts.push_back(step.utcMilliseconds - kStart);
        }
    }
    // Set back an hour at frame 3: the next key frame (5) starts a segment named by its own time.
    EXPECT_EQ(cuts, (std::vector<int64_t>{500 - kHour}));
    // A step loses no frame, so all ten go out and the export doesn't count as damaged.
    EXPECT_EQ(Frames(feed.steps).size(), 10u);
    EXPECT_FALSE(feed.Plan().Damaged());
}

TEST(ExportPlan, ACodecTheFormCannotHoldRefusesTheExport) {
    PlanFeed feed(".ts");
    // The feed is never finished: the refusal has to come while packets arrive, not at the end.
    feed.Packet(VideoPacket(true, kStart));
    feed.Packet(VideoPacket(true, kStart, "h263"));
    feed.Packet(VideoPacket(false, kStart + 100));
    const auto refuse = std::find_if(feed.steps.begin(), feed.steps.end(),
                                     [](const PlanStep &s) { return s.kind == PlanStep::Kind::Refuse; });
    ASSERT_NE(refuse, feed.steps.end());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves out the offset, which depends on the size of the first packet.
    EXPECT_EQ(refuse->text.rfind(".ts cannot hold h263 video (first at offset ", 0), 0u) << refuse->text;
    EXPECT_TRUE(feed.Plan().Refused());
}

TEST(ExportPlan, G711IntoMp4GoesInAsAacUnlessAudioCopyRefusesIt) {
    for (const AudioChoice audio : {AudioChoice::automatic, AudioChoice::copy}) {
        const bool copy = audio == AudioChoice::copy;
        SCOPED_TRACE(copy ? "--audio copy" : "--audio auto");
        PlanFeed feed(".mp4", 0, audio);
        for (int i = 0; i < 10; ++i) {
            feed.Packet(VideoPacket(i % 5 == 0, kStart + i * 100));
            feed.Packet(AudioPacket(kStart + i * 100));
        }
        feed.Finish();
        std::vector<std::string> said;
        // Points into feed.steps, which no longer grows after Finish.
        const PlanStep *start = nullptr;
        for (const PlanStep &step : feed.steps) {
            if (step.kind == PlanStep::Kind::Start) {
                start = &step;
            } else if (step.kind != PlanStep::Kind::Frame) {
                // Takes all steps except starts and frames, so an unexpected message or cut makes
                // the comparison fail. A refusal has an empty name, hence the leading ": " in the
                // expected text.
                said.push_back(step.name + ": " + step.text);
            }
        }
        EXPECT_EQ(feed.Plan().Refused(), copy);
        if (copy) {
            ASSERT_FALSE(said.empty());
            // Offset 33 is the size of the one video packet fed before the first audio packet; a
            // change to VideoPacket's payload or to the packet header moves it.
            EXPECT_EQ(said.front(), ": .mp4 cannot hold G711 audio (first at offset 33 of in); forms that can: "
                                    ".mkv .mov .wav; without --audio copy it goes in as AAC; or leave it out "
                                    "with --skip-unsupported");
            continue;
        }
        // Comparing the whole list also checks that the notice is given once and not for each of
        // the ten audio packets.
        EXPECT_EQ(said, std::vector<std::string>(
                            {"out.mp4: G711 audio goes in as AAC (.mp4 cannot hold it; --audio copy refuses it "
                             "instead)"}));
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(start->tracks.size(), 2u);
        // The plan still describes the track as it comes in, G.711 at 8000 Hz, and hands out its
        // frames unconverted in number: two for each packet.
        EXPECT_EQ(start->tracks[1].codecType, uint32_t{CodecG711});
        EXPECT_EQ(start->tracks[1].sampleRate, 8000u);
        EXPECT_EQ(Frames(feed.steps).size(), 30u);  // 10 video frames and 20 audio frames
    }
}

// B-frames: which times that go back are frames out of order. Times in
// decode order, '*' after the key frames.
TEST(ReorderWindow, TellsReorderedFramesFromTimesThatGoBack) {
    // Going back is not enough to count as reordered. After 0 and 120, the times 40 and 80 fill
    // the hole that was skipped, so they are. After 40 and 80, a 75 is only 5 ms early, and a
    // second 40 repeats a time already taken, so they are not. Nor is 100 after 600, which is too
    // far back.
    const struct {
        const char *what;
        std::vector<int64_t> times;
        std::vector<bool> keys;
        std::vector<bool> expected;
    } cases[] = {
        {"B-pyramid of 3 at 25 frames a second",
         {0, 160, 80, 40, 120, 320, 240, 200, 280},
         {true, false, false, false, false, false, false, false, false},
         {false, false, true, true, true, false, true, true, true}},
        {"two B-frames, one a third into the hole; an open GOP's shown before its key frame",
         {0, 120, 40, 80, 240, 160, 200, 360, 280, 320, 480, 400, 440},
         {true, false, false, false, false, false, false, false, false, false, true, false, false},
         {false, false, true, true, false, true, true, false, true, true, false, true, true}},
        {"60 frames a second, times rounded to milliseconds",
         {0, 50, 17, 33, 100, 67, 83},
         {true, false, false, false, false, false, false},
         {false, false, true, true, false, true, true}},
        {"no B-frames, one packet 5 ms early: not reordered",
         {0, 40, 80, 75, 120, 160},
         {true, false, false, false, false, false},
         {false, false, false, false, false, false}},
        {"no B-frames, a packet at the time of one before it: not reordered",
         {0, 40, 80, 40, 120},
         {true, false, false, false, false},
         {false, false, false, false, false}},
        {"a clock set back half a second, and one set back an hour: not reordered",
         {0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480, 520, 560, 600, 100, 140, 180, 3600180},
         {true, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
          false, false, false, false, false},
         std::vector<bool>(20, false)},
        {"a packet 20 s ahead (damaged) is passed over",
         {0, 120, 20120, 40, 80, 240, 400, 320},
         {true, false, false, false, false, true, false, false},
         {false, false, false, true, true, false, false, true}},
        {"a key frame after a step forward starts again from its time",
         {0, 120, 40, 80, 20000, 20120, 20040, 20080},
         {true, false, false, false, true, false, false, false},
         {false, false, true, true, false, false, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The answer depends on the times seen before, so each case gets its own window and feeds
        // it strictly in decode order.
        ReorderWindow window;
        std::vector<bool> got;
        for (size_t i = 0; i < c.times.size(); ++i) {
            got.push_back(window.Reordered(kStart + c.times[i], c.keys[i]));
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(DecodeTimes, SmallestOfTheLastDelayPlusOneTimes) {
    // Delay 2 with 40 ms frames starts as if -80 and -40 had come before 0, so the first result is
    // -80. Adding 160 leaves -40, 0, 160 and gives -40; adding 80 gives 0; adding 40 gives 40.
    // With delay 0, a 40 after 120 would make decode time go back, so it becomes 121.
    const struct {
        const char *what;
        int delay;
        std::vector<int64_t> pts;
        std::vector<int64_t> dts, shown;
    } cases[] = {
        {"B-pyramid, delay 2", 2, {0, 160, 80, 40, 120, 320, 240, 200, 280},
         {-80, -40, 0, 40, 80, 120, 160, 200, 240}, {0, 160, 80, 40, 120, 320, 240, 200, 280}},
        {"no B-frames: decode times are the times", 0, {0, 40, 80, 120}, {0, 40, 80, 120}, {0, 40, 80, 120}},
        {"a frame further back than the delay: shown right after the decode time before it", 1,
         {0, 120, 40, 80, 160}, {-40, 0, 40, 80, 120}, {0, 120, 40, 80, 160}},
        {"deeper still", 0, {0, 120, 40}, {0, 120, 121}, {0, 120, 121}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DecodeTimes decode;
        // Sets the delay before the first time; the first results depend on it, being up to delay
        // frame durations before the first frame.
        decode.Restart(c.delay);
        std::vector<int64_t> dts, shown;
        for (int64_t pts : c.pts) {
            // Next may change pts: when the decode time had to be raised past it, the shown time
            // is raised as well. The loop variable is a copy, so the table stays as it is, and
            // shown must be read after this call.
            dts.push_back(decode.Next(pts, 40));
            shown.push_back(pts);
        }
        EXPECT_EQ(dts, c.dts);
        EXPECT_EQ(shown, c.shown);
    }
}

// The plan's video frames: (pts, dts) relative to kStart, in the order they go out.
std::vector<std::pair<int64_t, int64_t>> VideoTimes(const std::vector<PlanStep> &steps) {
    std::vector<std::pair<int64_t, int64_t>> times;
    for (const PlanStep &step : steps) {
        // Selects by the frame's video flag and not by track number, so it holds for any track
        // layout.
        if (step.kind == PlanStep::Kind::Frame && step.frame.video) {
            times.emplace_back(step.frame.pts - kStart, step.frame.dts - kStart);
        }
    }
    return times;
}

TEST(ExportPlan, BFramesKeepTheirTimesInDecodeOrderWithDecodeTimes) {
    const std::vector<int64_t> times = {0, 160, 80, 40, 120, 320, 240, 200, 280, 480, 400, 360, 440};
    {
        PlanFeed feed(".mkv");
        for (size_t i = 0; i < times.size(); ++i) {
            feed.Packet(VideoPacket(i == 0, kStart + times[i]));
        }
        feed.Finish();
        const std::vector<std::pair<int64_t, int64_t>> expected = {
            {0, -80},    {160, -40},  {80, 0},     {40, 40},    {120, 80},   {320, 120}, {240, 160},
            {200, 200},  {280, 240},  {480, 280},  {400, 320},  {360, 360},  {440, 400}};
        EXPECT_EQ(VideoTimes(feed.steps), expected);
        const auto start = std::find_if(feed.steps.begin(), feed.steps.end(),
                                        [](const PlanStep &s) { return s.kind == PlanStep::Kind::Start; });
        ASSERT_NE(start, feed.steps.end());
        // The frame at 40 comes after two frames that are shown later, 160 and 80, so the decoder
        // has to hold two.
        EXPECT_EQ(start->tracks[0].videoDelay, 2);
        EXPECT_FALSE(feed.Plan().Damaged());
        // Reordering is normal for such a stream, so the plan must not report these times as going
        // back.
        for (const PlanStep &step : feed.steps) {
            EXPECT_NE(step.kind, PlanStep::Kind::Message) << step.text;
        }
    }
}

// A B-frame stream with one damaged time (an hour ahead): reported once,
// placed halfway between the frames around it that are not reordered (160
// and 240: at 200, which a B-frame after it also has), the B-frames kept at
// their times, decode times still increasing.
TEST(ExportPlan, BFramesAroundADamagedTime) {
    const std::vector<int64_t> times = {0, 160, 80, 40, 120, kHour + 320, 240, 200, 280, 480, 400, 360, 440};
    PlanFeed feed(".mkv");
    for (size_t i = 0; i < times.size(); ++i) {
        feed.Packet(VideoPacket(i == 0, kStart + times[i]));
    }
    feed.Finish();
    // The damaged time becomes (160 + 240) / 2 = 200, so two frames are shown at 200. The second
    // gets decode time 200; the smallest waiting time for the next frame is 200 again, which is
    // raised to 201 to keep decode times increasing. From 480 on they are the usual ones.
    const std::vector<std::pair<int64_t, int64_t>> expected = {
        {0, -80},   {160, -40}, {80, 0},    {40, 40},   {120, 80},  {200, 120}, {240, 160},
        {200, 200}, {280, 201}, {480, 240}, {400, 280}, {360, 360}, {440, 400}};
    EXPECT_EQ(VideoTimes(feed.steps), expected);
    std::vector<std::string> said;
    for (const PlanStep &step : feed.steps) {
        if (step.kind == PlanStep::Kind::Message) {
            said.push_back(step.text);
        }
    }
    // Fatal, since said[0] is read next; it also checks that the B-frames around the damaged one
    // cause no messages of their own.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("stands far off from its neighbours"), std::string::npos) << said[0];
    EXPECT_TRUE(feed.Plan().Damaged());
}

// Whatever the times, a track's frames all go out, with decode times that
// increase and never come after the frame's time: what a muxer takes.
TEST(ExportPlan, DecodeTimesHoldWhateverTheTimes) {
    // A fixed seed, and the raw generator with a remainder instead of a distribution, give the
    // same times on every platform, so a failing round can be repeated.
    std::mt19937 random(33);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        PlanFeed feed(".mkv");
        int64_t at = 0;
        const int frames = 40;
        for (int i = 0; i < frames; ++i) {
            int64_t time = at;
            // Half of the draws keep the steady 40 ms. Cases 0 to 2 shift one packet only, while
            // case 3 moves at itself, so all later packets follow it. The casts to int64_t come
            // before the subtraction, which would otherwise be unsigned.
            switch (random() % 8) {
                case 0: time = at - static_cast<int64_t>(random() % 200); break;             // back a little
                case 1: time = at + static_cast<int64_t>(random() % 200); break;             // ahead a little
                case 2: time = at + static_cast<int64_t>(random() % 3) * kHour; break;       // damaged or a step
                case 3: at -= static_cast<int64_t>(random() % 2000); time = at; break;       // a clock set back
                default: break;
            }
            at += 40;
            // The first frame must be a key frame, or the frames before the first one would be
            // left out and the count below would not hold.
            feed.Packet(VideoPacket(i == 0 || random() % 10 == 0, kStart + kHour + time));
        }
        feed.Finish();
        const std::vector<std::pair<int64_t, int64_t>> times = VideoTimes(feed.steps);
        EXPECT_EQ(times.size(), static_cast<size_t>(frames));
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_LE(times[i].second, times[i].first) << i;
            if (i > 0) {
                // Strictly greater: equal decode times within a track would break the rule this
                // test is for, even where two frames share a shown time.
                EXPECT_GT(times[i].second, times[i - 1].second) << i;
            }
        }
    }
}

// A camera without B-frames: a packet slightly early is still taken at the
// time before it (and spread), a clock set back is still a step; decode
// times are the times.
TEST(ExportPlan, WithoutBFramesTimesThatGoBackAreMendedAsBefore) {
    PlanFeed early(".mkv");
    for (int64_t at : {0, 40, 80, 75, 120, 160}) {
        early.Packet(VideoPacket(at == 0, kStart + at));
    }
    early.Finish();
    // The packet at 75 is taken as 80, so two frames share 80 with the next at 120; 40 ms over two
    // frames puts them at 80 and 100.
    const std::vector<std::pair<int64_t, int64_t>> spread = {{0, 0},     {40, 40},   {80, 80},
                                                             {100, 100}, {120, 120}, {160, 160}};
    EXPECT_EQ(VideoTimes(early.steps), spread);

    PlanFeed stepped(".mkv");
    for (int64_t at : {0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 20, 60}) {
        stepped.Packet(VideoPacket(at == 0, kStart + at));
    }
    stepped.Finish();
    // The time 20 lies 380 ms behind 400, so it is a step and not a reordered frame: the track
    // goes on one frame later at 440, and 60 becomes 480.
    const std::vector<std::pair<int64_t, int64_t>> after = {
        {0, 0},     {40, 40},   {80, 80},   {120, 120}, {160, 160}, {200, 200}, {240, 240},
        {280, 280}, {320, 320}, {360, 360}, {400, 400}, {440, 440}, {480, 480}};
    EXPECT_EQ(VideoTimes(stepped.steps), after);
    // The mended times look like an unbroken stream, so the message is what tells the user that
    // the camera's clock changed.
    const bool said = std::any_of(stepped.steps.begin(), stepped.steps.end(), [](const PlanStep &s) {
        return s.kind == PlanStep::Kind::Message && s.text.find("stepped back") != std::string::npos;
    });
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace zorvel::exporter
