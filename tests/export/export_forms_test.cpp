// Every form a codec can go into: the streams, codecs, frame counts and
// durations that ffprobe finds, clean decoding, and the same decoded frames
// as the clip ffmpeg encoded.
#include "export_fixture.h"

#include <iterator>
#include <random>

#include "nal_units.h"

namespace export_test {
namespace {

// Drops the start codes and puts the size of each unit in front of it, four bytes with the high
// byte first: a unit of 300 bytes goes in behind 00 00 01 2C.
Bytes LengthPrefixed(const Bytes &annexB) {
    Bytes out;
    zorvel::recording::ForEachNalUnit(annexB, zorvel::recording::NalForm::annex_b, [&](std::span<const uint8_t> unit) {
        const uint32_t size = static_cast<uint32_t>(unit.size());
        out.insert(out.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        out.insert(out.end(), unit.begin(), unit.end());
        return true;
    });
    return out;
}

struct VideoCase {
    const char *codec;       // in the packets
    const char *probed;      // ffprobe's codec_name
    const char *extension;
    bool lengthPrefixed;     // NAL units behind 4-byte lengths instead of start codes
};

// GoogleTest finds PrintTo by the namespace of its argument, so it has to stay beside VideoCase;
// without it a failed case would be shown as raw bytes.
void PrintTo(const VideoCase &c, std::ostream *out) {
    *out << c.codec << (c.lengthPrefixed ? " behind lengths" : "") << " into " << c.extension;
}

class VideoForms : public ExportTest, public ::testing::WithParamInterface<VideoCase> {};

// Returns a reference into the shared clips. A codec that no comparison matches gets the JPEG
// frames, so a new codec among the cases needs its branch here and in SourceOf.
const std::vector<Bytes> &FramesOf(const std::string &codec) {
    const Clips &c = TheClips();
    return codec == "h264" ? c.h264 : codec == "h265" ? c.h265 : codec == "mp4v" ? c.mp4v : codec == "h263" ? c.h263 : c.jpeg;
}

// Has to choose the same clip as FramesOf, or the hashes would compare two different clips.
const fs::path &SourceOf(const std::string &codec) {
    const Clips &c = TheClips();
    return codec == "h264"   ? c.h264File
           : codec == "h265" ? c.h265File
           : codec == "mp4v" ? c.mp4vFile
           : codec == "h263" ? c.h263File
                             : c.jpegFile;
}

// Wraps the clip's frames as a recording, exports them and asks ffprobe about the result; the
// frame hashes then show that repackaging changed no picture. The exporter is given a bare output
// name and the result is read from dir_, so it has to run in that folder.
TEST_P(VideoForms, HoldTheFramesAsEncoded) {
    const VideoCase &c = GetParam();
    // A copy, because the loop below rewrites the frames in place and FramesOf hands out the
    // shared clip.
    std::vector<Bytes> frames = FramesOf(c.codec);
    if (c.lengthPrefixed) {
        for (Bytes &frame : frames) {
            frame = LengthPrefixed(frame);
        }
    }
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets(c.codec, VideoPackets(frames)));
    const std::string output = std::string("out") + c.extension;
    const ExportRun run = Export({input.string(), "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;

    const json probe = Probe(dir_ / output);
    ASSERT_EQ(probe["streams"].size(), 1u) << probe.dump();
    const json &stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], c.probed);
    // The mp4v and h263 clips are 176 by 144, a size that H.263 has a standard code for; the other
    // clips are 160 by 120.
    const bool qcif = std::string(c.codec) == "mp4v" || std::string(c.codec) == "h263";
    EXPECT_EQ(stream["width"], qcif ? 176 : 160);
    EXPECT_EQ(stream["height"], qcif ? 144 : 120);
    EXPECT_EQ(stream["nb_read_frames"], std::to_string(frames.size()));
    // The check runs where ffprobe reports a duration. Frames are 0.1 s apart: 20 frames make 2.0
    // s, and the tolerance also accepts 1.9 s, which is a file that counts no time for its last
    // frame.
    if (probe["format"].contains("duration")) {
        EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 0.1 * frames.size(), 0.11);
    }
    EXPECT_TRUE(DecodesCleanly(dir_ / output));
    EXPECT_EQ(FrameHashes(dir_ / output), FrameHashes(SourceOf(c.codec)));
}

INSTANTIATE_TEST_SUITE_P(
    Containers, VideoForms,
    ::testing::Values(VideoCase{"h264", "h264", ".mkv", false}, VideoCase{"h264", "h264", ".mp4", false},
                      VideoCase{"h264", "h264", ".mov", false}, VideoCase{"h264", "h264", ".ts", false},
                      VideoCase{"h264", "h264", ".mkv", true}, VideoCase{"h264", "h264", ".mp4", true},
                      VideoCase{"h265", "hevc", ".mkv", false}, VideoCase{"h265", "hevc", ".mp4", false},
                      VideoCase{"h265", "hevc", ".mov", false}, VideoCase{"h265", "hevc", ".ts", false},
                      VideoCase{"h265", "hevc", ".mkv", true}, VideoCase{"jpeg", "mjpeg", ".mkv", false},
                      VideoCase{"jpeg", "mjpeg", ".mp4", false}, VideoCase{"jpeg", "mjpeg", ".mov", false},
                      VideoCase{"h264", "h264", ".h264", false}, VideoCase{"h265", "hevc", ".h265", false},
                      VideoCase{"jpeg", "mjpeg", ".mjpeg", false}, VideoCase{"mp4v", "mpeg4", ".mkv", false},
                      VideoCase{"mp4v", "mpeg4", ".mp4", false}, VideoCase{"mp4v", "mpeg4", ".mov", false},
                      VideoCase{"mp4v", "mpeg4", ".m4v", false}, VideoCase{"h263", "h263", ".mkv", false},
                      VideoCase{"h263", "h263", ".mov", false}, VideoCase{"h263", "h263", ".h263", false}),
    [](const auto &info) {
        // The + 1 skips the dot, since a GoogleTest name may hold only letters, digits and
        // underscores. The suffix keeps names unique where a codec and extension come twice:
        // h264_mkv and h264_mkv_length_prefixed.
        return std::string(info.param.codec) + "_" + (info.param.extension + 1) +
               (info.param.lengthPrefixed ? "_length_prefixed" : "");
    });

struct AudioCase {
    const char *codec;
    const char *probed;
    const char *extension;
};

void PrintTo(const AudioCase &c, std::ostream *out) { *out << '"' << c.codec << "\" into " << c.extension; }

class AudioForms : public ExportTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(AudioForms, HoldTheSamplesAsEncoded) {
    const AudioCase &c = GetParam();
    const std::string codec = c.codec;
    const bool aac = codec == "aac ";
    const bool g726 = codec == "G726";
    const Bytes &samples = codec == "PCMA" ? TheClips().alaw : g726 ? TheClips().g726 : TheClips().mulaw;
    // G726 at 32 kbit/s: 80 bytes hold 160 samples.
    const std::vector<ClipPacket> packets =
        aac ? AacPackets(TheClips().aac) : g726 ? SamplePackets(samples, 80) : SamplePackets(samples);
    const Bytes recording = aac ? zorvel::samples::WrapPackets(codec, packets, std::pair<uint32_t, uint8_t>{16000, 1})
                                : zorvel::samples::WrapPackets(codec, packets);
    const fs::path input = Write("in.zpk", recording);
    const std::string output = std::string("out") + c.extension;
    const ExportRun run = Export({input.string(), "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;

    const json probe = Probe(dir_ / output);
    ASSERT_EQ(probe["streams"].size(), 1u) << probe.dump();
    const json &stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], c.probed);
    EXPECT_EQ(stream["sample_rate"], aac ? "16000" : "8000");
    EXPECT_EQ(stream["channels"], 1);
    // An AAC frame is 1024 samples, 64 ms at 16000 per second, and a packet holds two, so 10
    // packets last 1.28 s. A G.711 packet is 320 one-byte samples, 40 ms at 8000 per second, so 50
    // packets last 2 s.
    const double seconds = aac ? packets.size() * 2 * 0.064 : packets.size() * 0.04;
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), seconds, 0.07);
    EXPECT_TRUE(DecodesCleanly(dir_ / output));
    if (aac) {
        EXPECT_EQ(stream["nb_read_frames"], std::to_string(packets.size() * 2));
    } else if (!g726) {
        // The decoded samples are those of the whole packets of the clip.
        const Bytes used(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 320 * 320));
        const fs::path raw = Write("samples.raw", used);
        EXPECT_EQ(AudioHash(dir_ / output),
                  AudioHash(raw, {"-f", codec == "PCMA" ? "alaw" : "mulaw", "-ar", "8000", "-ac", "1"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, AudioForms,
                         ::testing::Values(AudioCase{"G711", "pcm_mulaw", ".mkv"}, AudioCase{"G711", "pcm_mulaw", ".mov"},
                                           AudioCase{"G711", "pcm_mulaw", ".wav"}, AudioCase{"PCMA", "pcm_alaw", ".mkv"},
                                           AudioCase{"PCMA", "pcm_alaw", ".mov"}, AudioCase{"PCMA", "pcm_alaw", ".wav"},
                                           AudioCase{"aac ", "aac", ".mkv"}, AudioCase{"aac ", "aac", ".mp4"},
                                           AudioCase{"aac ", "aac", ".mov"}, AudioCase{"aac ", "aac", ".ts"},
                                           AudioCase{"aac ", "aac", ".aac"}, AudioCase{"G726", "adpcm_g726", ".mkv"},
                                           AudioCase{"G726", "adpcm_g726", ".wav"}),
                         [](const auto &info) {
                             std::string codec = info.param.codec;
                             // For "aac " the last character that is not a space is at 2, so the
                             // text from 3 on is erased. A space would not be allowed in a test
                             // name.
                             codec.erase(codec.find_last_not_of(' ') + 1);
                             return codec + "_" + (info.param.extension + 1);
                         });

Bytes Joined(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST_F(ExportTest, ElementaryStreamsAreThePayloadsByteForByte) {
    const struct {
        const char *codec;
        std::vector<Bytes> payloads;
        const char *output;
    } cases[] = {
        {"h264", TheClips().h264, "out.h264"},
        {"h265", TheClips().h265, "out.h265"},
        {"jpeg", TheClips().jpeg, "out.mjpeg"},
        {"aac ", TheClips().aac, "out.aac"},  // with the ADTS headers they came with
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<ClipPacket> packets = VideoPackets(c.payloads);
        for (ClipPacket &packet : packets) {
            // VideoPackets serves all four codecs here, so the AAC packets get their frame size in
            // this loop: one frame that fills the whole payload, header included.
            if (std::string(c.codec) == "aac ") {
                packet.frameSizes = {static_cast<uint16_t>(packet.payload.size())};
            }
        }
        const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets(c.codec, packets));
        const ExportRun run = Export({input.string(), "-o", c.output});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Text(dir_ / c.output), Text(Joined(c.payloads)));
    }
    // A WAV file's data chunk is the samples.
    const Bytes &samples = TheClips().mulaw;
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("G711", SamplePackets(samples)));
    ASSERT_EQ(Export({input.string(), "-o", "out.wav"}).status, 0);
    const std::string wav = Text(dir_ / "out.wav");
    // A RIFF chunk opens with a 4-byte name and a 4-byte size, so the samples start 8 bytes after
    // the name. The text from there to the end of the file is compared, so a chunk written after
    // the samples would fail the test.
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(wav.substr(data + 8), Text(Bytes(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(
                                                                                      samples.size() / 320 * 320))));
}

