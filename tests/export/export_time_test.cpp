// Times from the packets: from the first exported packet, gaps kept, the
// creation time, frames before the first key frame left out, a packet a
// little early kept after the one before it, audio frames of a packet one
// after the other.
#include <functional>

#include "export_fixture.h"

namespace export_test {
namespace {

TEST_F(ExportTest, VideoKeepsPacketTimesGapsAndStartsAtItsFirstKeyFrame) {
    const std::vector<Bytes> &frames = TheClips().h264;  // key frames at 0 and 10
    ASSERT_EQ(frames.size(), 20u);
    std::vector<ClipPacket> packets;
    // Frames 5 to 9 come first: they need frame 0 and are left out.
    for (int i = 5; i < 10; ++i) {
        packets.push_back({frames[static_cast<size_t>(i)], {}, kStart - 1000 + i * 100});
    }
    // Frames 10 to 19 at 100 ms, then frames 10 to 19 again after a 3-second outage.
    for (int i = 10; i < 20; ++i) {
        packets.push_back({frames[static_cast<size_t>(i)], {}, kStart + (i - 10) * 100});
    }
    // A frame a little early: kept, after the one before it, at the track's rate.
    packets.push_back({frames[12], {}, kStart + 500});
    for (int i = 10; i < 20; ++i) {
        packets.push_back({frames[static_cast<size_t>(i)], {}, kStart + 4000 + (i - 10) * 100});
    }
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("h264", packets));
    const ExportRun run = Export({input.string(), "-o", "out.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("5 frames of h264 before its first key frame"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote 21 frames of h264"), std::string::npos) << run.err;

    std::vector<std::pair<double, bool>> expected;
    for (int i = 0; i < 10; ++i) {
        expected.emplace_back(i * 0.1, i == 0);
    }
    expected.emplace_back(1.0, false);
    for (int i = 0; i < 10; ++i) {
        expected.emplace_back(4.0 + i * 0.1, i == 0);
    }
    const auto got = Packets(dir_ / "out.mkv", "v:0");
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, expected[i].first, 0.0005) << "frame " << i;
        EXPECT_EQ(got[i].second, expected[i].second) << "frame " << i;
    }
    const json probe = Probe(dir_ / "out.mkv");
    // 2023-11-14T22:13:20.500Z: the first exported packet, not the ones left out.
    EXPECT_EQ(probe["format"]["tags"]["creation_time"], "2023-11-14T22:13:20.500000Z");
    EXPECT_TRUE(DecodesCleanly(dir_ / "out.mkv"));
}

TEST_F(ExportTest, AudioFramesOfAPacketFollowEachOtherAndTracksShareOneClock) {
    // Video from kStart, audio from 1.2 s later: its first frame is at 1.2 s.
    std::vector<ClipPacket> audio = SamplePackets(TheClips().mulaw);
    for (ClipPacket &packet : audio) {
        packet.utcMilliseconds += 1200;
    }
    Bytes recording = zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264));
    const Bytes sound = zorvel::samples::WrapPackets("G711", audio);
    // The sound lies behind all the video in the recording, so its place on the shared clock has
    // to come from its packet times and not from its position.
    recording.insert(recording.end(), sound.begin(), sound.end());
    const fs::path input = Write("in.zpk", recording);
    for (const char *output : {"out.mkv", "out.mov"}) {
        SCOPED_TRACE(output);
        const ExportRun run = Export({input.string(), "-o", output});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto got = Packets(dir_ / output, "a:0");
        ASSERT_FALSE(got.empty());
        EXPECT_NEAR(got.front().first, 1.2, 0.0005);
        if (std::string(output) == "out.mkv") {  // one packet a frame: 20 ms apart
            ASSERT_EQ(got.size(), audio.size() * 2);
            for (size_t i = 0; i < got.size(); ++i) {
                // Each packet holds two frames, so frame 1 at 1.22 s is timed within its packet,
                // while frame 2 at 1.24 s opens the next one. The even spacing shows that both
                // ways of timing agree.
                EXPECT_NEAR(got[i].first, 1.2 + 0.02 * i, 0.0005) << "frame " << i;
            }
        }
        EXPECT_TRUE(DecodesCleanly(dir_ / output));
    }
}

