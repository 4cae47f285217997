// Media -> zorvel-pack -> zorvel-export gives the source's frames and
// samples back; an events script's alerts come out where it put them.
#include <random>

#include "pack_fixture.h"
#include "time_zone_scope.h"

namespace pack_test {
namespace {

// The inspector's JSON lines of a recording.
std::vector<json> Lines(const std::string &out) {
    std::vector<json> packets;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Command mixes errors into the output, so only lines that open an object are taken. One
        // that opens an object but does not parse throws, which fails the test.
        if (!line.empty() && line[0] == '{') {
            packets.push_back(json::parse(line));
        }
    }
    return packets;
}

struct VideoCase {
    // Becomes the end of the test's name, so it keeps to letters, digits and underscores and
    // differs from the other cases of its suite.
    const char *name;
    const char *file;  // the container the clip is encoded into
    std::vector<std::string> encoder;
    const char *size;
};

// Adds the case to PackTest, so each codec runs as a test of its own, in a folder of its own.
class PackVideo : public PackTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(PackVideo, ExportGivesTheSourceFrames) {
    const VideoCase &c = GetParam();
    std::vector<std::string> arguments = Picture(c.size);
    // The encoder's options follow the picture's input, where ffmpeg reads them as options of the
    // output.
    arguments.insert(arguments.end(), c.encoder.begin(), c.encoder.end());
    const fs::path source = Encode(c.file, arguments);
    const ToolRun packed = Pack({source.string(), "-o", (dir_ / "clip.zpk").string(), "--start", "2023-11-14T22:13:20Z"});
    // The steps build on each other, so a failed tool run ends the test here, with the tool's own
    // output as the message.
    ASSERT_EQ(packed.status, 0) << packed.out;
    const ToolRun exported = Export({(dir_ / "clip.zpk").string(), "-o", (dir_ / "back.mkv").string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    const std::vector<std::string> expected = FrameHashes(source);
    // Two seconds at 10 frames a second. The count is checked apart from the comparison below,
    // because two empty lists would also be equal.
    EXPECT_EQ(expected.size(), 20u);
    // Decoded pictures are compared, not file bytes: the export is Matroska whatever the source
    // was, so the containers differ even when each frame is the same.
    EXPECT_EQ(FrameHashes(dir_ / "back.mkv"), expected);
}

// B-frames are turned off where the encoder could make them, so decode order is also display
// order; keyint and bframes do for x265 what -g and -bf do for the others. H.263 knows only a few
// fixed picture sizes, 176x144 among them, so its case cannot use 160x120.
INSTANTIATE_TEST_SUITE_P(
    Codecs, PackVideo,
    ::testing::Values(
        VideoCase{"h264_mp4", "clip.mp4", {"-c:v", "libx264", "-g", "10", "-bf", "0"}, "160x120"},
        VideoCase{"h264_annexb", "clip.h264", {"-c:v", "libx264", "-g", "10", "-bf", "0", "-f", "h264"}, "160x120"},
        VideoCase{"h265_mkv",
                  "clip.mkv",
                  {"-c:v", "libx265", "-x265-params", "keyint=10:bframes=0:log-level=0:pools=1:frame-threads=1"},
                  "160x120"},
        VideoCase{"mjpeg_avi", "clip.avi", {"-c:v", "mjpeg", "-q:v", "5"}, "160x120"},
        VideoCase{"mpeg4_mp4", "clip.mp4", {"-c:v", "mpeg4", "-g", "10", "-bf", "0"}, "176x144"},
        VideoCase{"h263_3gp", "clip.3gp", {"-c:v", "h263", "-g", "10"}, "176x144"}),
    [](const auto &info) { return std::string(info.param.name); });

struct AudioCase {
    const char *name;
    const char *file;
    std::vector<std::string> encoder;
    int rate;
    const char *exportTo;  // the exporter's form for the codec
    // Used as a key of the summary's byCodec, so it must match to the character: "aac " ends in a
    // space.
    const char *code;      // the packets' codec
    // For 20 ms at 8000 Hz, 160 samples: G.711 takes one byte each, 160 bytes; G.726 at 32 kbit/s
    // takes 4 bits each, 80 bytes.
    int frameBytes;        // bytes of a 20 ms frame; 0 for coded frames
};

// Like PackVideo, but for sound: the export form changes with the codec, so each case names its
// own.
class PackAudio : public PackTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(PackAudio, ExportGivesTheSourceSamples) {
    const AudioCase &c = GetParam();
    std::vector<std::string> arguments = Tone(c.rate);
    arguments.insert(arguments.end(), c.encoder.begin(), c.encoder.end());
    const fs::path source = Encode(c.file, arguments);
    const fs::path recording = dir_ / "sound.zpk";
    const ToolRun packed =
        Pack({source.string(), "-o", recording.string(), "--audio-frames", "3", "--start", "2023-11-14T22:13:20Z"});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const json summary = Summary(recording);
    // Checked before the packets are read, so a codec stored under another name fails here with
    // the whole summary printed.
    ASSERT_TRUE(summary["byCodec"].contains(c.code)) << summary.dump();
    // Three frames a packet, as asked; 20 ms frames of samples.
    const std::vector<json> packets = Lines(Command({ZORVEL_INSPECT, recording.string()}).out);
    ASSERT_FALSE(packets.empty());
    // Three differs from the two frames a packet gets without the option, as the slow and stereo
    // clips below show. The first packet is the one to look at, since the last may be short: 100
    // frames fill 33 packets and leave one over.
    EXPECT_EQ(packets[0]["audio"]["frameCount"], 3);
    // Coded frames vary in size and do not last 20 ms, so sizes and spacing are checked for the
    // sample codecs alone.
    if (c.frameBytes != 0) {
        EXPECT_EQ(packets[0]["audio"]["frameSizes"], json::array({c.frameBytes, c.frameBytes, c.frameBytes}));
        // Three frames of 20 ms. The milliseconds field holds only the part below a second, so
        // this plain difference works because the recording starts on a whole second: 0, then 60.
        EXPECT_EQ(packets[1]["timestamp"]["milliseconds"].get<int>() - packets[0]["timestamp"]["milliseconds"].get<int>(),
                  60);
    }
    const fs::path back = dir_ / (std::string("back") + c.exportTo);
    const ToolRun exported = Export({recording.string(), "-o", back.string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    const std::string expected = Samples(source);
    // Guards against two failed decodes that compare equal as empty strings. The 8000 Hz clips
    // give about 32000 bytes, two seconds at two bytes a sample.
    EXPECT_GT(expected.size(), 20000u);
    // Compared inside EXPECT_TRUE so that a failure prints one sentence and not tens of thousands
    // of raw bytes.
    EXPECT_TRUE(Samples(back) == expected) << "the decoded samples differ";
}

// The three .wav cases can share a file name because each test has its own folder.
INSTANTIATE_TEST_SUITE_P(
    Codecs, PackAudio,
    ::testing::Values(AudioCase{"aac_adts", "tone.aac", {"-c:a", "aac", "-b:a", "32k", "-ac", "1"}, 16000, ".aac", "aac ", 0},
                      AudioCase{"mulaw_wav", "tone.wav", {"-c:a", "pcm_mulaw"}, 8000, ".wav", "G711", 160},
                      AudioCase{"alaw_wav", "tone.wav", {"-c:a", "pcm_alaw"}, 8000, ".wav", "PCMA", 160},
                      AudioCase{"g726_wav", "tone.wav", {"-c:a", "g726", "-b:a", "32k"}, 8000, ".wav", "G726", 80}),
    [](const auto &info) { return std::string(info.param.name); });

// Sample rates at both ends: below 50 Hz a frame is one sample (not an
// empty frame, again and again); stereo at 11025 Hz keeps whole sample
// pairs in a frame; a 20 ms frame above the 16-bit frame size is refused,
// never written with a cut size.
TEST_F(PackTest, SampleFramesAtOddRates) {
    // Two seconds at 40 Hz are 80 samples. A 20 ms frame would be 0.8 of a sample, which is none
    // at all when cut to a whole number.
    const fs::path slow = Encode("slow.wav", {"-f", "lavfi", "-i", "sine=sample_rate=40", "-t", "2", "-c:a", "pcm_mulaw"});
    // A packer that never ends is killed after 60 seconds and fails the test instead of hanging
    // it. Command is called directly because Pack would put the tool's name before timeout.
    const ToolRun packed = Command({"timeout", "-s", "KILL", "60", ZORVEL_PACK, slow.string(), "-o", (dir_ / "slow.zpk").string()});
    ASSERT_EQ(packed.status, 0) << packed.out;
    EXPECT_EQ(Summary(dir_ / "slow.zpk")["byCodec"]["G711"]["packets"], 40);  // 80 one-sample frames, 2 a packet
    const ToolRun exported = Export({(dir_ / "slow.zpk").string(), "-o", (dir_ / "slow-back.wav").string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    // The summary above only counts packets; this shows that the one-sample frames also hold the
    // right sound in the right order.
    EXPECT_TRUE(Samples(dir_ / "slow-back.wav") == Samples(slow));

    const fs::path stereo =
        Encode("stereo.wav", {"-f", "lavfi", "-i", "sine=sample_rate=11025", "-t", "1", "-ac", "2", "-c:a", "pcm_alaw"});
    ASSERT_EQ(Pack({stereo.string(), "-o", (dir_ / "stereo.zpk").string()}).status, 0);
    const std::vector<json> packets = Lines(Command({ZORVEL_INSPECT, (dir_ / "stereo.zpk").string()}).out);
    ASSERT_FALSE(packets.empty());
    // 20 ms at 11025 Hz is 220.5 sample pairs, cut to 220; with two channels of one byte each that
    // is 440 bytes. A size of 441 would split a pair, and each later frame would start on the
    // wrong channel.
    EXPECT_EQ(packets[0]["audio"]["frameSizes"], json::array({440, 440}));

    // 20 ms at 768000 Hz is 15360 samples; eight channels of one byte make 122880 bytes, more than
    // the 65535 that 16 bits hold. A tenth of a second is already five such frames.
    const fs::path wide = Encode("wide.wav", {"-f", "lavfi", "-i", "anoisesrc=sample_rate=768000", "-t", "0.1", "-ac",
                                              "8", "-c:a", "pcm_mulaw"});
    const ToolRun refused = Pack({wide.string(), "-o", (dir_ / "wide.zpk").string()});
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("122880 bytes"), std::string::npos) << refused.out;
    // The refusal must leave no recording behind, not even one without packets.
    EXPECT_FALSE(fs::exists(dir_ / "wide.zpk"));
}

// AAC from MP4: ADTS headers made from the MP4's configuration. Every frame
// is packed: the MP4's edit list, which hides the encoder's first 1024
// samples, is not carried, so the exported sound has them in front.
TEST_F(PackTest, AacFromMp4KeepsEveryFrame) {
    const fs::path source = Encode("tone.m4a", With(Tone(16000), {"-c:a", "aac", "-ac", "1"}));
    const fs::path recording = dir_ / "tone.zpk";
    ASSERT_EQ(Pack({source.string(), "-o", recording.string()}).status, 0);
    const ToolRun exported = Export({recording.string(), "-o", (dir_ / "back.aac").string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    // ffmpeg follows the edit list when it decodes the MP4 and drops the hidden samples. An ADTS
    // file has no such list, so the same frames decode with those samples included.
    const std::string expected = Samples(source), back = Samples(dir_ / "back.aac");
    // 1024 mono samples of two bytes are 2048 bytes. This has to be an ASSERT: substr below throws
    // when the text is shorter than its start position.
    ASSERT_EQ(back.size(), expected.size() + 2048);
    EXPECT_TRUE(back.substr(2048) == expected) << "the decoded samples differ";
}

// Debian's ffmpeg has no AMR encoder: the clip is an AMR file of frames in
// the storage form, their speech bits made up; the decoder makes sound of them.
TEST_F(PackTest, AmrFramesComeBackAsTheyWere) {
    // The opening line of a single-channel AMR file. The exporter must write the same one for the
    // whole files to compare equal.
    std::string amr = "#!AMR\n";
    // The seed is fixed and the standard defines this generator's numbers, so every run tests the
    // same bytes.
    std::mt19937 random(5);
    for (int frame = 0; frame < 100; ++frame) {
        // In bits 0 0111 1 00: padding, frame type 7, the quality bit, padding. With the speech
        // bytes, a frame takes 32 bytes in the file.
        amr += static_cast<char>(0x3C);  // 12.2 kbit/s, quality bit: 31 speech bytes
        for (int i = 0; i < 31; ++i) {
            // Keeps the low byte of each number. A 12.2 kbit/s frame has 244 speech bits in 248,
            // so the last four bits are padding and random too; they must also come back
            // unchanged.
            amr += static_cast<char>(random());
        }
    }
    const fs::path source = dir_ / "speech.amr";
    std::ofstream(source, std::ios::binary) << amr;
    const ToolRun packed = Pack({source.string(), "-o", (dir_ / "speech.zpk").string()});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const ToolRun exported = Export({(dir_ / "speech.zpk").string(), "-o", (dir_ / "back.amr").string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    // Nothing is encoded anew on the way, so the files can be compared byte for byte, which is
    // stricter than comparing the sound.
    EXPECT_EQ(Text(dir_ / "back.amr"), amr);
    const std::string expected = Samples(source);
    // 100 frames of 160 samples at two bytes each, 32000 bytes: the decoder took every made-up
    // frame, so the comparison below is not one of empty strings.
    EXPECT_EQ(expected.size(), 100u * 160 * 2);
    EXPECT_TRUE(Samples(dir_ / "back.amr") == expected);
}

// Video with AAC from one MP4: both tracks, AAC frames given ADTS headers
// made from the MP4's configuration.
TEST_F(PackTest, VideoWithSoundFromOneFile) {
    const fs::path source = Encode("both.mp4", With(PictureAndTone(16000), {"-c:v", "libx264", "-g", "10", "-bf", "0",
                                                                           "-c:a", "aac", "-ac", "1"}));
    const fs::path recording = dir_ / "both.zpk";
    const ToolRun packed = Pack({source.string(), "-o", recording.string(), "--start", "2023-11-14T22:13:20Z"});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const json summary = Summary(recording);
    EXPECT_EQ(summary["byCodec"]["h264"]["packets"], 20);
    // Two seconds at 16000 Hz are about 32 AAC frames of 1024 samples, 64 ms each, shared out over
    // the packets. The loose bound leaves the exact number of frames to the encoder.
    EXPECT_GT(summary["byCodec"]["aac "]["packets"], 10);
    // The earliest time over both tracks is the start asked for, so the sound's first packet does
    // not lie before it either.
    EXPECT_EQ(summary["time"]["earliest"]["utcIso"], "2023-11-14T22:13:20.000Z");
    const ToolRun exported = Export({recording.string(), "-o", (dir_ / "back.mkv").string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    // FrameHashes maps the first video track, so the sound in both files plays no part here.
    EXPECT_EQ(FrameHashes(dir_ / "back.mkv"), FrameHashes(source));
}

// "-" reads the media from standard input, as the other tools do.
TEST_F(PackTest, MediaFromStandardInput) {
    // A transport stream can be read from front to back, while an MP4 may keep its index at the
    // end.
    const fs::path clip = Encode("clip.ts", With(Picture(), {"-c:v", "libx264", "-bf", "0"}));
    const fs::path recording = dir_ / "piped.zpk";
    // The redirection needs a shell, and the single quotes keep a path with spaces in one piece.
    // Command runs sh here, so the packer's name is written into the shell's text.
    const ToolRun packed = Command({"sh", "-c", std::string(ZORVEL_PACK) + " - -o '" + recording.string() + "' < '" +
                                                    clip.string() + "'"});
    ASSERT_EQ(packed.status, 0) << packed.out;
    EXPECT_EQ(Summary(recording)["byCodec"]["h264"]["packets"], 20);
}

// Two inputs follow each other in time.
TEST_F(PackTest, InputsFollowEachOther) {
    const fs::path first = Encode("one.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    const fs::path recording = dir_ / "two.zpk";
    const ToolRun packed =
        Pack({first.string(), first.string(), "-o", recording.string(), "--start", "2023-11-14T22:13:20.250Z"});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const std::vector<json> packets = Lines(Command({ZORVEL_INSPECT, recording.string()}).out);
    ASSERT_EQ(packets.size(), 40u);
    // A packet's utcIso stops at whole seconds, with the milliseconds in a field of their own; the
    // summary's utcIso has both in one text.
    EXPECT_EQ(packets[0]["timestamp"]["utcIso"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(packets[0]["timestamp"]["milliseconds"], 250);
    // Frame 19 comes 1.9 s after the start: 20.250 + 1.900 = 22.150.
    EXPECT_EQ(packets[19]["timestamp"]["utcIso"], "2023-11-14T22:13:22Z");
    EXPECT_EQ(packets[19]["timestamp"]["milliseconds"], 150);
    // The second input starts where the first ends: 2 s later.
    EXPECT_EQ(packets[20]["timestamp"]["utcIso"], "2023-11-14T22:13:22Z");
    // 20.250 + 2.000 = 22.250. The last frame's own 100 ms count as part of the first input;
    // without them this packet would share the time 22.150 with the one before it.
    EXPECT_EQ(packets[20]["timestamp"]["milliseconds"], 250);
}

// B-frames: packets carry their frames' presentation times, in decode
// order, as a camera sends them (a Matroska file, which gives its first
// frames no decode time, the same as an MP4); the exporter keeps them all.
TEST_F(PackTest, FramesOutOfOrderCarryTheirPresentationTimes) {
    // Milliseconds after the start, in decode order. 400 stands before 300 because the B-frame at
    // 300 needs the later picture decoded first; 1300, 1100, 1200 is the same with two B-frames.
    // Each multiple of 100 up to 1900 occurs once. The places follow from the frame types libx264
    // picks for this picture, so other picks would change the list.
    const std::vector<int64_t> expected = {0,    100,  200,  400,  300,  500,  600,  700,  800,  900,
                                           1000, 1300, 1100, 1200, 1600, 1400, 1500, 1900, 1700, 1800};
    for (const char *file : {"bframes.mp4", "bframes.mkv"}) {
        const fs::path clip = Encode(file, With(Picture(), {"-c:v", "libx264", "-g", "10", "-bf", "2"}));
        // Both rounds use this path, so the second recording replaces the first and must give the
        // same list.
        const fs::path recording = dir_ / "bframes.zpk";
        const ToolRun packed = Pack({clip.string(), "-o", recording.string(), "--start", "2023-11-14T22:13:20Z"});
        ASSERT_EQ(packed.status, 0) << packed.out;
        EXPECT_EQ(packed.out.find("B-frames"), std::string::npos) << packed.out;
        std::vector<int64_t> times;
        for (const json &packet : Lines(Command({ZORVEL_INSPECT, recording.string()}).out)) {
            // 1700000000 is 2023-11-14T22:13:20Z, the start given above, in seconds since 1970.
            // Packet three thus yields 0 * 1000 + 400.
            times.push_back((packet["timestamp"]["utc"].get<int64_t>() - 1700000000) * 1000 +
                            packet["timestamp"]["milliseconds"].get<int64_t>());
        }
        EXPECT_EQ(times, expected) << file;
        const ToolRun exported = Export({recording.string(), "-o", (dir_ / "back.mkv").string()});
        ASSERT_EQ(exported.status, 0) << exported.out;
        // Neither message may appear: the exporter has to take times that go back, as from 400 to
        // 300, without dropping a frame or reporting the step.
        EXPECT_EQ(exported.out.find("left out"), std::string::npos) << file << "\n" << exported.out;
        EXPECT_EQ(exported.out.find("stepped back"), std::string::npos) << file << "\n" << exported.out;
    }
}

// Without --start, the media's creation time is the recording's start.
TEST_F(PackTest, StartsAtTheCreationTime) {
    // The -metadata option stands among the output's options, so ffmpeg writes the time into the
    // Matroska file, where the packer finds it.
    const fs::path clip = Encode("made.mkv", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-metadata",
                                                              "creation_time=2021-06-01T08:30:00.125000Z"}));
    const fs::path recording = dir_ / "made.zpk";
    const ToolRun packed = Pack({clip.string(), "-o", recording.string()});
    ASSERT_EQ(packed.status, 0) << packed.out;
    // The part below a second must survive; a start cut to whole seconds would read 30.000 here.
    EXPECT_EQ(Summary(recording)["time"]["earliest"]["utcIso"], "2021-06-01T08:30:00.125Z");
}

struct ZoneCase {
    const char *name;
    const char *zone;          // --time-zone
    // Seconds since 1970 as the packet holds them: in UTC when local is false, otherwise shifted
    // to the zone's clock.
    uint32_t packet;           // the timestamp written
    bool local;
    const char *source;        // where the inspector takes the zone from
    // Both in seconds. The offset counts east of UTC as positive; the bias is -3600 in summer time
    // and is subtracted.
    int32_t utcOffset, dstBias;
};

class PackZone : public PackTest, public ::testing::WithParamInterface<ZoneCase> {};

// Packed and inspected on a host at UTC+8: every form gives the same UTC.
TEST_P(PackZone, PacketsCarryTheirTimeAsAsked) {
    const ZoneCase &c = GetParam();
    // A POSIX zone counts west as positive, so CST-8 lies eight hours east, 28800 seconds. The
    // object has to live past both tool runs: the packer needs the host's zone for "host", the
    // inspector for packets that name no zone.
    zorvel::test::TimeZoneScope host("CST-8");
    const fs::path clip = Encode("one.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    const fs::path recording = dir_ / "zone.zpk";
    const ToolRun packed =
        Pack({clip.string(), "-o", recording.string(), "--start", "2023-11-14T22:13:20Z", "--time-zone", c.zone});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const std::vector<json> packets = Lines(Command({ZORVEL_INSPECT, recording.string()}).out);
    ASSERT_EQ(packets.size(), 20u);
    const json &first = packets[0];
    EXPECT_EQ(first["timestamp"]["packet"], c.packet);
    EXPECT_EQ(first["timestamp"]["packetIsLocal"], c.local);
    // The same for every case: whatever clock the packet was written in, the inspector must undo
    // the shift and arrive at the start given above.
    EXPECT_EQ(first["timestamp"]["utcIso"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(first["timeZone"]["source"], c.source);
    EXPECT_EQ(first["timeZone"]["utcOffset"], c.utcOffset);
    EXPECT_EQ(first["timeZone"]["dstBias"], c.dstBias);
}

// The local timestamp is UTC + utcOffset - dstBias. For new_york_summer: 1700000000 - 18000 + 3600
// = 1699985600. A zone given as an offset is read back from the packet. With "utc" or "host" the
// inspector names its host as the source, so even the packet in UTC is listed with 28800.
INSTANTIATE_TEST_SUITE_P(Zones, PackZone,
                         ::testing::Values(ZoneCase{"utc", "utc", 1700000000, false, "host", 28800, 0},
                                           ZoneCase{"host", "host", 1700028800, true, "host", 28800, 0},
                                           ZoneCase{"india", "+05:30", 1700019800, true, "packet", 19800, 0},
                                           ZoneCase{"new_york_summer", "-05:00/dst", 1699985600, true, "packet",
                                                    -18000, -3600}),
                         [](const auto &info) { return std::string(info.param.name); });

// Follows the alerts through the inspector's summary and the documents through the exporter. The
// frames lie 100 ms apart, so each count below can be worked out from the script.
TEST_F(PackTest, EventsScriptAlertsComeOutAtTheirTimes) {
    const fs::path source = Encode("clip.mp4", With(Picture(), {"-c:v", "libx264", "-g", "10", "-bf", "0"}));
    const fs::path script = dir_ / "events.json";
    // The times are seconds after the recording's start. Some spans overlap: the frame at 1.2 s
    // carries the polygon and the temperature alert, the one at 1.5 s the temperature alert and
    // the outputs. Both documents lie between two frames.
    std::ofstream(script) << R"({
  "events": [
    {"at": 0.5, "until": 1.0, "motion": [{"window": 0, "alert": true, "level": 80, "rect": [0, 0, 100, 100]}]},
    {"at": 1.0, "until": 1.3, "polygons": [{"id": 3, "alert": true, "level": 90, "points": [1, 2, 3, 4, 5, 6, 7, 8]}]},
    {"at": 1.2, "until": 1.6, "temperature": true},
    {"at": 1.5, "until": 1.9, "outputs": 4660},
    {"at": 0.75, "document": {"event": "alarm", "input": 1}},
    {"at": 1.25, "document": "<event><motion alert=\"true\"/></event>"}
  ]
})";
    const fs::path recording = dir_ / "alarm.zpk";
    const ToolRun packed = Pack({source.string(), "-o", recording.string(), "--start", "2023-11-14T22:13:20Z",
                             "--events", script.string()});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const json alerts = Summary(recording)["alerts"];
    // Joins the count with the first and last time, so one comparison checks where a span begins,
    // where it ends and that no packet between is missing.
    auto span = [&](const char *kind) {
        const json &a = alerts[kind];
        return std::make_tuple(a["packets"].get<int>(), a["first"]["utcIso"].get<std::string>(),
                               a["last"]["utcIso"].get<std::string>());
    };
    // A span includes its start and excludes its end: 0.5 to 1.0 covers the frames at 500, 600,
    // 700, 800 and 900 ms, five packets, and the frame at 1.0 s belongs to the polygon alone.
    EXPECT_EQ(span("windows"), std::make_tuple(5, "2023-11-14T22:13:20.500Z", "2023-11-14T22:13:20.900Z"));
    EXPECT_EQ(span("polygons"), std::make_tuple(3, "2023-11-14T22:13:21.000Z", "2023-11-14T22:13:21.200Z"));
    EXPECT_EQ(span("temperature"), std::make_tuple(4, "2023-11-14T22:13:21.200Z", "2023-11-14T22:13:21.500Z"));
    EXPECT_EQ(span("digitalOutputs"), std::make_tuple(4, "2023-11-14T22:13:21.500Z", "2023-11-14T22:13:21.800Z"));
    // The documents, at their times, as the exporter writes them out.
    const ToolRun exported = Export({recording.string(), "--documents", (dir_ / "documents").string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    // The name is the document's own UTC time, 20 s + 0.75 s, not that of the frame at 700 or 800
    // ms. An object comes out as JSON without the script's spaces.
    EXPECT_EQ(Text(dir_ / "documents" / "20231114T221320.750Z.json"), R"({"event":"alarm","input":1})");
    // A document given as a string comes out as its plain text, with the JSON escapes of its
    // quotes undone; this one gets the ending .xml.
    EXPECT_EQ(Text(dir_ / "documents" / "20231114T221321.250Z.xml"), "<event><motion alert=\"true\"/></event>");
}

// Every element at once, with more polygons than a packet holds: the
// packets stay whole and carry the first 50.
TEST_F(PackTest, FullestAlertsFitIntoThePacket) {
    const fs::path source = Encode("clip.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    std::string polygons;
    for (int i = 0; i < 50; ++i) {
        // The comma goes before each entry but the first, so the text can stand between brackets
        // as a valid list. 65535 is the largest number 16 bits hold.
        polygons += std::string(i ? "," : "") + R"({"id": )" + std::to_string(i) +
                    R"(, "alert": true, "level": 127, "points": [65535, 0, 1, 2, 3, 4, 5, 6]})";
    }
    // Both events cover the whole clip, since its last frame is at 1.9 s, and each brings 50
    // polygons. Every packet is therefore asked to carry 100, along with three windows, the
    // temperature alert and all 32 output bits set.
    std::ofstream(dir_ / "events.json") << R"({"events": [
      {"at": 0, "until": 2, "motion": [{"window": 0, "rect": [0, 0, 1, 1]}, {"window": 1, "rect": [0, 0, 1, 1]},
                                       {"window": 2, "alert": true, "rect": [1023, 1023, 1023, 1023]}],
       "temperature": true, "outputs": 4294967295, "polygons": [)" + polygons + R"(]},
      {"at": 0, "until": 2, "polygons": [)" + polygons + R"(]}]})";
    const fs::path recording = dir_ / "full.zpk";
    const ToolRun packed = Pack({source.string(), "-o", recording.string(), "--events", (dir_ / "events.json").string()});
    ASSERT_EQ(packed.status, 0) << packed.out;
    const std::vector<json> packets = Lines(Command({ZORVEL_INSPECT, recording.string()}).out);
    // Still one packet for each frame: the alerts that do not fit must not lead to additional
    // packets.
    ASSERT_EQ(packets.size(), 20u);
    for (const json &packet : packets) {
        // An ASSERT, because a packet listed with an error need not have the fields read below.
        ASSERT_FALSE(packet.contains("error")) << packet.dump();
        EXPECT_EQ(packet["polygons"].size(), 50u);
        EXPECT_EQ(packet["motionWindows"].size(), 3u);
        EXPECT_EQ(packet["temperatureAlert"], 1);
        // All 32 bits set, compared as unsigned; a value read as signed would come out as -1.
        EXPECT_EQ(packet["ioStatus"], 4294967295u);
    }
}

}  // namespace
}  // namespace pack_test
