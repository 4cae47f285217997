// What zorvel-pack refuses or reports: codecs no packet carries, damaged
// media, scripts off their schema, outputs that cannot be written.
#include "pack_fixture.h"

namespace pack_test {
namespace {

TEST_F(PackTest, CodecNoPacketCarriesIsNamedOrLeftOut) {
    const fs::path source =
        Encode("clip.mkv", With(PictureAndTone(8000), {"-c:v", "libx264", "-bf", "0", "-c:a", "pcm_s16le"}));
    const fs::path recording = dir_ / "clip.zpk";
    const ToolRun refused = Pack({source.string(), "-o", recording.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.out.find("pcm_s16le"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("--skip-unsupported"), std::string::npos) << refused.out;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"clip.mkv", "command.log"}));  // nothing, not even a temporary file

    const ToolRun skipped = Pack({source.string(), "-o", recording.string(), "--skip-unsupported"});
    EXPECT_EQ(skipped.status, 0) << skipped.out;
    EXPECT_NE(skipped.out.find("pcm_s16le"), std::string::npos) << skipped.out;
    const json summary = Summary(recording);
    EXPECT_EQ(summary["byCodec"].size(), 1u) << summary.dump();
    EXPECT_EQ(summary["byCodec"]["h264"]["packets"], 20);
}

TEST_F(PackTest, MediaWithNothingToPackLeavesNoRecording) {
    // Only a track no packet carries, left out: an empty recording would pass for a sound one.
    const fs::path source = Encode("tone.mkv", With(Tone(8000), {"-c:a", "pcm_s16le"}));
    const fs::path recording = dir_ / "tone.zpk";
    const ToolRun packed = Pack({source.string(), "-o", recording.string(), "--skip-unsupported"});
    EXPECT_EQ(packed.status, 1) << packed.out;
    EXPECT_NE(packed.out.find("nothing to pack"), std::string::npos) << packed.out;
    EXPECT_FALSE(fs::exists(recording));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"command.log", "tone.mkv"}));
}

TEST_F(PackTest, DamagedMediaIsPackedAsFarAsItReads) {
    const fs::path whole = Encode("clip.mkv", With(Picture(), {"-c:v", "libx264", "-g", "5", "-bf", "0"}));
    const std::string bytes = Text(whole);
    const fs::path cut = dir_ / "cut.mkv";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
    const fs::path recording = dir_ / "cut.zpk";
    const ToolRun packed = Pack({cut.string(), "-o", recording.string()});
    EXPECT_EQ(packed.status, 1) << packed.out;
    EXPECT_NE(packed.out.find("cut.mkv"), std::string::npos) << packed.out;
    const json summary = Summary(recording);
    const int frames = summary["byCodec"]["h264"]["packets"].get<int>();
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 20);
    // What was packed is sound: the exporter takes every frame.
    const ToolRun exported = Export({recording.string(), "-o", (dir_ / "back.mkv").string()});
    EXPECT_EQ(exported.status, 0) << exported.out;

    // Bytes flipped inside a transport stream: FFmpeg marks the frame, it is packed as read.
    const fs::path ts = Encode("clip.ts", With(Picture(), {"-c:v", "libx264", "-g", "5", "-bf", "0"}));
    std::string damaged = Text(ts);
    for (size_t i = damaged.size() * 3 / 4; i < damaged.size() * 3 / 4 + 400; ++i) {
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    }
    std::ofstream(dir_ / "bad.ts", std::ios::binary) << damaged;
    const ToolRun flipped = Pack({(dir_ / "bad.ts").string(), "-o", recording.string()});
    EXPECT_EQ(flipped.status, 1) << flipped.out;
    EXPECT_NE(flipped.out.find("bad.ts"), std::string::npos) << flipped.out;
    EXPECT_GT(Summary(recording)["byCodec"]["h264"]["packets"].get<int>(), 10);
}

struct ScriptCase {
    const char *name;
    const char *text;
    const char *message;  // the start of the message after the file name
};

