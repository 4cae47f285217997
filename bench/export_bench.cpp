// zorvel-export's cost against cat: the same recording (H.264 video at 6
// Mbit/s, 25 frames a second, with G.711 audio: 64 times 8 seconds, 385 MB) exported to
// Matroska, and copied by cat, each as a process writing a file beside the
// input (in the page cache). The ratio of the two times is the figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media_clips.h"

namespace {

namespace fs = std::filesystem;
using zorvel::samples::Bytes;
using zorvel::samples::ClipPacket;

// The folder is made on the first call and the path kept for the process. Nothing here deletes it,
// so the recording outlives the run.
const fs::path &Folder() {
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "zorvel-export-bench";
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// 8 seconds encoded once, repeated with later times.
const fs::path &Recording() {
    // Built on the first call and then kept, an empty path included: after a failed encode there
    // is no second try in this process, and each benchmark is skipped.
    static const fs::path path = []() -> fs::path {
        const fs::path recording = Folder() / "camera-64x8s.zpk";
        // Only existence is checked, so a change to the settings below shows only once the old
        // recording is deleted.
        if (fs::exists(recording)) {
            return recording;
        }
        const std::string video = (Folder() / "clip.h264").string(), audio = (Folder() / "clip.ulaw").string();
        // Without B-frames (-bf 0) the coded order is the display order, so a frame's index alone
        // gives its time below.
        if (!zorvel::samples::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "8", "-c:v",
                                      "libx264", "-preset", "veryfast", "-b:v", "6M", "-g", "50", "-bf", "0",
                                      "-pix_fmt", "yuv420p", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264"},
                                     video) ||
            !zorvel::samples::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "8", "-c:a",
                                      "pcm_mulaw", "-f", "mulaw"},
                                     audio)) {
            return {};
        }
        const std::vector<Bytes> frames = zorvel::samples::SplitAccessUnits(zorvel::samples::ReadBytes(video), false);
        const Bytes samples = zorvel::samples::ReadBytes(audio);
        std::ofstream out(recording, std::ios::binary);
        // Milliseconds since the Unix epoch; the product, 1.7e12, needs 64 bits.
        const int64_t start = int64_t{1700000000} * 1000;
        for (int round = 0; round < 64; ++round) {
            // A round lasts 8000 ms, 200 frames of 40 ms: its last frame is at base + 7960 and the
            // next round's first at base + 8000, so the spacing stays even across the seam.
            const int64_t base = start + round * 8000;
            size_t sample = 0;
            for (size_t i = 0; i < frames.size(); ++i) {
                const int64_t at = base + static_cast<int64_t>(i) * 40;
                const Bytes frame = zorvel::samples::WrapPackets("h264", {{frames[i], {}, at}});
                out.write(reinterpret_cast<const char *>(frame.data()), static_cast<std::streamsize>(frame.size()));
                // One 40 ms audio packet a frame: two frames of 160 samples.
                if (sample + 320 <= samples.size()) {
                    // The audio carries the time of the video frame written just before it. 8
                    // seconds at 8000 Hz are 64000 samples, 200 packets of 320, one for each
                    // frame.
                    const Bytes sound = zorvel::samples::WrapPackets(
                        "G711", {{Bytes(samples.begin() + static_cast<std::ptrdiff_t>(sample),
                                        samples.begin() + static_cast<std::ptrdiff_t>(sample + 320)),
                                  {160, 160},
                                  at}});
                    out.write(reinterpret_cast<const char *>(sound.data()),
                              static_cast<std::streamsize>(sound.size()));
                    sample += 320;
                }
            }
        }
        return out.good() ? recording : fs::path();
    }();
    return path;
}

// Runs the words as one process per iteration; a non-zero exit status ends the benchmark with an
// error.
void Command(benchmark::State &state, const std::vector<std::string> &words) {
    // The first call may encode the whole recording, which has to happen before the timed loop.
    if (Recording().empty()) {
        state.SkipWithError("ffmpeg (with libx264) is needed to make the recording");
        return;
    }
    (void)zorvel::samples::RunCommand({"cat", Recording().string()});  // into the page cache
    for (auto _ : state) {
        if (zorvel::samples::RunCommand(words) != 0) {
            state.SkipWithError("the command failed");
            return;
        }
    }
    // Counts the input's size whatever the command writes, so the rates of all three benchmarks
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(Recording())));
}

void CatToFile(benchmark::State &state) {
    const fs::path copy = Folder() / "copy.zpk";
    // The redirection needs a shell. The paths go in as $0 and $1, quoted, so the shell doesn't
    // split or expand them.
    Command(state, {"sh", "-c", "cat \"$0\" > \"$1\"", Recording().string(), copy.string()});
    // Outside the timing; a file that was never written is no error for remove.
    fs::remove(copy);
}

void ExportToMatroska(benchmark::State &state) {
    const fs::path file = Folder() / "export.mkv";
    Command(state, {ZORVEL_EXPORT, Recording().string(), "-o", file.string()});
    fs::remove(file);
}

// The same into .mp4: the G.711 audio (512 s) decoded and encoded as AAC.
void ExportToMp4(benchmark::State &state) {
    const fs::path file = Folder() / "export.mp4";
    Command(state, {ZORVEL_EXPORT, Recording().string(), "-o", file.string()});
    fs::remove(file);
}

// The work is done in child processes, so wall time is measured: this process's own CPU time would
// leave it out.
BENCHMARK(CatToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(ExportToMatroska)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(ExportToMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
