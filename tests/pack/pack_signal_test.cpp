// zorvel-pack on input that is still arriving (a pipe): SIGINT ends the
// wait, and the recording holds what was read, whole, under its name. And
// SIGINT while its output waits on a full pipe: the write is finished, and
// the reading ends after it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "pack_fixture.h"

extern char **environ;

namespace pack_test {
namespace {

TEST_F(PackTest, SignalWhileWaitingForInputKeepsWhatWasRead) {
    const fs::path clip = Encode("clip.ts", With(Picture(), {"-c:v", "libx264", "-g", "5", "-bf", "0"}));
    const std::string bytes = Text(clip);
    const fs::path pipe = dir_ / "live.ts";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path recording = dir_ / "live.zpk", log = dir_ / "pack.log";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words{ZORVEL_PACK, pipe.string(), "-o", recording.string()};
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    const int writer = ::open(pipe.c_str(), O_WRONLY);  // waits for the tool to open it
    ASSERT_GE(writer, 0);
    const size_t part = bytes.size() * 3 / 4;
    ASSERT_EQ(::write(writer, bytes.data(), part), static_cast<ssize_t>(part));
    // Until the tool has taken every byte from the pipe, then a moment more.
    for (int waited = 0; waited < 600; ++waited) {
        int pending = 0;
        if (::ioctl(writer, FIONREAD, &pending) == 0 && pending == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(writer);

    const std::string said = Text(log);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("stopped by a signal"), std::string::npos) << said;
    ASSERT_TRUE(fs::exists(recording)) << said;
    const json summary = Summary(recording);
    ASSERT_TRUE(summary.contains("byCodec")) << said << summary.dump();
    ASSERT_TRUE(summary["byCodec"].contains("h264")) << said << summary.dump();
    EXPECT_GT(summary["byCodec"]["h264"]["packets"].get<int>(), 5) << said;
    EXPECT_EQ(summary["damage"]["malformed"]["packets"], 0);
    EXPECT_TRUE(summary["damage"]["truncated"].empty());
    for (const std::string &name : Listing()) {
        EXPECT_EQ(name.find(".pack-"), std::string::npos) << "a temporary file is left: " << name;
    }
}

// The recording goes to standard output, a pipe the test leaves full for a
// while: SIGINT then must not fail the write (EINTR), but stop the reading
// after it, so that what comes out is a whole recording of what was read.
TEST_F(PackTest, SignalWhileOutputWaitsOnAFullPipeStopsAfterTheWrite) {
    // Noise, losslessly coded: about 4 MiB of packets, so that the first
    // writes come while the input is still being read.
    const fs::path clip = Encode("noise.ts", {"-f", "lavfi", "-i", "nullsrc=s=320x240:rate=25,geq=random(1)*255:128:128",
                                              "-t", "2", "-pix_fmt", "yuv420p", "-threads", "1", "-c:v", "libx264",
                                              "-qp", "0", "-g", "5", "-bf", "0"});
    const fs::path log = dir_ / "pack.log";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<std::string> words{ZORVEL_PACK, clip.string(), "-o", "-"};
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    int pending = 0;
    for (int waited = 0; waited < 600 && (::ioctl(out[0], FIONREAD, &pending) != 0 || pending < 65536); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(pending, 65536);  // the pipe is full: the tool waits on its write
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string recording;
    char chunk[65536];
    for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) {
        recording.append(chunk, static_cast<size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const std::string said = Text(log);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("stopped by a signal"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot be written"), std::string::npos) << said;
    const fs::path written = dir_ / "written.zpk";
    std::ofstream(written, std::ios::binary).write(recording.data(), static_cast<std::streamsize>(recording.size()));
    const json summary = Summary(written);
    ASSERT_TRUE(summary.contains("byCodec")) << said << summary.dump();
    EXPECT_GT(summary["byCodec"]["h264"]["packets"].get<int>(), 0) << said;
    EXPECT_LT(summary["byCodec"]["h264"]["packets"].get<int>(), 50) << said;  // the reading stopped early
    EXPECT_EQ(summary["damage"]["malformed"]["packets"], 0);
    EXPECT_TRUE(summary["damage"]["truncated"].empty()) << summary.dump();
    EXPECT_EQ(summary["damage"]["skipped"]["bytes"], 0) << summary.dump();
}

}  // namespace
}  // namespace pack_test
