// B-frames with the encoders' own settings: media -> zorvel-pack ->
// zorvel-export gives the source's frames in every form that holds the
// codec, read with ffmpeg's default frame-rate handling.
#include "pack_fixture.h"

namespace pack_test {
namespace {

struct BframeCase {
    const char *name;
    const char *file;  // the container the clip is encoded into
    std::vector<std::string> encoder;
    const char *size;
    std::vector<const char *> outputs;
};

void PrintTo(const BframeCase &c, std::ostream *out) { *out << c.name; }

class PackBframes : public PackTest, public ::testing::WithParamInterface<BframeCase> {};

TEST_P(PackBframes, ExportGivesTheSourceFrames) {
    const BframeCase &c = GetParam();
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", std::string("testsrc=size=") + c.size + ":rate=25",
                                          "-t", "2", "-pix_fmt", "yuv420p"};
    arguments.insert(arguments.end(), c.encoder.begin(), c.encoder.end());
    const fs::path source = Encode(c.file, arguments);
    const fs::path recording = dir_ / "clip.zpk";
    const ToolRun packed = Pack({source.string(), "-o", recording.string(), "--start", "2023-11-14T22:13:20Z"});
    ASSERT_EQ(packed.status, 0) << packed.out;
    // The clip has frames out of order: some packet's time goes back.
    bool back = false;
    int64_t last = -1;
    std::istringstream lines(Command({ZORVEL_INSPECT, recording.string()}).out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '{') {
            const json packet = json::parse(line);
            const int64_t at = packet["timestamp"]["utc"].get<int64_t>() * 1000 +
                               packet["timestamp"]["milliseconds"].get<int64_t>();
            back = back || at < last;
            last = at;
        }
    }
    EXPECT_TRUE(back) << "the encoder made no B-frames";
    const std::vector<std::string> expected = FrameHashes(source);
    EXPECT_EQ(expected.size(), 50u);
    for (const char *form : c.outputs) {
        const fs::path out = dir_ / (std::string("back") + form);
        const ToolRun exported = Export({recording.string(), "-o", out.string()});
        ASSERT_EQ(exported.status, 0) << form << "\n" << exported.out;
        EXPECT_EQ(exported.out.find("stepped back"), std::string::npos) << form << "\n" << exported.out;
        EXPECT_EQ(FrameHashes(out), expected) << form;
    }
}

// libx265 in one thread, its B-frame settings its own.
const std::vector<std::string> kX265 = {"-c:v", "libx265", "-x265-params", "log-level=0:pools=1:frame-threads=1"};

INSTANTIATE_TEST_SUITE_P(
    Encoders, PackBframes,
    ::testing::Values(BframeCase{"h264_mp4", "clip.mp4", {"-c:v", "libx264"}, "160x120", {".mkv", ".mp4", ".ts"}},
                      BframeCase{"h264_mkv", "clip.mkv", {"-c:v", "libx264"}, "160x120", {".mkv", ".mp4", ".ts"}},
                      BframeCase{"h265_mp4", "clip.mp4", kX265, "160x120", {".mkv", ".mp4", ".ts"}},
                      BframeCase{"h265_mkv", "clip.mkv", kX265, "160x120", {".mkv", ".mp4", ".ts"}},
                      // .ts holds no MPEG-4 part 2 here; open GOPs: B-frames after a key frame shown before it.
                      BframeCase{"mpeg4_mp4", "clip.mp4", {"-c:v", "mpeg4", "-bf", "2"}, "176x144",
                                 {".mkv", ".mp4"}},
                      BframeCase{"mpeg4_mkv", "clip.mkv", {"-c:v", "mpeg4", "-bf", "2"}, "176x144",
                                 {".mkv", ".mp4"}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pack_test
