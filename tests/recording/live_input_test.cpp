// The live input on files that grow, rotate and shrink, on pipes, and with
// stop signals that interrupt a blocking read.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "live_input.h"
#include "stop_signals.h"

namespace zorvel::recording {
namespace {

using Kind = LiveInput::Kind;
using namespace std::chrono_literals;

// Each test gets a fresh directory, so streams, renamed files and second files never collide
// between tests. path_ names a file that does not exist until Append first creates it, which the
// missing-file test relies on.
class LiveInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string, and
        // dir_ may be copied from it only after the call.
        std::string pattern = ::testing::TempDir() + "zorvel-live-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/stream";
    }
    void TearDown() override { (void)!std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Opens by name on every call and creates the file if it is missing, so an Append after a
    // rename starts a new file rather than growing the old one. fclose flushes, so a reader can
    // see the bytes once this returns.
    void Append(const std::string &path, const std::string &bytes) {
        FILE *file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    std::string dir_, path_;
};

// Everything the input hands out until it stops, and how it stopped.
struct Drained {
    std::string bytes;
    // The first result that carried no bytes; its kind tells end, idle, cut_short and stopped
    // apart.
    LiveInput::Result last;
};

// Calls Read until it gives something other than bytes, so it blocks for as long as the input
// does. The small default capacity forces several reads: 16 bytes need at least three, such as 7,
// 7 and 2.
Drained Drain(LiveInput &input, size_t capacity = 7) {
    Drained drained;
    std::vector<uint8_t> buffer(capacity);
    for (;;) {
        LiveInput::Result result = input.Read(buffer.data(), buffer.size());
        if (result.kind != Kind::bytes) {
            drained.last = result;
            return drained;
        }
        drained.bytes.append(reinterpret_cast<char *>(buffer.data()), result.size);
    }
}

TEST_F(LiveInputTest, FileReadToItsEndInChunks) {
    Append(path_, "0123456789abcdef");
    std::string error;
    auto input = LiveInput::Open(path_, "", {}, error);
    ASSERT_NE(input, nullptr) << error;
    EXPECT_TRUE(input->IsFile());
    EXPECT_EQ(input->SizeAtOpen(), 16u);
    const Drained drained = Drain(*input);
    EXPECT_EQ(drained.bytes, "0123456789abcdef");
    EXPECT_EQ(drained.last.kind, Kind::end);
    uint8_t again[4] = {};
    // Reading at an offset still works after the end was reported: offset 10 is the 'a' that
    // follows the ten digits.
    ASSERT_EQ(input->ReadAt(10, again, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(again), 4), "abcd");
    EXPECT_EQ(input->Reread(14, again, 4), 2u);  // only what was handed out
    EXPECT_EQ(input->ReadAt(16, again, 4), 0u);
}

TEST_F(LiveInputTest, MissingFileIsAnErrorNamingIt) {
    std::string error;
    EXPECT_EQ(LiveInput::Open(path_, "the camera", {}, error), nullptr);
    EXPECT_EQ(error, "the camera: No such file or directory");
}

TEST_F(LiveInputTest, StandardInputStartsWhereTheFileStands) {
    Append(path_, "skipped|kept");
    // Keeps the real standard input so that it can be put back for the tests that run later in
    // this process.
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open(path_.c_str(), O_RDONLY);
    // "skipped|" is 8 bytes long, so the offset stands on the 'k'. dup2 shares the open file and
    // its offset, so descriptor 0 starts there too.
    ASSERT_EQ(::lseek(fd, 8, SEEK_SET), 8);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    std::string error;
    auto input = LiveInput::Open("-", "standard input", {}, error);
    ASSERT_NE(input, nullptr) << error;
    // Counted from the starting offset, not from the start of the file: 12 - 8 = 4.
    EXPECT_EQ(input->SizeAtOpen(), 4u);
    EXPECT_EQ(Drain(*input).bytes, "kept");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}

TEST_F(LiveInputTest, FollowReadsGrowthRotationAndEndsWhenIdle) {
    Append(path_, "first ");
    std::vector<std::string> notices;
    LiveInputOptions options;
    options.follow = true;
    // Must stay well above the writer's 200 ms pauses, or the input would go idle before the last
    // bytes are written.
    options.idleSeconds = 1.0;
    options.notice = [&](const std::string &line) { notices.push_back(line); };
    std::string error;
    auto input = LiveInput::Open(path_, "", options, error);
    ASSERT_NE(input, nullptr) << error;
    std::thread writer([&] {
        std::this_thread::sleep_for(200ms);
        Append(path_, "grown ");
        std::this_thread::sleep_for(200ms);
        // Written right before the rename, with no pause: the reader has to finish the old file
        // before it moves to the new one. For the next 200 ms no file has the name path_.
        Append(path_, "old-end ");
        ASSERT_EQ(std::rename(path_.c_str(), (path_ + ".1").c_str()), 0);
        std::this_thread::sleep_for(200ms);
        Append(path_, "new file");
    });
    const auto started = std::chrono::steady_clock::now();
    const Drained drained = Drain(*input);
    writer.join();
    EXPECT_EQ(drained.bytes, "first grown old-end new file");
    EXPECT_EQ(drained.last.kind, Kind::idle);
    // The input may only give up after a full idle second, so the whole drain cannot take less
    // than that.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    // The offset runs on across the rotation instead of starting again with the new file: 6 + 6 +
    // 8 + 8 = 28.
    EXPECT_EQ(input->Offset(), 28u);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), path_ + ": has been replaced; following the new file");
}

