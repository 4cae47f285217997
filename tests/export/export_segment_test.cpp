// --segment-time: a file a segment, cut at key frames, named from the UTC
// time of its first frame, never over a file already there.
#include "export_fixture.h"

namespace export_test {
namespace {

// Video from 22:13:20.500 (key frames at 0 and 1 s), G.711 from the same time.
Bytes VideoAndG711(const std::vector<ClipPacket> &video, const std::vector<ClipPacket> &audio) {
    Bytes recording;
    for (size_t i = 0, j = 0; i < video.size() || j < audio.size();) {
        const bool takeVideo = j == audio.size() || (i < video.size() && video[i].utcMilliseconds <= audio[j].utcMilliseconds);
        const Bytes packet = takeVideo ? zorvel::samples::WrapPackets("h264", {video[i++]})
                                       : zorvel::samples::WrapPackets("G711", {audio[j++]});
        recording.insert(recording.end(), packet.begin(), packet.end());
    }
    return recording;
}

TEST_F(ExportTest, SegmentsStartAtKeyFramesAndNeverOverwrite) {
    const std::vector<ClipPacket> video = VideoPackets(TheClips().h264);
    const std::vector<ClipPacket> audio = SamplePackets(TheClips().mulaw);
    const fs::path input = Write("in.zpk", VideoAndG711(video, audio));
    for (const char *extension : {".mkv", ".mov"}) {
        SCOPED_TRACE(extension);
        // A file of the second segment's name is there already: it stays as it is.
        Write(std::string("seg-221321") + extension, Bytes{'k', 'e', 'e', 'p'});
        const ExportRun run =
            Export({input.string(), "--segment-time", "0.5", "-o", std::string("seg-%H%M%S") + extension});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Text(dir_ / (std::string("seg-221321") + extension)), "keep");
        size_t audioFrames = 0;
        double audioEnd = 0;
        for (const std::string name : {"seg-221320", "seg-221321-2"}) {
            const fs::path segment = dir_ / (name + extension);
            SCOPED_TRACE(name);
            EXPECT_NE(run.err.find(segment.filename().string() + ": wrote 10 frames of h264 (video)"), std::string::npos)
                << run.err;
            const auto frames = Packets(segment, "v:0");
            ASSERT_EQ(frames.size(), 10u);
            EXPECT_TRUE(frames.front().second);
            EXPECT_NEAR(frames.front().first, 0.0, 0.0005);
            const auto sound = Packets(segment, "a:0");
            ASSERT_FALSE(sound.empty());
            // Cut at the same time as the video: the audio of the second starts at its start.
            EXPECT_NEAR(sound.front().first, 0.0, 0.0005);
            audioFrames += sound.size();
            audioEnd = sound.back().first;
            EXPECT_TRUE(DecodesCleanly(segment));
        }
        if (std::string(extension) == ".mkv") {  // one packet a frame
            EXPECT_EQ(audioFrames, audio.size() * 2);
        }
        EXPECT_GE(audioEnd, 0.9);  // the second segment holds the audio to its end
        EXPECT_FALSE(fs::exists(dir_ / (std::string("seg-221321-3") + extension)));
    }
}

TEST_F(ExportTest, Mp4SegmentsEachHoldTheirG711AsAac) {
    const fs::path input =
        Write("in.zpk", VideoAndG711(VideoPackets(TheClips().h264), SamplePackets(TheClips().mulaw)));
    const ExportRun run = Export({input.string(), "--segment-time", "0.5", "-o", "seg-%H%M%S.mp4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("seg-%H%M%S.mp4: G711 audio goes in as AAC"), std::string::npos) << run.err;
    for (const char *name : {"seg-221320.mp4", "seg-221321.mp4"}) {
        SCOPED_TRACE(name);
        const json probe = Probe(dir_ / name);
        ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
        EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "10");
        EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
        // Each segment's audio is the second of G.711 of its own time, whole.
        EXPECT_NEAR(std::stod(probe["streams"][1]["duration"].get<std::string>()), 1.0, 0.001);
        EXPECT_TRUE(DecodesCleanly(dir_ / name));
    }
    EXPECT_FALSE(fs::exists(dir_ / "seg-221322.mp4"));
}

TEST_F(ExportTest, AClockStepStartsANewSegmentNamedByItsOwnTime) {
    std::vector<ClipPacket> video = VideoPackets(TheClips().h264);
    for (size_t i = 10; i < video.size(); ++i) {
        video[i].utcMilliseconds -= 3600000;  // set back an hour at frame 10, a key frame
    }
    const ExportRun run = Export({Write("in.zpk", zorvel::samples::WrapPackets("h264", video)).string(),
                                  "--segment-time", "600", "-o", "cam-%Y%m%d-%H%M%S.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Packets(dir_ / "cam-20231114-221320.mkv", "v:0").size(), 10u);
    EXPECT_EQ(Packets(dir_ / "cam-20231114-211321.mkv", "v:0").size(), 10u);
    EXPECT_TRUE(DecodesCleanly(dir_ / "cam-20231114-211321.mkv"));
}

}  // namespace
}  // namespace export_test
