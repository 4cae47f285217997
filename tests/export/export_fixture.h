// Runs zorvel-export on recordings made of clips that ffmpeg encoded, and
// reads its files back with ffprobe and ffmpeg.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media_clips.h"
#include "packet_builder.h"

extern char **environ;

namespace export_test {

using nlohmann::json;
using zorvel::samples::Bytes;
using zorvel::samples::ClipPacket;
namespace fs = std::filesystem;

// The first packet's UTC time; frames follow at 100 ms, audio packets at 40 ms.
inline constexpr int64_t kStart = int64_t{1700000000} * 1000 + 500;

struct ExportRun {
    int status = -1;
    std::string err;
};

inline std::string Text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Text(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// The encoded clips, made once into the build tree and shared by every test.
struct Clips {
    std::vector<Bytes> h264, h265, jpeg, mp4v, h263, aac;  // frames; ADTS frames with their headers
    Bytes mulaw, alaw, g726;                               // samples
    // The elementary streams ffmpeg wrote.
    fs::path h264File, h265File, jpegFile, mp4vFile, h263File;
};

// Encodes `path` unless an earlier test process did; true when it exists.
inline bool Encoded(const fs::path &path, const std::vector<std::string> &arguments) {
    if (fs::exists(path)) {
        return true;
    }
    const fs::path partial = path.string() + "." + std::to_string(getpid());
    std::vector<std::string> words = arguments;
    if (!zorvel::samples::Ffmpeg(words, partial.string())) {
        return false;
    }
    // The first clip made stays: another test process may already be
    // reading it, and an encoder need not give the same bytes twice.
    std::error_code taken;
    fs::create_hard_link(partial, path, taken);
    fs::remove(partial);
    return fs::exists(path);
}

inline const Clips &TheClips() {
    static const Clips clips = [] {
        Clips c;
        const fs::path dir = ZORVEL_EXPORT_CLIPS;
        fs::create_directories(dir);
        const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2",
                                                  "-pix_fmt", "yuv420p", "-threads", "1"};
        const std::vector<std::string> sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t",
                                                "2"};
        auto with = [](std::vector<std::string> base, std::initializer_list<std::string> more) {
            base.insert(base.end(), more);
            return base;
        };
        c.h264File = dir / "clip.h264";
        c.h265File = dir / "clip.h265";
        c.jpegFile = dir / "clip.mjpeg";
        c.mp4vFile = dir / "clip.m4v";
        c.h263File = dir / "clip.h263";
        // H.263 takes only its standard picture sizes.
        const std::vector<std::string> qcif = {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=10", "-t", "2",
                                               "-pix_fmt", "yuv420p", "-threads", "1"};
        const bool made =
            Encoded(c.h264File, with(picture, {"-c:v", "libx264", "-g", "10", "-bf", "0", "-bsf:v",
                                               "h264_metadata=aud=insert", "-f", "h264"})) &&
            Encoded(c.h265File, with(picture, {"-c:v", "libx265", "-x265-params", "keyint=10:bframes=0:log-level=0:pools=1:frame-threads=1",
                                               "-bsf:v", "hevc_metadata=aud=insert", "-f", "hevc"})) &&
            Encoded(c.jpegFile, with(picture, {"-c:v", "mjpeg", "-q:v", "5", "-f", "mjpeg"})) &&
            Encoded(c.mp4vFile, with(qcif, {"-c:v", "mpeg4", "-g", "10", "-bf", "0", "-f", "m4v"})) &&
            Encoded(c.h263File, with(qcif, {"-c:v", "h263", "-g", "10", "-f", "h263"})) &&
            Encoded(dir / "clip.g726", with(sound, {"-c:a", "g726", "-b:a", "32k", "-f", "g726"})) &&
            Encoded(dir / "clip.ulaw", with(sound, {"-c:a", "pcm_mulaw", "-f", "mulaw"})) &&
            Encoded(dir / "clip.alaw", with(sound, {"-c:a", "pcm_alaw", "-f", "alaw"})) &&
            Encoded(dir / "clip.aac", with({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "2"},
                                           {"-c:a", "aac", "-b:a", "32k", "-ac", "1", "-f", "adts"}));
        if (!made) {
            return c;
        }
        c.h264 = zorvel::samples::SplitAccessUnits(zorvel::samples::ReadBytes(c.h264File), false);
        c.h265 = zorvel::samples::SplitAccessUnits(zorvel::samples::ReadBytes(c.h265File), true);
        c.jpeg = zorvel::samples::SplitJpegImages(zorvel::samples::ReadBytes(c.jpegFile));
        c.mp4v = zorvel::samples::SplitMpeg4Frames(zorvel::samples::ReadBytes(c.mp4vFile));
        c.h263 = zorvel::samples::SplitH263Pictures(zorvel::samples::ReadBytes(c.h263File));
        c.g726 = zorvel::samples::ReadBytes(dir / "clip.g726");
        c.aac = zorvel::samples::SplitAdtsFrames(zorvel::samples::ReadBytes(dir / "clip.aac"));
        c.mulaw = zorvel::samples::ReadBytes(dir / "clip.ulaw");
        c.alaw = zorvel::samples::ReadBytes(dir / "clip.alaw");
        return c;
    }();
    return clips;
}