// AMR-NB frames as cameras send them: a table-of-contents byte (the mode,
// the quality bit) before the speech bits of that mode, two frames of
// 20 ms a packet in modes that change from frame to frame. No AMR encoder
// is at hand, so the speech bits are random: the decoder takes any bits of
// the right length.
std::vector<ClipPacket> AmrPackets(size_t count, std::vector<Bytes> &frames) {
    // All eight modes occur and 7 comes twice. Nine entries taken two at a time shift the pairs:
    // packet 0 holds modes 7 and 0, packet 4 holds 3 and 7, so sizes vary within a packet and
    // between packets.
    constexpr uint8_t kModes[] = {7, 0, 4, 7, 2, 5, 1, 6, 3};
    // Indexed by mode and without the leading byte: mode 0 makes a frame of 13 bytes, mode 7 one
    // of 32. A mode above 7 in kModes would read past the end.
    constexpr size_t kSpeechBytes[] = {12, 13, 15, 17, 19, 20, 26, 31};
    // A fixed seed gives the same frames on each run and each call, so SAMR and GAMR go through
    // with identical speech bits.
    std::mt19937 random(11);
    std::vector<ClipPacket> packets;
    for (size_t i = 0; i < count; ++i) {
        ClipPacket packet;
        for (size_t k = 0; k < 2; ++k) {
            const uint8_t mode = kModes[(2 * i + k) % std::size(kModes)];
            // The mode sits above the three low bits, with the quality bit 0x04 set: mode 7 gives
            // 0x3C and mode 0 gives 0x04.
            Bytes frame{static_cast<uint8_t>(mode << 3 | 0x04)};
            for (size_t b = 0; b < kSpeechBytes[mode]; ++b) {
                frame.push_back(static_cast<uint8_t>(random()));
            }
            packet.frameSizes.push_back(static_cast<uint16_t>(frame.size()));
            packet.payload.insert(packet.payload.end(), frame.begin(), frame.end());
            frames.push_back(std::move(frame));
        }
        packet.utcMilliseconds = kStart + static_cast<int64_t>(i) * 40;
        packets.push_back(std::move(packet));
    }
    return packets;
}

