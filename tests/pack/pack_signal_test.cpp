// zorvel-pack on input that is still arriving (a pipe): SIGINT ends the
// wait, and the recording holds what was read, whole, under its name.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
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

}  // namespace
}  // namespace pack_test