TEST_F(ExportTest, TimesHoldAtEveryRateARateBlockCanSay) {
    // 6 MHz: milliseconds since 1970 times the rate overflow 64 bits.
    const Bytes silence(320, 0xFF);
    // 1,700,000,000,500 ms times 6,000,000 is about 1.02e19, above the signed 64-bit limit of
    // about 9.22e18.
    const Bytes recording = zorvel::samples::WrapPackets(
        "G711", {{silence, {160, 160}, kStart}, {silence, {160, 160}, kStart + 1000}},
        std::pair<uint32_t, uint8_t>{6000000, 1});
    const ExportRun run = Export({Write("in.zpk", recording).string(), "-o", "out.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto got = Packets(dir_ / "out.mkv", "a:0");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0].first, 0.0, 0.0005);
    // Index 2 is the first frame of the second packet. The second frame of a packet starts 160 /
    // 6,000,000 s, about 27 microseconds, after the first, too little for this tolerance to tell
    // apart.
    EXPECT_NEAR(got[2].first, 1.0, 0.0005);
}

TEST_F(ExportTest, ChoicesPickThePacketsAsTheInspectorDoes) {
    Bytes recording = zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264));
    const Bytes sound = zorvel::samples::WrapPackets("G711", SamplePackets(TheClips().mulaw));
    recording.insert(recording.end(), sound.begin(), sound.end());
    const fs::path input = Write("in.zpk", recording);
    // From 22:13:21 the video starts at its second key frame (frame 10, 1.5 s in).
    const struct {
        std::vector<std::string> choice;
        std::vector<std::string> codecs;
        // Zero means that no video track is expected, and the frame count is then not looked at.
        size_t videoFrames;
    } cases[] = {
        {{"--class", "video"}, {"h264"}, 20},
        {{"--codec", "G711"}, {"pcm_mulaw"}, 0},
        {{"--since", "2023-11-14T22:13:21Z"}, {"h264", "pcm_mulaw"}, 10},
        {{"--until", "1700000001"}, {"h264", "pcm_mulaw"}, 6},  // to 22:13:21.000: frames 0 to 5
    };
    // With --since, frames 5 to 9 (22:13:21.0 to 21.4) pass the choice but have no key frame
    // before them, so 10 of the 20 remain. With --until the bound itself counts: frame 5 is
    // stamped exactly 22:13:21.000 and is kept.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice[0]);
        std::vector<std::string> args = c.choice;
        args.insert(args.end(), {input.string(), "-o", "out.mkv"});
        const ExportRun run = Export(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const json probe = Probe(dir_ / "out.mkv");
        // The count is compared first because the loop below looks only at the expected tracks and
        // would pass over a surplus one.
        ASSERT_EQ(probe["streams"].size(), c.codecs.size());
        for (size_t i = 0; i < c.codecs.size(); ++i) {
            EXPECT_EQ(probe["streams"][i]["codec_name"], c.codecs[i]);
        }
        if (c.videoFrames > 0) {
            EXPECT_EQ(probe["streams"][0]["nb_read_frames"], std::to_string(c.videoFrames));
        }
    }
}

TEST_F(ExportTest, SeveralInputsMakeOneFileInTheirOrder) {
    const std::vector<ClipPacket> frames = VideoPackets(TheClips().h264);
    const std::vector<ClipPacket> first(frames.begin(), frames.begin() + 10), second(frames.begin() + 10, frames.end());
    const fs::path a = Write("a.zpk", zorvel::samples::WrapPackets("h264", first));
    const fs::path b = Write("b.zpk", zorvel::samples::WrapPackets("h264", second));
    ASSERT_EQ(Export({a.string(), b.string(), "-o", "both.mkv"}).status, 0);
    EXPECT_EQ(Probe(dir_ / "both.mkv")["streams"][0]["nb_read_frames"], "20");
    EXPECT_EQ(FrameHashes(dir_ / "both.mkv"), FrameHashes(TheClips().h264File));
    // The other way round the second input's times step back a second: a
    // clock step, kept; the track goes on right after its last frame.
    const ExportRun reversed = Export({b.string(), a.string(), "-o", "reversed.mkv"});
    EXPECT_EQ(reversed.status, 0) << reversed.err;
    EXPECT_NE(reversed.err.find("the clock stepped back to 2023-11-14T22:13:20.500Z"), std::string::npos)
        << reversed.err;
    EXPECT_EQ(Probe(dir_ / "reversed.mkv")["streams"][0]["nb_read_frames"], "20");
    const auto got = Packets(dir_ / "reversed.mkv", "v:0");
    ASSERT_EQ(got.size(), 20u);
    EXPECT_NEAR(got[10].first, 1.0, 0.0005);
    EXPECT_NEAR(got[19].first, 1.9, 0.0005);
}