// There is no source clip to hash against, as the speech bits are random. The .amr file is checked
// byte for byte against the frames, and the .mov then has to decode to the same sound as the .amr.
TEST_F(ExportTest, AmrFramesGoOutAsTheyCame) {
    for (const char *codec : {"SAMR", "GAMR"}) {
        SCOPED_TRACE(codec);
        // Declared inside the loop because AmrPackets appends; frames left from the first codec
        // would double the expected count.
        std::vector<Bytes> frames;
        const std::vector<ClipPacket> packets = AmrPackets(50, frames);
        const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets(codec, packets));
        for (const char *output : {"out.amr", "out.mov"}) {
            SCOPED_TRACE(output);
            const ExportRun run = Export({input.string(), "-o", output});
            ASSERT_EQ(run.status, 0) << run.err;
            const json probe = Probe(dir_ / output);
            ASSERT_EQ(probe["streams"].size(), 1u) << probe.dump();
            const json &stream = probe["streams"][0];
            EXPECT_EQ(stream["codec_name"], "amr_nb");
            EXPECT_EQ(stream["sample_rate"], "8000");
            EXPECT_EQ(stream["channels"], 1);
            EXPECT_EQ(stream["nb_read_frames"], std::to_string(frames.size()));
            if (std::string(output) == "out.mov") {  // a raw .amr file's duration is a guess from its size
                EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 0.02 * frames.size(), 0.03);
            }
            EXPECT_TRUE(DecodesCleanly(dir_ / output));
        }
        // The storage form is the file's magic line and then the frames.
        EXPECT_EQ(Text(dir_ / "out.amr"), "#!AMR\n" + Text(Joined(frames)));
        EXPECT_EQ(AudioHash(dir_ / "out.mov"), AudioHash(dir_ / "out.amr"));
    }
}

