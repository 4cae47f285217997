// The inspector on input that changes while it reads: a file followed as it
// grows and across rotation, stop signals, a file cut shorter under it; and
// its messages beside its lines when both streams go to one file.
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "inspect_fixture.h"

namespace {

using namespace inspect_test;
using namespace std::chrono_literals;

// The inspector running with standard output on a pipe, read by the test.
class Running {
public:
    Running(const std::vector<std::string> &args, const fs::path &dir) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        const fs::path err = dir / "stderr";
        errPath_ = err;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        std::vector<std::string> words{ZORVEL_INSPECT};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, ZORVEL_INSPECT, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~Running() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
    }

    // Reads until `lines` lines have come (or 30 s without a byte, or the end).
    std::vector<json> Lines(size_t lines) {
        std::vector<json> got;
        while (got.size() < lines) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                got.push_back(json::parse(pending_.substr(0, end)));
                pending_.erase(0, end + 1);
                continue;
            }
            if (!ReadSome(30000)) {
                break;
            }
        }
        return got;
    }
    bool ReadSome(int milliseconds) {
        pollfd ready{out_, POLLIN, 0};
        char chunk[65536];
        if (poll(&ready, 1, milliseconds) <= 0) {
            return false;
        }
        const ssize_t count = read(out_, chunk, sizeof chunk);
        if (count <= 0) {
            return false;
        }
        pending_.append(chunk, static_cast<size_t>(count));
        return true;
    }
    // Reads to the end and waits for the exit: its status, or 128 + signal.
    int Wait() {
        while (ReadSome(30000)) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::vector<json> Rest() {  // the lines read by Wait()
        std::vector<json> lines;
        std::istringstream text(pending_);
        for (std::string line; std::getline(text, line);) {
            lines.push_back(json::parse(line));
        }
        return lines;
    }
    void Signal(int signal) const { kill(pid_, signal); }
    // Bytes written into the output pipe and not read yet.
    int Unread() const {
        int count = 0;
        return ioctl(out_, FIONREAD, &count) == 0 ? count : 0;
    }
    std::string Err() const { return ReadFile(errPath_); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    fs::path errPath_;
};

void Append(const fs::path &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Metadata(uint32_t second) { return PacketBuilder().Codec("metx").Timestamp(second).Payload(40).Build(); }

// Each packet written to the followed file comes out before the next is
// written; a rotation (renamed, then a new file under the name) is followed
// and said; the inspector ends after --idle without growth, exit 0.
TEST_F(InspectTest, FollowWritesEachPacketAsItsFileGrowsAndFollowsRotation) {
    const fs::path path = dir_ / "camera.zpk";
    Append(path, Metadata(1700000000));
    Running inspect({"--follow", "--idle", "1.5", path.string()}, dir_);
    uint64_t offset = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i == 2) {
            fs::rename(path, dir_ / "camera.zpk.1");
        }
        if (i > 0) {
            const Bytes packet = Metadata(1700000000 + i);
            // In two writes: the line waits for the second.
            Append(path, Bytes(packet.begin(), packet.begin() + 10));
            std::this_thread::sleep_for(50ms);
            Append(path, Bytes(packet.begin() + 10, packet.end()));
        }
        const std::vector<json> lines = inspect.Lines(1);
        ASSERT_EQ(lines.size(), 1u) << "packet " << i;
        EXPECT_EQ(lines[0]["offset"], offset);
        EXPECT_EQ(lines[0]["timestamp"]["packet"], 1700000000 + i);
        offset += Metadata(0).size();
    }
    EXPECT_EQ(inspect.Wait(), 0);
    EXPECT_TRUE(inspect.Rest().empty());
    // Between the rename and the new file the name may be seen gone.
    const std::string prefix = "zorvel-inspect: " + path.string() + ": ";
    const std::string replaced = prefix + "has been replaced; following the new file\n";
    const std::string err = inspect.Err();
    EXPECT_TRUE(err == replaced || err == prefix + "has gone; following the name until it comes back\n" + replaced)
        << err;
}

