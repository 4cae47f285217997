// The forms people share: G.711 and G.726 into .mp4 and .mov as AAC
// (--audio copy refuses instead), and H.265 there tagged hvc1.
#include "export_fixture.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace export_test {
namespace {

// The codec name goes to WrapPackets and is also looked for in the exporter's messages. The
// extension carries its dot, because the test appends it straight to "out" and "copy".
struct ConversionCase {
    const char *codec;
    const char *extension;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's own
// namespace; otherwise a failing case is shown as raw bytes.
void PrintTo(const ConversionCase &c, std::ostream *out) { *out << c.codec << " into " << c.extension; }

// The root mean square of 16-bit samples.
double Loudness(const std::string &samples) {
    double sum = 0;
    // Two bytes make one sample, so an odd last byte is ignored.
    const size_t count = samples.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        int16_t sample = 0;
        // Copied rather than read through a cast pointer, since a string's bytes need not be
        // aligned for int16_t.
        std::memcpy(&sample, samples.data() + 2 * i, 2);
        // Squared and summed in double: one square can reach 32768 * 32768 = 2^30, so two of them
        // would already overflow a 32-bit int.
        sum += static_cast<double>(sample) * sample;
    }
    // Empty input counts as silence; dividing by a count of 0 would give NaN, which fails every
    // comparison.
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

class AacConversion : public ExportTest, public ::testing::WithParamInterface<ConversionCase> {
protected:
    // The clip's samples in 40 ms packets, after 2 s of H.264 video.
    Bytes Recording(const std::string &codec) {
        const bool g726 = codec == "G726";
        // Any name other than PCMA and G726 gets the mu-law clip, so a new codec in the list of
        // cases needs its own branch here.
        const Bytes &samples = codec == "PCMA" ? TheClips().alaw : g726 ? TheClips().g726 : TheClips().mulaw;
        Bytes recording = zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264));
        // G.726 packets are cut at 80 bytes: 640 bits for the 320 samples of 40 ms at 8000 Hz,
        // which is 2 bits a sample.
        const Bytes sound = zorvel::samples::WrapPackets(codec, g726 ? SamplePackets(samples, 80) : SamplePackets(samples));
        recording.insert(recording.end(), sound.begin(), sound.end());
        return recording;
    }
    // Searches by type, so the caller does not depend on the order of the streams. The pointer
    // leads into the caller's probe, which must outlive it; null means there is no audio stream.
    const json *AudioOf(const json &probe) {
        for (const json &stream : probe["streams"]) {
            if (stream["codec_type"] == "audio") {
                return &stream;
            }
        }
        return nullptr;
    }
};

TEST_P(AacConversion, GoesInAsAacOfTheSameRateAndLength) {
    const ConversionCase &c = GetParam();
    const fs::path input = Write("in.zpk", Recording(c.codec));
    const std::string output = std::string("out") + c.extension;
    const ExportRun run = Export({input.string(), "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(output + ": " + c.codec + " audio goes in as AAC"), std::string::npos) << run.err;
    // Counting the lines makes any further warning fail the test, not just a missing message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;  // that line and "wrote"

    const json probe = Probe(dir_ / output);
    ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
    const json *audio = AudioOf(probe);
    ASSERT_NE(audio, nullptr) << probe.dump();
    EXPECT_EQ((*audio)["codec_name"], "aac");
    EXPECT_EQ((*audio)["sample_rate"], "8000");
    EXPECT_EQ((*audio)["channels"], 1);
    // 50 packets of 40 ms.
    EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), 2.0, 0.07);
    EXPECT_TRUE(DecodesCleanly(dir_ / output));
    // Only the sound may be converted: the pictures must still match the source clip frame for
    // frame.
    EXPECT_EQ(FrameHashes(dir_ / output), FrameHashes(TheClips().h264File));
    // The same sound: as many samples (but the encoder's priming and last
    // frame) and as loud as the samples the packets carry, which .mkv holds
    // as they are.
    ASSERT_EQ(Export({input.string(), "-o", "as-sent.mkv"}).status, 0);
    // Despite the name, the result is used here as the decoded 16-bit samples themselves: its size
    // is compared in bytes and Loudness reads it.
    const std::string converted = AudioHash(dir_ / output), sent = AudioHash(dir_ / "as-sent.mkv");
    // The allowance is 2048 samples of 2 bytes, two AAC frames of 1024, against 50 * 320 = 16000
    // samples sent.
    EXPECT_NEAR(static_cast<double>(converted.size()), static_cast<double>(sent.size()), 2 * 2048.0);
    // AAC is lossy, so the samples cannot be compared one by one; a level within 10 percent still
    // catches silence, noise or a wrong decoding law.
    EXPECT_NEAR(Loudness(converted), Loudness(sent), 0.1 * Loudness(sent));

    // --audio copy refuses it instead, with today's message.
    const ExportRun copy = Export({"--audio", "copy", input.string(), "-o", "copy" + std::string(c.extension)});
    EXPECT_EQ(copy.status, 2);
    EXPECT_NE(copy.err.find(std::string(c.extension) + " cannot hold " + c.codec + " audio"), std::string::npos)
        << copy.err;
    EXPECT_NE(copy.err.find("without --audio copy it goes in as AAC"), std::string::npos) << copy.err;
    // A refusal must not leave an empty or partial output behind.
    EXPECT_FALSE(fs::exists(dir_ / ("copy" + std::string(c.extension))));
}