class PackScript : public PackTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(PackScript, IsRefusedNamingTheLine) {
    const fs::path source = Encode("clip.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    const fs::path script = dir_ / "events.json";
    std::ofstream(script) << GetParam().text;
    const ToolRun run = Pack({source.string(), "-o", (dir_ / "x.zpk").string(), "--events", script.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find(script.string() + GetParam().message), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir_ / "x.zpk"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackScript,
    ::testing::Values(
        ScriptCase{"not_json", "{\n  \"events\": [\n    {\"at\": 1,, }\n  ]\n}\n", ":3: not JSON"},
        // A number no double holds: it ended the tool with an uncaught exception.
        ScriptCase{"number_out_of_range", "{\"events\": [\n  {\"temperature\": true,\n   \"at\": 1e400}]}", ":3: not JSON"},
        ScriptCase{"window_out_of_range",
                   "{\n  \"events\": [\n    {\"at\": 1, \"motion\": [\n      {\"window\": 3, \"rect\": [0, 0, 1, 1]}\n"
                   "    ]}\n  ]\n}\n",
                   ":4: \"window\" must be a whole number from 0 to 2"},
        ScriptCase{"unknown_key", "{\"events\": [\n {\"at\": 1, \"temperature\": true},\n {\"at\": 2,\n  \"colour\": 1}\n]}",
                   ":4: unknown key \"colour\" in an event"},
        ScriptCase{"until_before_at", "{\"events\": [\n{\"at\": 2, \"until\": 1, \"outputs\": 1}]}",
                   ":2: \"until\" must be a number of seconds after \"at\""},
        ScriptCase{"no_events", "{\"event\": []}", ":1: unknown key \"event\" in the script"},
        ScriptCase{"rect_too_short", "{\"events\": [{\"at\": 0, \"motion\": [{\"window\": 0,\n\"rect\": [1, 2]}]}]}",
                   ":2: \"rect\" must be 4 numbers"}),
    [](const auto &info) { return std::string(info.param.name); });

// A document nested deeper than any script needs is refused with its line
// (it crashed the tool); one as deep as allowed, with brackets inside its
// strings, is packed.
TEST_F(PackTest, ScriptNestedTooDeepIsRefused) {
    const fs::path source = Encode("clip.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    const auto script = [&](size_t depth, const std::string &inside) {
        std::ofstream(dir_ / "events.json") << "{\"events\": [\n{\"at\": 0,\n\"document\": " << std::string(depth, '[')
                                            << inside << std::string(depth, ']') << "}]}";
        return Pack({source.string(), "-o", (dir_ / "x.zpk").string(), "--events", (dir_ / "events.json").string()});
    };
    const ToolRun deep = script(100000, "");
    EXPECT_EQ(deep.status, 2) << deep.out;
    EXPECT_NE(deep.out.find("events.json:3: objects and lists nested more than 256 deep"), std::string::npos)
        << deep.out;
    EXPECT_FALSE(fs::exists(dir_ / "x.zpk"));
    const ToolRun allowed = script(253, R"("[[[\"{{")");
    ASSERT_EQ(allowed.status, 0) << allowed.out;
    EXPECT_EQ(Summary(dir_ / "x.zpk")["byCodec"]["metj"]["packets"], 1);
}

TEST_F(PackTest, OutputThatCannotBeWrittenLeavesNothing) {
    const fs::path source = Encode("clip.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    const ToolRun missing = Pack({source.string(), "-o", (dir_ / "no-such-folder" / "x.zpk").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("cannot be written"), std::string::npos) << missing.out;
    // A device that fills: the write fails, no file appears anywhere.
    const ToolRun full = Pack({source.string(), "-o", "/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.out.find("/dev/full: cannot be written"), std::string::npos) << full.out;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"clip.h264", "command.log"}));
    // A folder as the output.
    const ToolRun folder = Pack({source.string(), "-o", dir_.string()});
    EXPECT_EQ(folder.status, 2);
}

// An existing recording is replaced; one named through a symbolic link is
// replaced where the link points, and the link stays.
TEST_F(PackTest, OutputThroughALinkReplacesItsTarget) {
    const fs::path source = Encode("clip.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    fs::create_directories(dir_ / "store");
    std::ofstream(dir_ / "store" / "old.zpk") << "not a recording";
    fs::create_symlink(fs::path("store") / "old.zpk", dir_ / "latest.zpk");
    const ToolRun run = Pack({source.string(), "-o", (dir_ / "latest.zpk").string()});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::is_symlink(dir_ / "latest.zpk"));
    EXPECT_EQ(Summary(dir_ / "store" / "old.zpk")["byCodec"]["h264"]["packets"], 20);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"clip.h264", "command.log", "latest.zpk", "store"}));
}

// The header holds 32 bits of seconds since 1970 as the packet writes its
// time: a start, or a frame after it, outside them is refused, never
// written wrapped around; the edges themselves are packed.
TEST_F(PackTest, TimesOutsideTheHeaderAreRefused) {
    const fs::path source = Encode("clip.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    const fs::path recording = dir_ / "x.zpk";
    struct Case {
        const char *start, *zone;
        int status;
    };
    for (const Case &c : {Case{"1970-01-01T00:00:00Z", "utc", 0}, Case{"2106-02-07T06:28:13Z", "utc", 0},
                          Case{"2106-02-07T06:28:14.100Z", "utc", 2},  // its last frame at 06:28:16
                          Case{"9999-12-31T23:59:59Z", "utc", 2}, Case{"1969-12-31T23:59:59.500Z", "utc", 2},
                          Case{"1970-01-01T02:00:00Z", "-02:00", 0}, Case{"1970-01-01T00:00:00Z", "-00:15", 2},
                          Case{"2106-02-07T05:28:13Z", "+01:00", 0}, Case{"2106-02-07T05:28:13Z", "+01:00/dst", 2}}) {
        const ToolRun run = Pack({source.string(), "-o", recording.string(), "--start", c.start, "--time-zone", c.zone});
        EXPECT_EQ(run.status, c.status) << c.start << " " << c.zone << "\n" << run.out;
        if (c.status == 0) {
            EXPECT_EQ(Summary(recording)["byCodec"]["h264"]["packets"], 20) << c.start;
        } else {
            EXPECT_NE(run.out.find("outside the times a packet's header holds"), std::string::npos) << run.out;
            EXPECT_FALSE(fs::exists(recording)) << c.start;
        }
        fs::remove(recording);
    }
}

TEST_F(PackTest, UsageFaultsExitTwo) {
    const fs::path source = Encode("clip.h264", With(Picture(), {"-c:v", "libx264", "-bf", "0", "-f", "h264"}));
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{source.string()}, {source.string(), "-o", "x.zpk", "--time-zone", "+05:10"},
          {source.string(), "-o", "x.zpk", "--start", "yesterday"}, {source.string(), "-o", "x.zpk", "--audio-frames", "0"},
          {(dir_ / "none.mp4").string(), "-o", (dir_ / "x.zpk").string()}}) {
        EXPECT_EQ(Pack(args).status, 2) << args.back();
    }
    EXPECT_FALSE(fs::exists(dir_ / "x.zpk"));
}

}  // namespace
}  // namespace pack_test