// The name is looked at every 100 ms whatever --idle says, and only a
// regular file under it is followed: after a rename the name stands for a
// FIFO for a while (never opened: its open would wait for a writer), then
// for a new file, whose packet comes out. A huge --idle (here past what a
// wait in milliseconds holds) changes neither.
TEST_F(InspectTest, FollowLooksAtTheNameWhateverIdleSaysAndPassesOverAFifo) {
    for (const char *idle : {"1.5", "4000000"}) {
        SCOPED_TRACE(std::string("--idle ") + idle);
        const fs::path path = dir_ / "camera.zpk";
        fs::remove(path);
        Append(path, Metadata(1700000000));
        Running inspect({"--follow", "--idle", idle, path.string()}, dir_);
        ASSERT_EQ(inspect.Lines(1).size(), 1u);
        fs::rename(path, dir_ / "camera.zpk.1");
        std::this_thread::sleep_for(300ms);  // the name seen gone: the rename's events are taken
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        std::this_thread::sleep_for(300ms);  // the FIFO seen under the name
        fs::remove(path);
        Append(path, Metadata(1700000001));
        const std::vector<json> lines = inspect.Lines(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["timestamp"]["packet"], 1700000001);
        inspect.Signal(SIGTERM);
        EXPECT_EQ(inspect.Wait(), 0);
        EXPECT_NE(inspect.Err().find("has been replaced; following the new file"), std::string::npos)
            << inspect.Err();
    }
}

// A stop signal ends a followed input as if it ended there: the exit status
// is that input's (0 between packets, 1 inside one: a truncated end), and a
// line on standard error says so.
TEST_F(InspectTest, StopSignalEndsAFollowedFileAsIfItEndedThere) {
    struct Case {
        int signal;
        bool insidePacket;
        int status;
        std::string name;
    };
    for (const Case &test : {Case{SIGINT, false, 0, "SIGINT"}, Case{SIGTERM, true, 1, "SIGTERM"},
                             Case{SIGHUP, false, 0, "SIGHUP"}}) {
        SCOPED_TRACE(test.name);
        const fs::path path = dir_ / (test.name + ".zpk");
        Append(path, Metadata(1700000000));
        if (test.insidePacket) {
            const Bytes next = Metadata(1700000001);
            Append(path, Bytes(next.begin(), next.begin() + 10));
        }
        Running inspect({"--follow", path.string()}, dir_);
        ASSERT_EQ(inspect.Lines(1).size(), 1u);
        std::this_thread::sleep_for(200ms);  // the leftover bytes, if any, are read
        inspect.Signal(test.signal);
        EXPECT_EQ(inspect.Wait(), test.status);
        const std::vector<json> rest = inspect.Rest();
        ASSERT_EQ(rest.size(), test.insidePacket ? 1u : 0u);
        if (test.insidePacket) {
            EXPECT_EQ(rest[0]["truncated"], true);
            EXPECT_EQ(rest[0]["present"], 10);
        }
        const std::string err = inspect.Err();
        EXPECT_NE(err.find("zorvel-inspect: " + path.string() + ": stopped by " + test.name +
                           "; the input ends here\n"),
                  std::string::npos)
            << err;
    }
}