TEST_F(LiveInputTest, FileCutShorterIsReportedWithTheOffset) {
    Append(path_, std::string(100, 'x'));
    LiveInputOptions options;
    options.follow = true;
    // Long enough that the shrinking, not the idle limit, is what ends the read.
    options.idleSeconds = 5.0;
    std::string error;
    auto input = LiveInput::Open(path_, "rec", options, error);
    ASSERT_NE(input, nullptr) << error;
    std::vector<uint8_t> buffer(60);
    ASSERT_EQ(input->Read(buffer.data(), buffer.size()).size, 60u);
    // Cuts below the 60 bytes already read, so the reader stands past the new end. The message
    // gives that new end, 40, and not the reader's own offset.
    ASSERT_EQ(::truncate(path_.c_str(), 40), 0);
    LiveInput::Result result = input->Read(buffer.data(), buffer.size());
    EXPECT_EQ(result.kind, Kind::cut_short);
    EXPECT_EQ(result.message, "rec: the file was cut shorter while it was read: its bytes ended at offset 40");

    // Without follow: the file ends before the size it had when opened.
    Append(dir_ + "/other", std::string(100, 'y'));
    auto other = LiveInput::Open(dir_ + "/other", "other", {}, error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_EQ(other->Read(buffer.data(), buffer.size()).size, 60u);
    // This cut lies beyond the 60 bytes read, so 10 good bytes are still handed out. Only the read
    // after them, at 70 of the 100 bytes seen at open, reports the cut.
    ASSERT_EQ(::truncate((dir_ + "/other").c_str(), 70), 0);
    EXPECT_EQ(other->Read(buffer.data(), buffer.size()).size, 10u);
    result = other->Read(buffer.data(), buffer.size());
    EXPECT_EQ(result.kind, Kind::cut_short);
    EXPECT_EQ(result.message, "other: the file was cut shorter while it was read: its bytes ended at offset 70");
}

TEST_F(LiveInputTest, PipeEndsWhenItsWriterCloses) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    std::string error;
    auto input = LiveInput::Open("-", "standard input", {}, error);
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->IsFile());
    // During the pause the pipe is empty but still open, so the input has to wait and not take it
    // for the end. The end comes only when fds[1], the sole write end, is closed.
    std::thread writer([&] {
        (void)!::write(fds[1], "abc", 3);
        std::this_thread::sleep_for(100ms);
        (void)!::write(fds[1], "def", 3);
        ::close(fds[1]);
    });
    const Drained drained = Drain(*input);
    writer.join();
    EXPECT_EQ(drained.bytes, "abcdef");
    EXPECT_EQ(drained.last.kind, Kind::end);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}