INSTANTIATE_TEST_SUITE_P(Forms, AacConversion,
                         ::testing::Values(ConversionCase{"G711", ".mp4"}, ConversionCase{"PCMA", ".mp4"},
                                           ConversionCase{"G726", ".mp4"}, ConversionCase{"G726", ".mov"}));

TEST_F(ExportTest, TheCameraRecordingGoesToMp4) {
    const Bytes camera = zorvel::samples::CameraRecording(dir_.string());
    ASSERT_FALSE(camera.empty());
    const ExportRun run = Export({Write("camera.zpk", camera).string(), "-o", "camera.mp4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json probe = Probe(dir_ / "camera.mp4");
    ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
    // The positions are checked by codec first, because the duration comparison below relies on
    // video being stream 0 and audio stream 1.
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
    EXPECT_NEAR(std::stod(probe["streams"][1]["duration"].get<std::string>()),
                std::stod(probe["streams"][0]["duration"].get<std::string>()), 0.1);
    EXPECT_TRUE(DecodesCleanly(dir_ / "camera.mp4"));
    // .mov holds G.711 as it is.
    ASSERT_EQ(Export({dir_ / "camera.zpk", "-o", "camera.mov"}).status, 0);
    EXPECT_EQ(Probe(dir_ / "camera.mov")["streams"][1]["codec_name"], "pcm_mulaw");
}

TEST_F(ExportTest, ConvertedAudioKeepsItsTimes) {
    const Bytes &mulaw = TheClips().mulaw;
    struct {
        const char *what;
        int64_t gap;               // ms between the first 25 packets and the last 25
        uint32_t rate;             // the packets' rate block, 0 for none (8000 Hz)
        const char *probedRate;
        // The 50 packets hold 16000 samples: 2.0 s at 8000 Hz, so 2.2 and 7.0 with the gaps, and
        // 16000 / 20000 = 0.8 s at the odd rate.
        double seconds;            // of the audio stream
    } cases[] = {
        {"a gap of 200 ms, filled with silence", 200, 0, "8000", 2.2},
        {"a gap of 5 s, which stays a gap", 5000, 0, "8000", 7.0},
        {"20000 Hz, which AAC has not: 22050 Hz", 0, 20000, "22050", 0.8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ClipPacket> packets = SamplePackets(mulaw);
        // Multiplying before dividing keeps rounding from adding up over the packets. The step is
        // 40 ms at 8000 Hz and 16 ms at 20000 Hz; with the 200 ms gap, packet 25 lands at 1000 +
        // 200 = 1200 ms.
        for (size_t i = 0; i < packets.size(); ++i) {
            // 320 samples a packet at the packets' rate, then the gap.
            packets[i].utcMilliseconds = kStart + static_cast<int64_t>(i) * 320000 / (c.rate == 0 ? 8000 : c.rate) +
                                         (i >= packets.size() / 2 ? c.gap : 0);
        }
        const Bytes recording = c.rate == 0 ? zorvel::samples::WrapPackets("G711", packets)
                                            : zorvel::samples::WrapPackets("G711", packets, std::pair<uint32_t, uint8_t>{c.rate, 1});
        const ExportRun run = Export({Write("in.zpk", recording).string(), "-o", "out.mp4"});
        ASSERT_EQ(run.status, 0) << run.err;
        const json probe = Probe(dir_ / "out.mp4");
        ASSERT_EQ(probe["streams"].size(), 1u);
        EXPECT_EQ(probe["streams"][0]["codec_name"], "aac");
        EXPECT_EQ(probe["streams"][0]["sample_rate"], c.probedRate);
        EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), c.seconds, 0.1);
        EXPECT_TRUE(DecodesCleanly(dir_ / "out.mp4"));
        // The second half starts where its packets say.
        const std::vector<std::pair<double, bool>> times = Packets(dir_ / "out.mp4", "a:0");
        ASSERT_FALSE(times.empty());
        // The second half lasts 25 packets, 1.0 s or 0.4 s, so it starts at 1.2, 6.0 and 0.4 s in
        // the three cases.
        const double half = c.seconds - (c.rate == 0 ? 1.0 : 0.4);
        // An AAC frame of 1024 samples lasts 128 ms at 8000 Hz, so the frame that carries the
        // first sample of the second half may start up to that much earlier.
        const auto after = std::find_if(times.begin(), times.end(), [&](const auto &t) { return t.first >= half - 0.13; });
        ASSERT_NE(after, times.end());
        EXPECT_LT(after->first, half + 0.01) << "the second half's first AAC frame";
    }
}

TEST_F(ExportTest, SoundThatStartsBeforeThePictureGoesIntoLiveMp4) {
    // A live camera whose first G.711 packet comes 60 ms before its first
    // video frame, read from a pipe into fragments: the AAC priming then
    // ends before the file's start, which once aborted the export in
    // FFmpeg's mov muxer at the first flush.
    std::vector<std::pair<int64_t, Bytes>> packets;
    for (ClipPacket &packet : VideoPackets(TheClips().h264)) {
        packet.utcMilliseconds += 60;
        // Each packet is wrapped alone so that the two tracks can be interleaved by time below.
        packets.emplace_back(packet.utcMilliseconds, zorvel::samples::WrapPackets("h264", {packet}));
    }
    for (const ClipPacket &packet : SamplePackets(TheClips().mulaw)) {
        packets.emplace_back(packet.utcMilliseconds, zorvel::samples::WrapPackets("G711", {packet}));
    }
    // Stable, so packets with equal times stay in the order they were added, video ahead of sound.
    std::stable_sort(packets.begin(), packets.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Bytes recording;
    for (const auto &packet : packets) {
        recording.insert(recording.end(), packet.second.begin(), packet.second.end());
    }
    for (const char *output : {"out.mp4", "out.mov"}) {
        SCOPED_TRACE(output);
        int ends[2];
        // Close-on-exec keeps the write end out of a program started meanwhile; a copy held open
        // there would keep the reader from ever seeing the end of the input.
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        // A pipe holds only a limited amount, so writing it all before the export starts reading
        // could block forever; hence the separate thread.
        std::thread writer([&] {
            for (size_t done = 0; done < recording.size();) {
                const ssize_t wrote = write(ends[1], recording.data() + done, recording.size() - done);
                if (wrote <= 0) {
                    break;
                }
                // A write to a pipe may take only part of the data, so the next one continues from
                // here.
                done += static_cast<size_t>(wrote);
            }
            // Closing the write end is what tells the reader that the recording is over.
            close(ends[1]);
        });
        const ExportRun run = Export({"-", "-o", output}, "", ends[0]);
        // Joined before the first ASSERT, which returns from the test: destroying a thread that is
        // still joinable ends the whole process. The read end is closed only after that, so the
        // writer never writes to a pipe without a reader.
        writer.join();
        close(ends[0]);
        ASSERT_EQ(run.status, 0) << run.err;
        // The message counts G.711 frames, two of 20 ms in each of the 50 packets, not the far
        // fewer AAC frames they become in .mp4.
        EXPECT_NE(run.err.find("wrote 20 frames of h264 (video), 100 frames of G711 (audio)"), std::string::npos)
            << run.err;
        EXPECT_EQ(Packets(dir_ / output, "v:0").size(), 20u);
        EXPECT_TRUE(DecodesCleanly(dir_ / output));
    }
}

TEST_F(ExportTest, H265InMp4AndMovIsTaggedHvc1) {
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("h265", VideoPackets(TheClips().h265)));
    for (const char *output : {"out.mp4", "out.mov"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(Export({input.string(), "-o", output}).status, 0);
        const json probe = Probe(dir_ / output);
        ASSERT_EQ(probe["streams"].size(), 1u);
        EXPECT_EQ(probe["streams"][0]["codec_name"], "hevc");
        // HEVC in these containers may be tagged hev1 or hvc1, and Apple's players expect hvc1, so
        // the codec name alone would not show that the file plays there.
        EXPECT_EQ(probe["streams"][0]["codec_tag_string"], "hvc1");
        EXPECT_TRUE(DecodesCleanly(dir_ / output));
        EXPECT_EQ(FrameHashes(dir_ / output), FrameHashes(TheClips().h265File));
    }
}

}  // namespace
}  // namespace export_test
