// examples/read_stream.c as its users run it: on the broken sample, whose
// untouched packets must all come out, and on standard input through a pipe
// that delivers the same bytes a few at a time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "broken_recording.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct ExampleRun {
    int status = -1;
    std::string out;
};

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReadStreamC : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        output_ = fs::temp_directory_path() /
                  ("zorvel-read-stream-c-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove(output_); }

    // Runs the example with `args` and standard input on `input` (a path or
    // a descriptor), its standard output on a file; `whileRunning` runs
    // before the wait for its end.
    template <typename WhileRunning>
    ExampleRun Start(std::vector<std::string> args, int input, WhileRunning whileRunning) {
        std::vector<std::string> words{ZORVEL_READ_STREAM_C};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0) {
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ExampleRun run;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        whileRunning();
        if (spawned == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        run.out = ReadFile(output_);
        return run;
    }

    ExampleRun OnFile(const fs::path &path) {
        return Start({path.string()}, -1, [] {});
    }

    fs::path output_;
};

const fs::path kBrokenSample = fs::path(ZORVEL_SAMPLES_DIR) / "broken.zpk";

// (offset, codec, size) of every "packet" line that decoded.
std::set<std::tuple<uint64_t, std::string, uint64_t>> DecodedPackets(const std::string &out) {
    static const std::regex line(R"((\d+): packet (\S+), \S+Z, (\d+) bytes)");
    std::set<std::tuple<uint64_t, std::string, uint64_t>> packets;
    std::istringstream text(out);
    for (std::string l; std::getline(text, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            packets.emplace(std::stoull(m[1]), m[2], std::stoull(m[3]));
        }
    }
    return packets;
}

TEST_F(ReadStreamC, EveryUntouchedPacketOfTheBrokenSampleComesOut) {
    const zorvel::samples::BrokenRecording recording = zorvel::samples::DamagedRecording();
    ASSERT_EQ(ReadFile(kBrokenSample), std::string(recording.bytes.begin(), recording.bytes.end()))
        << "samples/broken.zpk is not what the sample generator writes";
    const ExampleRun run = OnFile(kBrokenSample);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto packets = DecodedPackets(run.out);
    for (const zorvel::samples::RecordedPacket &intact : recording.intact) {
        EXPECT_EQ(packets.count({intact.offset, intact.codec, intact.size}), 1u)
            << intact.codec << " packet at " << intact.offset << " missing in:\n"
            << run.out;
    }
    // The capture began inside a packet and lost its tail.
    EXPECT_NE(run.out.find("0: skipped 60 bytes"), std::string::npos) << run.out;
    const uint64_t tail = recording.bytes.size() - 30;
    EXPECT_NE(run.out.find(std::to_string(tail) + ": truncated, 30 bytes present"), std::string::npos)
        << run.out;
}

TEST_F(ReadStreamC, APipeThatDeliversAFewBytesAtATimeGivesTheSameLines) {
    const ExampleRun whole = OnFile(kBrokenSample);
    ASSERT_EQ(whole.status, 0);
    const std::string bytes = ReadFile(kBrokenSample);
    // Close-on-exec: the child must hold no write end, or it never sees
    // the end of input.
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    signal(SIGPIPE, SIG_IGN);  // a reader that died fails the test, not the run
    const ExampleRun piped = Start({}, pipeEnds[0], [&] {
        close(pipeEnds[0]);
        // Chunks of 1 to 7 bytes; after each, a short wait for the reader to
        // take it, so that its reads return these pieces and not a pile.
        size_t at = 0;
        for (size_t chunk = 1; at < bytes.size(); chunk = chunk % 7 + 1) {
            const size_t count = std::min(chunk, bytes.size() - at);
            if (write(pipeEnds[1], bytes.data() + at, count) != static_cast<ssize_t>(count)) {
                ADD_FAILURE() << "the example stopped reading at byte " << at;
                break;
            }
            at += count;
            for (int waited = 0, held = 1; held > 0 && waited < 100; ++waited) {
                if (ioctl(pipeEnds[1], FIONREAD, &held) != 0) {
                    break;
                }
                if (held > 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
            }
        }
        close(pipeEnds[1]);
    });
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, whole.out);
}

}  // namespace