// Signals change the process: each case runs in a child of its own.
int InChild(const std::function<int()> &body) {
    // The child reports only through its exit status, which is why the bodies return a number per
    // failed step instead of using EXPECT. _exit keeps it from running the exit handlers and
    // flushing the stdio buffers it copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives 128 plus its number, for example 143 for SIGTERM (15),
    // which no body returns itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sends `signal` to this process after `milliseconds`, from a timer: the
// child of a fork starts no thread (a sanitizer's runtime may refuse that).
bool SignalLater(int signal, long milliseconds) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal;
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        return false;
    }
    itimerspec when{};
    // tv_nsec has to stay below one second, hence the split: 200 ms becomes 0 s and 200000000 ns.
    // The interval stays zero, so the timer fires once; a delay of 0 would disarm it instead.
    when.it_value.tv_sec = milliseconds / 1000;
    when.it_value.tv_nsec = (milliseconds % 1000) * 1000000;
    return ::timer_settime(timer, 0, &when, nullptr) == 0;
}

// A signal cuts nanosleep short and leaves the remaining time in `left`, so the loop sleeps just
// the rest.
void SleepFor(long milliseconds) {
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

TEST(StopSignalsTest, SignalEndsABlockingReadAndIsCounted) {
    const int code = InChild([] {
        if (!StopSignals::Install()) {
            return 10;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            return 11;
        }
        ::dup2(fds[0], STDIN_FILENO);
        LiveInputOptions options;
        options.wakeDescriptor = StopSignals::WakeDescriptor();
        options.stopRequested = [] { return StopSignals::First() != 0; };
        std::string error;
        auto input = LiveInput::Open("-", "standard input", options, error);
        // Armed only once the input is open, with 200 ms for the read below to start blocking.
        if (!SignalLater(SIGTERM, 200)) {
            return 15;
        }
        uint8_t buffer[16];
        // fds[1] stays open in this process; were it closed, the read would see the end of the
        // pipe instead of waiting for the signal.
        const LiveInput::Result result = input->Read(buffer, sizeof buffer);  // the writer never writes
        if (result.kind != Kind::stopped) {
            return 12;
        }
        ::kill(::getpid(), SIGINT);  // the second: counted, the first stays
        SleepFor(50);
        if (StopSignals::First() != SIGTERM || StopSignals::Count() != 2) {
            return 13;
        }
        return std::string(StopSignals::Name(SIGTERM)) == "SIGTERM" ? 0 : 14;
    });
    EXPECT_EQ(code, 0);
}

TEST(StopSignalsTest, SignalIgnoredAtStartStaysIgnored) {
    const int code = InChild([] {
        // Has to come before Install, which is expected to leave a signal alone if it finds it
        // ignored.
        std::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        StopSignals::Install();
        ::kill(::getpid(), SIGHUP);
        ::kill(::getpid(), SIGINT);
        // Had Install caught SIGHUP, it would be the first of two; had its default action been
        // restored, the child would have died with 129.
        return StopSignals::First() == SIGINT && StopSignals::Count() == 1 ? 0 : 20;
    });
    EXPECT_EQ(code, 0);
}

TEST(StopSignalsTest, NoRestartSoReadReturns) {
    const int code = InChild([] {
        StopSignals::Install();
        struct sigaction action {};
        ::sigaction(SIGINT, nullptr, &action);
        // With SA_RESTART the kernel would resume an interrupted read by itself, and a blocked
        // reader would not get EINTR.
        return (action.sa_flags & SA_RESTART) ? 30 : 0;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace zorvel::recording