// --idle ends a pipe that went quiet, as the end of its input would.
TEST_F(InspectTest, IdleEndsAQuietPipe) {
    int toInspector[2];
    ASSERT_EQ(pipe(toInspector), 0);
    const Bytes packet = Metadata(1700000000);
    ASSERT_EQ(write(toInspector[1], packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
    const auto started = std::chrono::steady_clock::now();
    const InspectRun run = InspectFrom({"--idle", "0.5"}, toInspector[0]);  // the writer stays open
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
    close(toInspector[0]);
    close(toInspector[1]);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.Lines().size(), 1u);
    EXPECT_EQ(run.err, "");
}

// A file cut shorter while it is read (here while the inspector waits on
// its output): every packet before the cut, then a message naming the file
// and the offset where its bytes ended, exit 2; never a signal (SIGBUS).
TEST_F(InspectTest, FileCutShorterWhileReadGivesEveryPacketBeforeTheCutAndExitTwo) {
    const Bytes packet = PacketBuilder().Codec("metx").Timestamp(1700000000).Payload(8000).Build();
    Bytes stream;
    while (stream.size() < (size_t{48} << 20)) {
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const uint64_t cut = (uint64_t{32} << 20) + 100;
    const uint64_t whole = cut / packet.size();
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("--jobs " + jobs);
        const fs::path path = Write("recording.zpk", stream);
        Running inspect({"--jobs", jobs, "--document-size", "8", path.string()}, dir_);
        ASSERT_EQ(inspect.Lines(1).size(), 1u);  // it is reading, and waits on its output
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);
        EXPECT_EQ(inspect.Wait(), 2);
        const std::vector<json> rest = inspect.Rest();
        ASSERT_EQ(rest.size() + 1, whole);
        EXPECT_EQ(rest.back()["offset"], (whole - 1) * packet.size());
        EXPECT_EQ(rest.back()["codec"], "metx");
        EXPECT_EQ(inspect.Err(), "zorvel-inspect: " + path.string() +
                                     ": the file was cut shorter while it was read: its bytes ended at offset "
                                     "33554532\n");  // 32 MiB + 100
    }
}

// A stop signal while the inspector waits to write into a full pipe (the
// reader is busy): the write is finished once the reader drains it, and the
// input ends after it as if it ended there: exit 0 (the reads end between
// packets), every line whole, never "a write failed".
TEST_F(InspectTest, StopSignalWhileWritingIntoAFullPipeEndsTheInputAfterTheWrite) {
    Bytes packet = PacketBuilder().Codec("metx").Timestamp(1700000000).Payload(0).Build();
    packet = PacketBuilder().Codec("metx").Timestamp(1700000000).Payload(4096 - packet.size()).Build();
    ASSERT_EQ(packet.size(), 4096u);  // reads of 1 MiB end between packets
    Bytes stream;
    while (stream.size() < (size_t{64} << 20)) {
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const fs::path path = Write("recording.zpk", stream);
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("--jobs " + jobs);
        Running inspect({"--jobs", jobs, "--document-size", "8", path.string()}, dir_);
        for (int waited = 0; inspect.Unread() < 65536 && waited < 30000; waited += 10) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(inspect.Unread(), 65536);  // the pipe is full: it waits on its write
        std::this_thread::sleep_for(200ms);
        inspect.Signal(SIGINT);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(inspect.Wait(), 0) << inspect.Err();
        const std::vector<json> lines = inspect.Rest();  // each line parses: none was cut
        ASSERT_FALSE(lines.empty());
        EXPECT_LT(lines.size(), stream.size() / packet.size());
        EXPECT_EQ(lines.back()["offset"], (lines.size() - 1) * packet.size());
        EXPECT_EQ(inspect.Err().find("write failed"), std::string::npos) << inspect.Err();
        EXPECT_NE(inspect.Err().find("stopped by SIGINT; the input ends here"), std::string::npos) << inspect.Err();
    }
}

// Both streams on one file: every message stands on a line of its own,
// after the lines written before it.
TEST_F(InspectTest, MessagesNeverLandInsideALineWhenBothStreamsGoToOneFile) {
    Bytes stream;
    for (uint32_t i = 0; i < 3000; ++i) {
        const Bytes packet = Metadata(1700000000 + i);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const fs::path path = Write("many.zpk", stream);
    const fs::path both = dir_ / "both";
    const std::string command = std::string(ZORVEL_INSPECT) + " " + path.string() + " missing.zpk " +
                                path.string() + " > " + both.string() + " 2>&1";
    const int status = std::system(("cd " + dir_.string() + " && " + command).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::istringstream text(ReadFile(both));
    size_t lines = 0, messages = 0;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("zorvel-inspect: ", 0) == 0) {
            EXPECT_EQ(line, "zorvel-inspect: missing.zpk: No such file or directory");
            ++messages;
        } else {
            EXPECT_NO_THROW((void)json::parse(line)) << line.substr(0, 200);
            ++lines;
        }
    }
    EXPECT_EQ(messages, 1u);
    EXPECT_EQ(lines, 6000u);
}

}  // namespace