TEST_F(ExportTest, TheCameraSampleHoldsVideoWithItsSound) {
    const fs::path sample = fs::path(ZORVEL_SAMPLES_DIR) / "camera.zpk";
    const ExportRun run = Export({sample.string(), "-o", "camera.mkv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json probe = Probe(dir_ / "camera.mkv");
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][0]["nb_read_frames"], "40");
    EXPECT_EQ(probe["streams"][1]["codec_name"], "pcm_mulaw");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 4.0, 0.05);
    EXPECT_TRUE(DecodesCleanly(dir_ / "camera.mkv"));
    // Standard input gives the same file.
    ASSERT_EQ(Export({"-", "-o", "piped.mkv"}, sample).status, 0);
    EXPECT_EQ(Text(dir_ / "piped.mkv"), Text(dir_ / "camera.mkv"));
}

// Standard input on a file that a reader before the exporter has read into:
// the input is what is left, as the same bytes in a file of their own, and
// the exporter leaves it read to its end.
TEST_F(ExportTest, StandardInputOnAFileStartsWhereTheFileStands) {
    const fs::path sample = fs::path(ZORVEL_SAMPLES_DIR) / "camera.zpk";
    const std::string bytes = Text(sample);
    // The first packet, and the bytes of the next one up to its half.
    const size_t first = 4 + (size_t{uint8_t(bytes[0])} << 24 | size_t{uint8_t(bytes[1])} << 16 |
                              size_t{uint8_t(bytes[2])} << 8 | uint8_t(bytes[3]));
    const size_t read = first + 50;
    const fs::path rest = Write("rest.zpk", Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(read), bytes.end()));
    const ExportRun expected = Export({rest.string(), "-o", "rest.mkv"});
    // The input starts in the middle of a packet, so a status other than 0 is accepted here; the
    // run on standard input has to end with the same one.
    ASSERT_NE(expected.status, 2) << expected.err;
    const int fd = open(sample.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, static_cast<off_t>(read), SEEK_SET), static_cast<off_t>(read));
    const ExportRun run = Export({"-", "-o", "piped.mkv"}, "", fd);
    // The position belongs to the open file that the test and the exporter share, so the test can
    // see how far the exporter read. This has to come before close.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(bytes.size()));
    close(fd);
    EXPECT_EQ(run.status, expected.status);
    std::string messages = expected.err;  // as they name the input and the output
    for (const auto &[from, to] : {std::pair{rest.string(), std::string("standard input")},
                                   std::pair{std::string("rest.mkv"), std::string("piped.mkv")}}) {
        // The search restarts from the front after each replacement, which ends because neither
        // new text contains the text it replaces.
        for (size_t at; (at = messages.find(from)) != std::string::npos;) {
            messages.replace(at, from.size(), to);
        }
    }
    EXPECT_EQ(run.err, messages);
    EXPECT_EQ(Text(dir_ / "piped.mkv"), Text(dir_ / "rest.mkv"));
}

}  // namespace
}  // namespace export_test

namespace export_test {
namespace {

// The same input goes out twice under the same name, so the plain file is checked before the
// fragmented one takes its place. "moof" is the type of the movie fragment box, which a file
// without fragments does not have.
TEST_F(ExportTest, FragmentedWritesMp4AndMovInFragmentsFromAFile) {
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264)));
    for (const char *output : {"out.mp4", "out.mov"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(Export({input.string(), "-o", output}).status, 0);
        EXPECT_EQ(Text(dir_ / output).find("moof"), std::string::npos);  // a file: one movie box at the end
        const ExportRun run = Export({input.string(), "--fragmented", "-o", output});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(Text(dir_ / output).find("moof"), std::string::npos);
        EXPECT_EQ(Probe(dir_ / output)["streams"][0]["nb_read_frames"], "20");
        EXPECT_EQ(FrameHashes(dir_ / output), FrameHashes(TheClips().h264File));
    }
}

}  // namespace
}  // namespace export_test
