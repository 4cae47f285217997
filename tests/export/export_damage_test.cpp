// What the exporter does with payloads that are not what their codec says,
// with damaged streams, codecs a form cannot hold, and paths it cannot write.
#include "export_fixture.h"

#include <regex>

namespace export_test {
namespace {

// Offsets of the packets of a recording, in order.
std::vector<uint64_t> Offsets(const std::vector<Bytes> &packets) {
    // Works by a running sum: each offset is stored before its own packet's size is added, so
    // sizes 100, 120 and 90 give 0, 100 and 220. The offsets hold for a recording only if the same
    // packets were appended to it in this order with nothing between them.
    std::vector<uint64_t> offsets;
    uint64_t at = 0;
    for (const Bytes &packet : packets) {
        offsets.push_back(at);
        at += packet.size();
    }
    return offsets;
}

// Each case puts one bad packet among sound frames of the same codec and expects three things
// together: exit 1, a message with the bad packet's offset, and an output that still holds every
// sound frame.
TEST_F(ExportTest, PayloadsThatAreNotTheirCodecAreRefusedWithTheirOffsets) {
    const Bytes jpegCut(TheClips().jpeg[3].begin(), TheClips().jpeg[3].end() - 40);
    // The first four bytes read as the big-endian length 0x1000, 4096, while only two bytes follow
    // them.
    Bytes lengthCut = {0, 0, 0x10, 0, 0x65, 0x88};  // a length word past the frame's end
    const struct {
        const char *codec;
        const char *output;
        Bytes bad;
    } cases[] = {
        {"h264", "out.mkv", Bytes(3000, 0xAB)},
        {"h264", "out.mp4", lengthCut},
        {"h265", "out.mkv", Bytes(500, 0x00)},
        {"jpeg", "out.mkv", Bytes(3000, 0xAB)},
        {"jpeg", "out.mov", jpegCut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " into " + c.output);
        const std::vector<Bytes> &frames = std::string(c.codec) == "h264"   ? TheClips().h264
                                           : std::string(c.codec) == "h265" ? TheClips().h265
                                                                            : TheClips().jpeg;
        std::vector<Bytes> packets;
        for (size_t i = 0; i < frames.size(); ++i) {
            // One packet per frame, kept apart in the vector so that its offset can be worked out
            // later. Frame i is timed at kStart + 100 * i, which leaves 450 free between frame 4
            // at 400 and frame 5 at 500.
            packets.push_back(zorvel::samples::WrapPackets(c.codec, {{frames[i], {}, kStart + int64_t(i) * 100}}));
            if (i == 4) {  // a bad packet between frames 4 and 5, with a time of its own
                packets.push_back(zorvel::samples::WrapPackets(c.codec, {{c.bad, {}, kStart + 450}}));
            }
        }
        Bytes recording;
        for (const Bytes &packet : packets) {
            recording.insert(recording.end(), packet.begin(), packet.end());
        }
        const fs::path input = Write("in.zpk", recording);
        const ExportRun run = Export({input.string(), "-o", c.output});
        EXPECT_EQ(run.status, 1) << run.err;
        // Frames 0 to 4 take indexes 0 to 4 and the bad packet is pushed right after them, so
        // index 5 is the bad one in every case.
        EXPECT_NE(run.err.find("packet at offset " + std::to_string(Offsets(packets)[5]) + " refused"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("1 refused packet of"), std::string::npos) << run.err;
        const json probe = Probe(dir_ / c.output);
        ASSERT_EQ(probe["streams"].size(), 1u);
        // The probe gives the count as a string, hence to_string. Equality checks both ways: the
        // bad packet added no frame, and the frames after it were not lost with it.
        EXPECT_EQ(probe["streams"][0]["nb_read_frames"], std::to_string(frames.size()));
        EXPECT_TRUE(DecodesCleanly(dir_ / c.output));
    }
}

// Three kinds of damage follow a full sound clip, each at an offset noted just before its bytes
// are appended, so that each message can be matched to its own place.
TEST_F(ExportTest, DamageIsLeftOutAndReportedAsTheInspectorDoes) {
    Bytes recording = zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264));
    // A packet that frames well but does not decode (its announced TLV area
    // has no room), bytes that are no packet, then a packet cut short.
    const Bytes malformed = zorvel::test::PacketBuilder().Codec("h264").Byte12(0x08).Payload(40).Build();
    const uint64_t malformedAt = recording.size();
    recording.insert(recording.end(), malformed.begin(), malformed.end());
    const uint64_t garbageAt = recording.size();
    // The run length is what the skip message must report: the 37 bytes end where the cut packet
    // starts, so the reader has to find that packet again to count them right.
    recording.insert(recording.end(), 37, 0xEE);
    const Bytes tail = zorvel::samples::WrapPackets("h264", {{TheClips().h264[0], {}, kStart + 5000}});
    const uint64_t tailAt = recording.size();
    // Only the first 100 bytes go in, and nothing may be appended after them: the packet counts as
    // truncated because the input ends inside it.
    recording.insert(recording.end(), tail.begin(), tail.begin() + 100);
    const fs::path input = Write("in.zpk", recording);
    const ExportRun run = Export({input.string(), "-o", "out.mkv"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("in.zpk: skipped 37 bytes at offset " + std::to_string(garbageAt)), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("malformed packet at offset " + std::to_string(malformedAt)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("truncated packet at offset " + std::to_string(tailAt)), std::string::npos) << run.err;
    // The clip's own 20 frames and no more: the cut packet repeats its first frame, which would
    // make 21 if it were let through.
    EXPECT_EQ(Probe(dir_ / "out.mkv")["streams"][0]["nb_read_frames"], "20");
}

TEST_F(ExportTest, APacketTooLargeToKeepThatTheInputEndsInsideIsTruncated) {
    // The reader hands out the first bytes of a packet above the largest it
    // keeps before the rest arrives: the input ends right after them, at a
    // page boundary, so a read of the payload it announced faults.
    Bytes recording = zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264));
    const uint64_t longAt = recording.size();
    Bytes head = zorvel::samples::WrapPackets("h264", {{TheClips().h264[0], {}, kStart + 3000}});
    // 100 MiB, 0x06400000, so the loop below writes the bytes 06 40 00 00 over the packet's length
    // word, highest byte first.
    const uint32_t claimed = uint32_t{100} << 20;
    for (int i = 0; i < 4; ++i) {
        head[static_cast<size_t>(i)] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    }
    recording.insert(recording.end(), head.begin(), head.end());
    // Rounds the size up to a multiple of 4096 and fills with 0x5A: 10000 bytes become 12288, and
    // a size that is already a multiple stays. The filler falls inside the claimed length, so it
    // reads as payload of the long packet and not as garbage after it.
    recording.resize((recording.size() + 4095) / 4096 * 4096, 0x5A);
    const ExportRun run = Export({Write("in.zpk", recording).string(), "-o", "out.ts"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("truncated packet at offset " + std::to_string(longAt)), std::string::npos) << run.err;
    EXPECT_EQ(Probe(dir_ / "out.ts")["streams"][0]["nb_read_frames"], "20");
}

TEST_F(ExportTest, APacketWhoseLengthWordClaimsTheNextLeavesItsFrameOut) {
    std::vector<Bytes> packets;
    // Each frame is wrapped alone so that one packet's length word can be overwritten and its
    // neighbours' sizes are known.
    for (const ClipPacket &packet : VideoPackets(TheClips().h264)) {
        packets.push_back(zorvel::samples::WrapPackets("h264", {packet}));
    }
    // Frame 13's length word claims frame 14 and 10 bytes of frame 15.
    Bytes &damaged = packets[13];
    // The length word does not count its own 4 bytes, so size - 4 is the honest value. With
    // packets of 500 and 300 bytes the claim is 496 + 300 + 10 = 806, which ends 10 bytes into
    // packet 15.
    const uint32_t claimed = static_cast<uint32_t>(damaged.size() - 4 + packets[14].size() + 10);
    for (int i = 0; i < 4; ++i) {
        // Overwrites in place, so the packet keeps its size and Offsets still gives the true
        // positions.
        damaged[static_cast<size_t>(i)] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    }
    Bytes recording;
    for (const Bytes &packet : packets) {
        recording.insert(recording.end(), packet.begin(), packet.end());
    }
    const ExportRun run = Export({Write("in.zpk", recording).string(), "-o", "out.mkv"});
    EXPECT_EQ(run.status, 1) << run.err;
    // The message must give the bytes up to where packet 14 really starts, not the length that was
    // claimed.
    EXPECT_NE(run.err.find("damaged packet at offset " + std::to_string(Offsets(packets)[13]) + ": it covers " +
                           std::to_string(packets[13].size())),
              std::string::npos)
        << run.err;
    // Frames 0 to 12, then 14 to 19 (frame 13 would show the next one's bytes).
    EXPECT_EQ(Probe(dir_ / "out.mkv")["streams"][0]["nb_read_frames"], "19");
}

TEST_F(ExportTest, ACodecTheFormCannotHoldIsRefusedNamingTheFormsThatCan) {
    Bytes recording = zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264));
    const Bytes sound = zorvel::samples::WrapPackets("G711", SamplePackets(TheClips().mulaw));
    recording.insert(recording.end(), sound.begin(), sound.end());
    const fs::path input = Write("in.zpk", recording);
    const ExportRun refused = Export({"--audio", "copy", input.string(), "-o", "out.mp4"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(".mp4 cannot hold G711 audio"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("forms that can: .mkv .mov .wav"), std::string::npos) << refused.err;
    // The whole folder listing is compared, so a partly written output or a leftover temporary
    // file would fail here too.
    EXPECT_EQ(Listing(), std::vector<std::string>({"export.err", "in.zpk"}));

    // The same input with the flag exits 0, not 1: a track left out on request does not count as
    // damage.
    const ExportRun skipped = Export({"--audio", "copy", "--skip-unsupported", input.string(), "-o", "out.mp4"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    const json probe = Probe(dir_ / "out.mp4");
    ASSERT_EQ(probe["streams"].size(), 1u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");

    // An elementary stream holds one track.
    const Bytes alaw = zorvel::samples::WrapPackets("PCMA", SamplePackets(TheClips().alaw));
    recording.insert(recording.end(), alaw.begin(), alaw.end());
    // With the class set to audio the video is out of the way, and the two sound codecs, G711 and
    // PCMA, remain to compete for the single track.
    const ExportRun two = Export({"--class", "audio", Write("two.zpk", recording).string(), "-o", "out.wav"});
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("holds one track"), std::string::npos) << two.err;
}

TEST_F(ExportTest, APathThatCannotBeWrittenLeavesNothing) {
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264)));
    // An ordinary file used as a folder gives a second way for the path to fail, besides a folder
    // that does not exist.
    Write("plain-file", {});
    for (const char *output : {"no-such-folder/out.mkv", "plain-file/out.mkv"}) {
        SCOPED_TRACE(output);
        const ExportRun run = Export({input.string(), "-o", output});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(std::string(output) + ": cannot write"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Listing(), std::vector<std::string>({"export.err", "in.zpk", "plain-file"}));
}

TEST_F(ExportTest, AnAudioPacketWhoseFramesHoldNoWholeSampleIsRefused) {
    // One G.711 packet among 50 whose channel count is damaged to 255: its
    // 160-byte frames would take no time, and .mov refuses times that stand
    // still, which once ended the export with no file.
    std::vector<ClipPacket> packets = SamplePackets(TheClips().mulaw);
    // Split below as 20 sound packets, the damaged one at index 20, then the remaining 29.
    packets.resize(50);
    Bytes recording = zorvel::samples::WrapPackets("G711", {packets.begin(), packets.begin() + 20});
    const Bytes damaged = zorvel::samples::WrapPackets("G711", {packets[20]}, std::pair<uint32_t, uint8_t>{8000, 255});
    const Bytes rest = zorvel::samples::WrapPackets("G711", {packets.begin() + 21, packets.end()});
    recording.insert(recording.end(), damaged.begin(), damaged.end());
    recording.insert(recording.end(), rest.begin(), rest.end());
    const fs::path input = Write("in.zpk", recording);
    for (const char *output : {"out.mov", "out.mkv"}) {
        SCOPED_TRACE(output);
        const ExportRun run = Export({input.string(), "-o", output});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("refused: an audio frame of 160 bytes, less than one sample of its 255 channels"),
                  std::string::npos)
            << run.err;
        // 49 sound packets at two frames each give 98, so the damaged packet costs its own frames
        // and nothing after it.
        EXPECT_NE(run.err.find("wrote 98 frames of G711"), std::string::npos) << run.err;
        EXPECT_TRUE(DecodesCleanly(dir_ / output));
    }
}

TEST_F(ExportTest, AKeyFrameWithoutAPictureSizeDoesNotStartTheTrack) {
    // The first key frame without its parameter sets (damage a reader cannot
    // see): no file can be set up from it, so the track starts at the next.
    std::vector<ClipPacket> packets = VideoPackets(TheClips().h264);
    Bytes &first = packets[0].payload;
    Bytes stripped;
    // Walks the start codes of the frame, where `at` stands on one at each turn, and copies every
    // unit except the parameter sets together with its start code.
    for (size_t at = 0; at < first.size();) {
        // Steps past the current start code before searching. From at + 1, a four-byte code 00 00
        // 00 01 would match its own last three bytes.
        size_t next = at + 3;
        while (next + 3 <= first.size() && !(first[next] == 0 && first[next + 1] == 0 && first[next + 2] == 1)) {
            ++next;
        }
        // The search stops short of the last two bytes when it finds nothing, so the last unit is
        // stretched to the end of the frame.
        next = next + 3 <= first.size() ? next : first.size();
        // A zero just before 00 00 01 belongs to a four-byte start code. In 00 00 00 01 67 AA 00
        // 00 00 01 68 the search stops at 7 and the unit ends at 6.
        const size_t end = next < first.size() && first[next - 1] == 0 ? next - 1 : next;
        const size_t start = first[at + 2] == 1 ? at + 3 : at + 4;
        // The low five bits of the first byte after the start code are the H.264 unit type: 7 is a
        // sequence parameter set and 8 a picture parameter set, so 0x67 gives 7 and is dropped.
        const int type = start < first.size() ? first[start] & 0x1f : 0;
        if (type != 7 && type != 8) {
            stripped.insert(stripped.end(), first.begin() + static_cast<std::ptrdiff_t>(at),
                            first.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    // Stops the test if nothing was removed, since the key frame would then still carry its
    // picture size.
    ASSERT_LT(stripped.size(), first.size());
    first = stripped;
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("h264", packets));
    for (const char *output : {"out.mkv", "out.mp4"}) {
        SCOPED_TRACE(output);
        const ExportRun run = Export({input.string(), "-o", output});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("h264 video packet at offset 0: a key frame whose picture size cannot be read"),
                  std::string::npos)
            << run.err;
        // Ten frames left out and ten written make up the 20 of the clip, so the second key frame
        // is frame 10.
        EXPECT_NE(run.err.find("left out 10 frames of h264 before its first key frame"), std::string::npos) << run.err;
        const auto got = Packets(dir_ / output, "v:0");
        ASSERT_EQ(got.size(), 10u);
        EXPECT_TRUE(got.front().second);
        EXPECT_TRUE(DecodesCleanly(dir_ / output));
    }
}

TEST_F(ExportTest, ASegmentThatCannotBeWrittenIsNamedOnce) {
    // The pattern's folder stands, the folder its first segment's name
    // fills in does not: one message naming that segment, exit 2.
    fs::create_directories(dir_ / "cam-%Y");
    const ExportRun run = Export({Write("in.zpk", zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264)))
                                      .string(),
                                  "-o", "cam-%Y/x.mkv", "--segment-time", "1"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("zorvel-export: cam-2023/x.mkv: cannot write: No such file or directory\n"),
              std::string::npos)
        << run.err;
    // The error must not be wrapped in a second one that puts the pattern before the segment's
    // name.
    EXPECT_EQ(run.err.find("cam-%Y/x.mkv: cam-2023"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "cam-%Y"));
}

TEST_F(ExportTest, BadUsageExitsWithTwo) {
    const fs::path input = Write("in.zpk", zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264)));
    // NaN compares false with everything, so a test such as value < minimum lets it through and it
    // has to be refused on its own.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {input.string()},                            // no output
             {input.string(), "-o", "out.avi"},           // no such form
             {input.string(), "-o", "out.mkv", "--class", "sound"},
             {input.string(), "-o", "out.mkv", "--since", "yesterday"},
             {input.string(), "-o", "out.mkv", "--idle", "nan"},  // passes every range check
             {input.string(), "-o", "out.mkv", "--segment-time", "nan"},
             {"missing.zpk", "-o", "out.mkv"}}) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(Export(args).status, 2);
    }
    // Checked once after all the runs: none of the refused command lines may have created an
    // output.
    EXPECT_EQ(Listing(), std::vector<std::string>({"export.err", "in.zpk"}));
}

}  // namespace
}  // namespace export_test
