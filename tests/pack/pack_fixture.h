// Runs zorvel-pack, zorvel-export and zorvel-inspect on media that the
// ffmpeg command encodes into the test's folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media_clips.h"

namespace pack_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, the same as an
// empty file.
inline std::string Text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The status stays -1 until Command fills it in, so a default ToolRun does not look like a
// success.
struct ToolRun {
    int status = -1;
    std::string out;  // standard output and error
};

class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so dir_ stays empty and the test body does not run.
        if (!zorvel::samples::HaveFfmpeg()) {
            GTEST_SKIP() << "the ffmpeg and ffprobe commands are missing here: tools/install-deps.sh installs them";
        }
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterized test's name holds a slash, as in ExportGivesTheSourceFrames/h264_mp4,
        // which would otherwise name a folder inside another.
        std::replace(name.begin(), name.end(), '/', '-');
        // The process id keeps tests running at the same time in other processes out of this
        // folder. A leftover folder of the same name is removed before use.
        dir_ = fs::temp_directory_path() / ("zorvel-pack-test-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Empty after a skipped SetUp, when there is no folder to remove.
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    ToolRun Command(std::vector<std::string> words) {
        // The log lies in the test's own folder, so Listing shows command.log after a run. Each
        // call uses the same path, which is why the text is read into the result before returning.
        const fs::path log = dir_ / "command.log";
        ToolRun run;
        run.status = zorvel::samples::RunCommand(words, log.string());
        run.out = Text(log);
        return run;
    }
    ToolRun Pack(std::vector<std::string> args) {
        args.insert(args.begin(), ZORVEL_PACK);
        return Command(args);
    }
    ToolRun Export(std::vector<std::string> args) {
        args.insert(args.begin(), ZORVEL_EXPORT);
        return Command(args);
    }

    // Encodes a clip with ffmpeg ("-y" and the output path added); fails the test when it cannot.
    fs::path Encode(const std::string &name, const std::vector<std::string> &arguments) {
        const fs::path path = dir_ / name;
        // A function that returns a value cannot use ASSERT, so a failed encode is recorded and
        // the test goes on with the path.
        EXPECT_TRUE(zorvel::samples::Ffmpeg(arguments, path.string())) << "ffmpeg cannot make " << name;
        return path;
    }

    // The MD5 of each decoded video frame (the last column of framemd5).
    std::vector<std::string> FrameHashes(const fs::path &file) {
        const ToolRun run = Command({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-f",
                                 "framemd5", "-"});
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<std::string> hashes;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            // Output and errors share one text: header lines start with '#', and a message without
            // a comma is no frame line either.
            if (!line.empty() && line[0] != '#' && line.find(',') != std::string::npos) {
                // The hash follows the last comma and one space: "0, 0, 0, 1, 28800, ab12" gives
                // "ab12".
                hashes.push_back(line.substr(line.rfind(',') + 2));
            }
        }
        return hashes;
    }

    // A file's first audio track decoded to 16-bit samples.
    std::string Samples(const fs::path &file) {
        const fs::path raw = dir_ / "decoded.raw";
        // Each call decodes into the same file, which -y lets ffmpeg overwrite. The samples are
        // returned as a string, so an earlier result outlives the next call.
        EXPECT_EQ(zorvel::samples::RunCommand({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", file.string(), "-map",
                                               "0:a:0", "-f", "s16le", raw.string()}),
                  0);
        return Text(raw);
    }

    json Summary(const fs::path &recording) {
        const ToolRun run = Command({ZORVEL_INSPECT, "--summary", recording.string()});
        const size_t brace = run.out.find('{');
        // Text before the first brace is passed over. Without a brace the result is an empty
        // object; text that does not parse gives a discarded value instead of an exception.
        return brace == std::string::npos ? json::object() : json::parse(run.out.substr(brace), nullptr, false);
    }

    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // The order of a directory walk is unspecified, so tests can compare the names only once
        // sorted. Folders are listed by name and not entered.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// Two seconds of the test picture at 10 frames a second.
inline std::vector<std::string> Picture(const char *size = "160x120") {
    // This makes 20 frames, 100 ms apart, the numbers that the tests' packet counts and times rest
    // on.
    return {"-f", "lavfi", "-i", std::string("testsrc=size=") + size + ":rate=10", "-t", "2", "-pix_fmt", "yuv420p",
            "-threads", "1"};
}

// Two seconds of a tone.
inline std::vector<std::string> Tone(int rate) {
    return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(rate), "-t", "2"};
}

// Both, for a file of two tracks.
inline std::vector<std::string> PictureAndTone(int rate) {
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(rate), "-t", "2", "-pix_fmt", "yuv420p", "-threads", "1"};
}

inline std::vector<std::string> With(std::vector<std::string> base, std::initializer_list<std::string> more) {
    // The additions go last, after every -i, so ffmpeg applies them to the output file and not to
    // an input.
    base.insert(base.end(), more);
    return base;
}

}  // namespace pack_test
