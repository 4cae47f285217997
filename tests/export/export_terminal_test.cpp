// The progress line: on a terminal for a large export, cleared before the
// messages; never in a file.
#include <pty.h>

#include "export_fixture.h"

namespace export_test {
namespace {

// The tool runs twice on the same large recording, once with its error output on a pseudo-terminal
// and once through the fixture's Export, which collects that output as text. The first run is
// spawned by hand so that the test holds the terminal's other end and sees the raw control
// sequences. The terminal has to be drained before the exit status is collected.
TEST_F(ExportTest, ProgressLineOnATerminalForLargeInputs) {
    // About 80 MiB of mu-law samples in five packets of 255 frames.
    Bytes recording;
    for (int i = 0; i < 5; ++i) {
        // Each packet holds 255 * 64000 = 16,320,000 samples, 2040 s at 8000 a second, so packets
        // stamped 2100 s apart do not overlap.
        const Bytes packet = zorvel::test::PacketBuilder()
                                 .Codec("G711")
                                 .UtcTimestamp()
                                 .Timestamp(1700000000 + static_cast<uint32_t>(i) * 2100)
                                 .Frames(std::vector<uint16_t>(255, 64000))
                                 .Payload(size_t{255} * 64000, 0x55)
                                 .Build();
        recording.insert(recording.end(), packet.begin(), packet.end());
    }
    const fs::path input = Write("large.zpk", recording);

    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, side, 2);
    posix_spawn_file_actions_addclose(&actions, terminal);
    std::string tool = ZORVEL_EXPORT, path = input.string(), flag = "-o", output = (dir_ / "out.wav").string();
    char *argv[] = {tool.data(), path.data(), flag.data(), output.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    ASSERT_EQ(posix_spawn(&pid, ZORVEL_EXPORT, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, only the child keeps this side open, so its exit makes the
    // read below fail or return 0 and the loop ends. Waiting for the child before reading could
    // hang, since it blocks once the terminal's buffer is full.
    close(side);
    std::string shown;
    char chunk[4096];
    for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;) {
        shown.append(chunk, static_cast<size_t>(got));
    }
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    const size_t line = shown.find("\r\033[Kzorvel-export: reading ");
    EXPECT_NE(line, std::string::npos) << shown;
    // Cleared before the closing message.
    EXPECT_LT(shown.rfind("\r\033[K"), shown.find("wrote 1275 frames of G711")) << shown;

    // Into a file: no progress line.
    const ExportRun run = Export({input.string(), "-o", "again.wav"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
}

}  // namespace
}  // namespace export_test