// One packet a frame, 100 ms apart from kStart (or at the given times).
inline std::vector<ClipPacket> VideoPackets(const std::vector<Bytes> &frames, int64_t step = 100) {
    std::vector<ClipPacket> packets;
    for (size_t i = 0; i < frames.size(); ++i) {
        packets.push_back({frames[i], {}, kStart + static_cast<int64_t>(i) * step});
    }
    return packets;
}

// Samples in packets of two 20 ms frames (40 ms) of `frameBytes` each.
inline std::vector<ClipPacket> SamplePackets(const Bytes &samples, size_t frameBytes = 160) {
    std::vector<ClipPacket> packets;
    for (size_t at = 0, i = 0; at + 2 * frameBytes <= samples.size(); at += 2 * frameBytes, ++i) {
        packets.push_back({Bytes(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                 samples.begin() + static_cast<std::ptrdiff_t>(at + 2 * frameBytes)),
                           {static_cast<uint16_t>(frameBytes), static_cast<uint16_t>(frameBytes)},
                           kStart + static_cast<int64_t>(i) * 40});
    }
    return packets;
}

// AAC frames two a packet (1024 samples each at 16000 Hz: 64 ms a frame).
inline std::vector<ClipPacket> AacPackets(const std::vector<Bytes> &frames) {
    std::vector<ClipPacket> packets;
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        ClipPacket packet;
        packet.payload = frames[i];
        packet.payload.insert(packet.payload.end(), frames[i + 1].begin(), frames[i + 1].end());
        packet.frameSizes = {static_cast<uint16_t>(frames[i].size()), static_cast<uint16_t>(frames[i + 1].size())};
        packet.utcMilliseconds = kStart + static_cast<int64_t>(i) * 64;
        packets.push_back(std::move(packet));
    }
    return packets;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zorvel::samples::HaveFfmpeg()) {
            GTEST_SKIP() << "the ffmpeg and ffprobe commands are missing here: tools/install-deps.sh installs them";
        }
        if (TheClips().h264.empty() || TheClips().h265.empty() || TheClips().jpeg.empty() || TheClips().aac.empty()) {
            GTEST_SKIP() << "ffmpeg here cannot encode the test clips (libx264, libx265, mjpeg, aac)";
        }
        // A parameterised test's name holds a slash: one folder all the same.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("zorvel-export-test-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    fs::path Write(const std::string &name, const Bytes &bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Runs zorvel-export from the test's folder, standard input from `input`,
    // or from the open descriptor `inputFd` as it stands when it is not -1.
    ExportRun Export(const std::vector<std::string> &args, const fs::path &input = "/dev/null", int inputFd = -1) {
        std::vector<std::string> words{ZORVEL_EXPORT};
        words.insert(words.end(), args.begin(), args.end());
        const fs::path err = dir_ / "export.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (inputFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        ExportRun run;
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.err = Text(err);
        return run;
    }

    // What a command prints on its standard output (and error), and its status.
    std::pair<int, std::string> Capture(const std::vector<std::string> &words) {
        const fs::path log = dir_ / "command.out";
        const int status = zorvel::samples::RunCommand(words, log.string());
        return {status, Text(log)};
    }

    // ffprobe's streams (with counted frames) and format of a file.
    json Probe(const fs::path &file) {
        const auto [status, out] = Capture({"ffprobe", "-v", "error", "-count_frames", "-show_streams",
                                            "-show_format", "-of", "json", file.string()});
        EXPECT_EQ(status, 0) << out;
        return status == 0 ? json::parse(out) : json::object();
    }

    // The packets of a stream: pts in seconds and the key flag.
    std::vector<std::pair<double, bool>> Packets(const fs::path &file, const std::string &stream) {
        const auto [status, out] = Capture({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                            "packet=pts_time,flags", "-of", "json", file.string()});
        EXPECT_EQ(status, 0) << out;
        std::vector<std::pair<double, bool>> packets;
        const json probed = json::parse(out);
        for (const json &packet : probed["packets"]) {
            packets.emplace_back(std::stod(packet["pts_time"].get<std::string>()),
                                 packet["flags"].get<std::string>().find('K') != std::string::npos);
        }
        return packets;
    }

    // Every frame decodes, and ffmpeg stops at the first error.
    bool DecodesCleanly(const fs::path &file) {
        const auto [status, out] =
            Capture({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", file.string(), "-f", "null", "-"});
        return status == 0 && out.empty();
    }

    // The MD5 of each decoded video frame (the last column of framemd5).
    std::vector<std::string> FrameHashes(const fs::path &file) {
        const auto [status, out] = Capture({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:v",
                                            "-f", "framemd5", "-"});
        EXPECT_EQ(status, 0) << out;
        std::vector<std::string> hashes;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] != '#') {
                hashes.push_back(line.substr(line.rfind(',') + 2));
            }
        }
        return hashes;
    }

    // The MD5 of a file's decoded audio, as 16-bit samples.
    std::string AudioHash(const fs::path &file, const std::vector<std::string> &inputFormat = {}) {
        std::vector<std::string> words{"ffmpeg", "-nostdin", "-y", "-v", "error"};
        words.insert(words.end(), inputFormat.begin(), inputFormat.end());
        words.insert(words.end(), {"-i", file.string(), "-map", "0:a", "-f", "s16le", "-"});
        const fs::path raw = dir_ / "decoded.raw";
        words.back() = raw.string();
        EXPECT_EQ(zorvel::samples::RunCommand(words), 0);
        return Text(raw);
    }

    // Files of the folder, hidden ones too.
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

}  // namespace export_test