TEST_F(ExportTest, DocumentsBecomeFilesNamedAfterTheirTime) {
    const std::string first = "<?xml version=\"1.0\"?><event/>", second = "{\"event\":2}";
    Bytes recording = zorvel::samples::WrapPackets("metx", {{Bytes(first.begin(), first.end()), {}, kStart}});
    for (const Bytes &more : {zorvel::samples::WrapPackets("metj", {{Bytes(second.begin(), second.end()), {}, kStart}}),
                              zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264))}) {
        recording.insert(recording.end(), more.begin(), more.end());
    }
    // Both documents carry kStart, so their names clash up to the extension. The second one gets
    // "-2" even though .json already differs from .xml.
    const fs::path input = Write("in.zpk", recording);
    const ExportRun run = Export({input.string(), "-o", "out.mkv", "--documents", "docs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Text(dir_ / "docs" / "20231114T221320.500Z.xml"), first);
    EXPECT_EQ(Text(dir_ / "docs" / "20231114T221320.500Z-2.json"), second);
    // Exactly two entries: the video packets of the same recording put nothing in this directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "docs"), fs::directory_iterator()), 2);
    // Documents alone need no media output.
    const ExportRun alone = Export({input.string(), "--documents", "only"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(fs::exists(dir_ / "only" / "20231114T221320.500Z.xml"));
}

}  // namespace
}  // namespace export_test

namespace export_test {
namespace {

// The times cameras really send: no frame dropped, a damaged time mended
// and reported, a clock step kept as a step.
TEST_F(ExportTest, TheTimesCamerasReallySendKeepEveryFrame) {
    const std::vector<Bytes> &frames = TheClips().h264;  // key frames at 0 and 10
    constexpr int64_t kHour = 3600000;
    const int64_t in2106 = int64_t{4294967295} * 1000;
    const struct {
        const char *what;
        std::function<int64_t(int)> time;  // of frame i
        int status;
        const char *said;
        std::vector<double> expected;  // times of frames 0, 5, 10 and 19 in the file
    } cases[] = {
        {"whole-second stamps", [](int i) { return kStart + (i / 10) * 1000; }, 0, "wrote 20 frames",
         {0.0, 0.5, 1.0, 1.9}},
        {"one packet dated 2106", [&](int i) { return i == 5 ? in2106 : kStart + i * 100; }, 1,
         "its time 2106-02-07T06:28:15.000Z stands far off from its neighbours'; kept at 2023-11-14T22:13:21.000Z",
         {0.0, 0.5, 1.0, 1.9}},
        {"a clock set back an hour", [](int i) { return kStart + i * 100 - (i >= 10 ? kHour : 0); }, 0,
         "the clock stepped back to 2023-11-14T21:13:21.500Z; the track goes on after its last frame",
         {0.0, 0.5, 1.0, 1.9}},
        {"a clock set forward an hour", [](int i) { return kStart + i * 100 + (i >= 10 ? kHour : 0); }, 0,
         "wrote 20 frames", {0.0, 0.5, 3601.0, 3601.9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ClipPacket> packets;
        for (int i = 0; i < 20; ++i) {
            packets.push_back({frames[static_cast<size_t>(i)], {}, c.time(i)});
        }
        const ExportRun run = Export({Write("in.zpk", zorvel::samples::WrapPackets("h264", packets)).string(), "-o",
                                      "out.mkv"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        const auto got = Packets(dir_ / "out.mkv", "v:0");
        ASSERT_EQ(got.size(), 20u);
        const size_t at[] = {0, 5, 10, 19};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[at[i]].first, c.expected[i], 0.0005) << "frame " << at[i];
        }
        EXPECT_TRUE(DecodesCleanly(dir_ / "out.mkv"));
    }
}

// A clock set forward ten days (or a camera off that long): MP4 and
// QuickTime hold 32-bit frame durations and MPEG-TS 33-bit times, so the gap
// is shortened to what the form holds instead of wrapping into a broken file.
TEST_F(ExportTest, AForwardStepLongerThanTheFormHoldsIsShortenedNotWrapped) {
    const std::vector<Bytes> &frames = TheClips().h264;
    constexpr int64_t kDay = int64_t{24} * 3600 * 1000;
    std::vector<ClipPacket> packets;
    for (int i = 0; i < 20; ++i) {
        packets.push_back({frames[static_cast<size_t>(i)], {}, kStart + i * 100 + (i >= 10 ? 10 * kDay : 0)});
    }
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("h264", packets));
    const struct {
        const char *output;
        double tenth;  // frame 10's time in the file
        const char *said;
    } cases[] = {
        {"out.mp4", 0.9 + 6 * 3600, ".mp4 holds a gap of at most 6 hours"},
        {"out.mov", 0.9 + 6 * 3600, ".mov holds a gap of at most 6 hours"},
        {"out.ts", 0.9 + 24 * 3600, ".ts holds a gap of at most 24 hours"},
        {"out.mkv", 1.0 + 10 * 86400, "wrote 20 frames"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const ExportRun run = Export({input.string(), "-o", c.output});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        const auto got = Packets(dir_ / c.output, "v:0");
        ASSERT_EQ(got.size(), 20u);
        EXPECT_NEAR(got[9].first - got[0].first, 0.9, 0.0005);
        EXPECT_NEAR(got[10].first - got[0].first, c.tenth, 0.0005);
        EXPECT_NEAR(got[19].first - got[10].first, 0.9, 0.0005);
        EXPECT_TRUE(DecodesCleanly(dir_ / c.output));
    }
}

TEST_F(ExportTest, OneAudioPacketDated2106AmongFiftyKeepsEveryFrameAndTheDuration) {
    std::vector<ClipPacket> packets = SamplePackets(TheClips().mulaw);
    packets.resize(50);
    packets[20].utcMilliseconds = int64_t{4294967295} * 1000;
    const ExportRun run = Export({Write("in.zpk", zorvel::samples::WrapPackets("G711", packets)).string(), "-o",
                                  "out.mkv"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("wrote 100 frames of G711"), std::string::npos) << run.err;
    const json probe = Probe(dir_ / "out.mkv");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 2.0, 0.05);
}

TEST_F(ExportTest, ADamagedFirstKeyFrameStartsTheTrackAtTheNextKeyFrame) {
    std::vector<Bytes> packets;
    for (const ClipPacket &packet : VideoPackets(TheClips().h264)) {
        packets.push_back(zorvel::samples::WrapPackets("h264", {packet}));
    }
    // Frame 0's length word claims frame 1 and 10 bytes of frame 2: found damaged once frame 1 is taken.
    Bytes &damaged = packets[0];
    const uint32_t claimed = static_cast<uint32_t>(damaged.size() - 4 + packets[1].size() + 10);
    for (int i = 0; i < 4; ++i) {
        damaged[static_cast<size_t>(i)] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    }
    Bytes recording;
    for (const Bytes &packet : packets) {
        recording.insert(recording.end(), packet.begin(), packet.end());
    }
    for (const char *output : {"out.mkv", "out.mp4"}) {
        SCOPED_TRACE(output);
        const ExportRun run = Export({Write("in.zpk", recording).string(), "-o", output});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("left out 9 frames of h264 before its first key frame"), std::string::npos) << run.err;
        const auto got = Packets(dir_ / output, "v:0");
        ASSERT_EQ(got.size(), 10u);
        EXPECT_TRUE(got.front().second);
        const std::vector<std::string> clip = FrameHashes(TheClips().h264File);
        ASSERT_EQ(clip.size(), 20u);
        EXPECT_EQ(FrameHashes(dir_ / output), std::vector<std::string>(clip.begin() + 10, clip.end()));
        EXPECT_TRUE(DecodesCleanly(dir_ / output));
    }
}

}  // namespace
}  // namespace export_test
