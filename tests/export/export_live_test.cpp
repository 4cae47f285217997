// A live camera served on 127.0.0.1 at its own pace (sped up tenfold) into
// zorvel-export's standard input, stopped by a signal: the file plays and
// holds every frame taken in, for each container form.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "export_fixture.h"

namespace export_test {
namespace {

using namespace std::chrono_literals;

// One packet of the camera, at its packet time.
struct Sent {
    int64_t milliseconds;
    Bytes bytes;
};

// H.264 (20 frames, 100 ms apart, key frames at 0 and 10) and AAC (two
// 64 ms frames a packet), interleaved by time as a camera sends them.
std::vector<Sent> CameraPackets(size_t &videoFrames, size_t &audioFrames) {
    std::vector<Sent> sent;
    for (const ClipPacket &packet : VideoPackets(TheClips().h264)) {
        sent.push_back({packet.utcMilliseconds, zorvel::samples::WrapPackets("h264", {packet})});
    }
    videoFrames = sent.size();
    const std::vector<ClipPacket> audio = AacPackets(TheClips().aac);
    for (const ClipPacket &packet : audio) {
        sent.push_back({packet.utcMilliseconds, zorvel::samples::WrapPackets("aac ", {packet})});
    }
    audioFrames = audio.size() * 2;
    // Stable, so a video packet stays ahead of an audio packet with the same time and the order is
    // the same on each run.
    std::stable_sort(sent.begin(), sent.end(),
                     [](const Sent &a, const Sent &b) { return a.milliseconds < b.milliseconds; });
    return sent;
}

// A camera on 127.0.0.1: sends its packets to the first client at a tenth
// of their packet time, then keeps the connection open until Close().
class Camera {
public:
    // Listens and connects before the thread starts: connect succeeds from the listen queue
    // without an accept, so Client() is ready for use when the constructor returns. On a failure
    // no thread is started, and the destructor copes with what is there.
    explicit Camera(std::vector<Sent> packets) : packets_(std::move(packets)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays 0, so the kernel picks a free port; getsockname then writes it back into
        // address for the connect below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ADD_FAILURE() << "no socket on 127.0.0.1";
            return;
        }
        client_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(client_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot connect to the camera";
            return;
        }
        server_ = std::thread([this] { Serve(); });
    }
    ~Camera() {
        // The order matters: the flag lets Serve leave its wait, the join makes sure it no longer
        // uses the listener, and then the descriptors are closed.
        Close();
        if (server_.joinable()) {
            server_.join();
        }
        for (int fd : {listener_, client_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    // The exporter's side of the connection.
    int Client() const { return client_; }
    // True once every packet is sent and the exporter has read all of it.
    bool TakenIn() {
        int unread = 0;
        // sentAll_ is tested first, since the queue can also be empty between two packets. The
        // descriptor here and the exporter's standard input are the same socket, so the unread
        // count shows what the exporter has still to read.
        return sentAll_ && ioctl(client_, FIONREAD, &unread) == 0 && unread == 0;
    }
    // Just sets the flag; Serve looks at it after the last packet, closes the connection within
    // about 5 ms, and the exporter then meets the end of its input.
    void Close() { closing_ = true; }

private:
    void Serve() {
        const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            return;
        }
        const auto begin = std::chrono::steady_clock::now();
        const int64_t first = packets_.empty() ? 0 : packets_.front().milliseconds;
        for (const Sent &packet : packets_) {
            // Milliseconds times 100 as microseconds is a tenth of the time: a packet 1900 ms
            // after the first goes out at 190 ms. Waiting for a point counted from begin keeps
            // delays from adding up.
            std::this_thread::sleep_until(begin + std::chrono::microseconds((packet.milliseconds - first) * 100));
            // send may take a part of the bytes, so the loop goes on from done. MSG_NOSIGNAL turns
            // a connection the exporter has closed into a failed send, where SIGPIPE would end the
            // test program.
            for (size_t done = 0; done < packet.bytes.size();) {
                const ssize_t wrote = send(peer, packet.bytes.data() + done, packet.bytes.size() - done, MSG_NOSIGNAL);
                if (wrote <= 0) {
                    close(peer);
                    return;
                }
                done += static_cast<size_t>(wrote);
            }
        }
        // Set after the last byte; the early returns leave it false, so TakenIn stays false and
        // the waiting test fails on its time limit.
        sentAll_ = true;
        while (!closing_) {
            std::this_thread::sleep_for(5ms);
        }
        close(peer);
    }

    std::vector<Sent> packets_;
    int listener_ = -1, client_ = -1;
    std::thread server_;
    std::atomic<bool> sentAll_{false}, closing_{false};
};

class LiveExportTest : public ExportTest {
protected:
    // Starts zorvel-export with standard input from `input`; SIGHUP ignored
    // when it starts, as under nohup, with `ignoreHangUp`.
    pid_t Start(const std::vector<std::string> &args, int input, bool ignoreHangUp = false) {
        std::vector<std::string> words{ZORVEL_EXPORT};
        words.insert(words.end(), args.begin(), args.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on descriptor 0 does not carry the close-on-exec flag that the original
        // has, so it survives into the exporter while the original does not.
        posix_spawn_file_actions_adddup2(&actions, input, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "export.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        // An ignored disposition is inherited across exec.
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        if (ignoreHangUp) {
            // The test program ignores SIGHUP just for the spawn and puts its own handling back
            // afterwards.
            sigaction(SIGHUP, &ignore, &before);
        }
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        if (ignoreHangUp) {
            sigaction(SIGHUP, &before, nullptr);
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Blocks until the process ends. Death by a signal becomes 128 plus its number, as in a shell,
    // so SIGTERM (15) gives 143 and cannot be taken for an exit status of 0. The messages are read
    // after the end, when they are complete.
    ExportRun Wait(pid_t pid) {
        ExportRun run;
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.err = Text(dir_ / "export.err");
        return run;
    }
    // Waits (up to 20 s) for `ready`.
    template <typename Ready>
    bool Within(Ready ready) {
        for (int i = 0; i < 2000; ++i) {
            if (ready()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // A temporary file is in the folder and holds bytes: the export writes as it goes.
    bool WritingAlready() {
        for (const auto &entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0 && fs::file_size(entry) > 0) {
                return true;
            }
        }
        return false;
    }
    // Wider than WritingAlready: ".part" anywhere in a name counts, and so does an empty file.
    bool AnyPartFile() {
        const std::vector<std::string> names = Listing();
        return std::any_of(names.begin(), names.end(),
                           [](const std::string &name) { return name.find(".part") != std::string::npos; });
    }
};

// Twelve runs, four outputs by three signals. TakenIn comes before the signal, so the expected
// counts are all frames sent; the look for a growing file also has to come before it, since the
// finished export leaves no .part file.
TEST_F(LiveExportTest, EachStopSignalEndsTheExportWithAFileThatPlaysEveryFrameTakenIn) {
    size_t videoFrames = 0, audioFrames = 0;
    const std::vector<Sent> packets = CameraPackets(videoFrames, audioFrames);
    const struct {
        int signal;
        const char *name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const char *output : {"live.mkv", "live.ts", "live.mp4", "live.mov"}) {
        for (const auto &stop : signals) {
            SCOPED_TRACE(std::string(output) + " stopped by " + stop.name);
            // Otherwise a file left by the previous signal could pass for this run's result.
            fs::remove(dir_ / output);
            Camera camera(packets);
            const pid_t pid = Start({"-", "-o", output}, camera.Client());
            ASSERT_TRUE(Within([&] { return camera.TakenIn(); }));
            EXPECT_TRUE(Within([&] { return WritingAlready(); })) << "nothing written while the stream runs";
            kill(pid, stop.signal);
            const ExportRun run = Wait(pid);
            // Wait would give 130 for a death by SIGINT, so 0 shows that the exporter took the
            // signal and ended in its own way.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find(std::string("stopped by ") + stop.name), std::string::npos) << run.err;
            EXPECT_FALSE(AnyPartFile());
            const json probe = Probe(dir_ / output);
            ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
            EXPECT_EQ(probe["streams"][0]["nb_read_frames"], std::to_string(videoFrames));
            EXPECT_EQ(probe["streams"][1]["nb_read_frames"], std::to_string(audioFrames));
            EXPECT_TRUE(DecodesCleanly(dir_ / output));
            // ".m" is in .mkv, .mp4 and .mov but not in .ts; with .mkv taken out, .mp4 and .mov
            // are left.
            if (std::string(output).find(".m") != std::string::npos && std::string(output) != "live.mkv") {
                // A live .mp4 or .mov is written in fragments.
                EXPECT_NE(Text(dir_ / output).find("moof"), std::string::npos);
            }
        }
    }
}

TEST_F(LiveExportTest, G711FromALiveCameraGoesIntoMp4AsAacInFragments) {
    // H.264 and G.711 (40 ms packets) from 22:13:20, as a camera sends them.
    std::vector<Sent> packets;
    for (const ClipPacket &packet : VideoPackets(TheClips().h264)) {
        packets.push_back({packet.utcMilliseconds, zorvel::samples::WrapPackets("h264", {packet})});
    }
    const std::vector<ClipPacket> sound = SamplePackets(TheClips().mulaw);
    for (const ClipPacket &packet : sound) {
        packets.push_back({packet.utcMilliseconds, zorvel::samples::WrapPackets("G711", {packet})});
    }
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Sent &a, const Sent &b) { return a.milliseconds < b.milliseconds; });
    Camera camera(packets);
    const pid_t pid = Start({"-", "-o", "live.mp4"}, camera.Client());
    ASSERT_TRUE(Within([&] { return camera.TakenIn(); }));
    kill(pid, SIGINT);
    const ExportRun run = Wait(pid);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("live.mp4: G711 audio goes in as AAC"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("stopped by SIGINT"), std::string::npos) << run.err;
    EXPECT_FALSE(AnyPartFile());
    const json probe = Probe(dir_ / "live.mp4");
    ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump();
    EXPECT_EQ(probe["streams"][0]["nb_read_frames"], std::to_string(TheClips().h264.size()));
    EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
    EXPECT_EQ(probe["streams"][1]["sample_rate"], "8000");
    // Every sample taken in, as 1024-sample AAC frames (the last one padded).
    const auto aac = Packets(dir_ / "live.mp4", "a:0");
    const double seconds = static_cast<double>(sound.size()) * 0.04;
    // For 50 packets, 2 s at 8000 per second is 16000 samples, 15.6 frames of 1024; the tolerance
    // of two frames leaves room for the padded last frame and for what an encoder adds at the
    // start.
    EXPECT_NEAR(static_cast<double>(aac.size()), seconds * 8000 / 1024, 2.0);
    EXPECT_NE(Text(dir_ / "live.mp4").find("moof"), std::string::npos);
    EXPECT_TRUE(DecodesCleanly(dir_ / "live.mp4"));
}

TEST_F(LiveExportTest, AFullDiskEndsALiveExportWithOneMessage) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    size_t videoFrames = 0, audioFrames = 0;
    const std::vector<Sent> packets = CameraPackets(videoFrames, audioFrames);
    for (const char *output : {"live.mkv", "live.mp4"}) {
        SCOPED_TRACE(output);
        // Writes to /dev/full fail with no space left, and through the link the output name leads
        // there.
        fs::create_symlink("/dev/full", dir_ / output);
        Camera camera(packets);  // keeps the connection open: the export ends by itself
        const pid_t pid = Start({"-", "-o", output}, camera.Client());
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the process runs and its number once it has ended.
        // That call also collects the status, so Wait must not be called afterwards.
        const bool ended = Within([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "the export went on after its output refused a write";
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(Text(dir_ / "export.err"), "zorvel-export: " + std::string(output) +
                                                 ": cannot write: No space left on device\n");
        // The link has to survive: the exporter may neither delete the output nor put a file of
        // its own in its place.
        EXPECT_TRUE(fs::is_symlink(dir_ / output));
        fs::remove(dir_ / output);
    }
}

TEST_F(LiveExportTest, ASignalDuringDocumentsLeavesEveryDocumentWholeAndNoPartFile) {
    size_t videoFrames = 0, audioFrames = 0;
    std::vector<Sent> packets = CameraPackets(videoFrames, audioFrames);
    // A document with every video frame.
    std::vector<Sent> withDocuments;
    for (Sent &packet : packets) {
        const int64_t at = packet.milliseconds;
        withDocuments.push_back(std::move(packet));
        // The size counts documents as well: the third packet makes it 3 and the document 4, then
        // two more packets make it 6. The first document so follows three packets, and later ones
        // come after two packets each.
        if (withDocuments.size() % 3 == 0) {
            const std::string text = "<?xml version=\"1.0\"?><event at=\"" + std::to_string(at) + "\"/>";
            withDocuments.push_back({at, zorvel::samples::WrapPackets("metx", {{Bytes(text.begin(), text.end()), {}, at}})});
        }
    }
    Camera camera(withDocuments);
    const pid_t pid = Start({"-", "-o", "live.mkv", "--documents", "docs"}, camera.Client());
    ASSERT_TRUE(Within([&] { return camera.TakenIn(); }));
    kill(pid, SIGINT);
    const ExportRun run = Wait(pid);
    EXPECT_EQ(run.status, 0) << run.err;
    size_t documents = 0;
    for (const auto &entry : fs::directory_iterator(dir_ / "docs")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        EXPECT_EQ(Text(entry.path()).rfind("<?xml", 0), 0u) << name;
        ++documents;
    }
    // Moving the elements out of packets left its size as it was, so the difference is the number
    // of documents added.
    EXPECT_EQ(documents, withDocuments.size() - packets.size());
    EXPECT_NE(run.err.find("docs: wrote " + std::to_string(documents) + " documents"), std::string::npos) << run.err;
    EXPECT_FALSE(AnyPartFile());
}

TEST_F(LiveExportTest, ASecondSignalAbandonsTheExportLeavingNothing) {
    size_t videoFrames = 0, audioFrames = 0;
    Camera camera(CameraPackets(videoFrames, audioFrames));
    const pid_t pid = Start({"-", "-o", "live.mkv"}, camera.Client());
    ASSERT_TRUE(Within([&] { return camera.TakenIn(); }));
    // Without a .part file there at the time of the signals, the listing below would prove nothing
    // about cleaning up.
    ASSERT_TRUE(Within([&] { return WritingAlready(); }));
    // Two signals that arrive together: held while it is stopped, both are
    // delivered as it goes on, in either order; it dies of the second.
    kill(pid, SIGSTOP);
    kill(pid, SIGINT);
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    const ExportRun run = Wait(pid);
    EXPECT_TRUE(run.status == 128 + SIGTERM || run.status == 128 + SIGINT) << run.status << run.err;
    EXPECT_EQ(Listing(), std::vector<std::string>{"export.err"});
}

TEST_F(LiveExportTest, AHangUpIgnoredAtTheStartStaysIgnored) {
    size_t videoFrames = 0, audioFrames = 0;
    Camera camera(CameraPackets(videoFrames, audioFrames));
    const pid_t pid = Start({"-", "-o", "live.mkv"}, camera.Client(), true);
    ASSERT_TRUE(Within([&] { return camera.TakenIn(); }));
    kill(pid, SIGHUP);
    // Gives the signal time to act; had the exporter heeded it, the messages would say "stopped
    // by".
    std::this_thread::sleep_for(100ms);
    camera.Close();  // the end of input ends it
    const ExportRun run = Wait(pid);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("stopped by"), std::string::npos) << run.err;
    EXPECT_EQ(Probe(dir_ / "live.mkv")["streams"][0]["nb_read_frames"], std::to_string(videoFrames));
}

TEST_F(LiveExportTest, APipeIsReadAsItComesWithNoCopyAside) {
    // No temporary folder to copy the input into: the export needs none.
    const Bytes recording = zorvel::samples::WrapPackets("h264", VideoPackets(TheClips().h264));
    int ends[2];
    // O_CLOEXEC keeps the writing end out of the exporter; if it held a copy, it would not meet
    // the end of the input.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // Writes from a thread, as a pipe holds a limited amount and a recording larger than that
    // would block before the exporter starts reading.
    std::thread writer([&] {
        for (size_t done = 0; done < recording.size();) {
            const ssize_t wrote = write(ends[1], recording.data() + done, recording.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        close(ends[1]);
    });
    const char *before = getenv("TMPDIR");
    // Copied, because the pointer from getenv may not outlive the setenv below. TMPDIR is put back
    // afterwards, or unset if it was not there, so later tests see the environment unchanged.
    const std::string kept = before != nullptr ? before : "";
    setenv("TMPDIR", (dir_ / "no-such-folder").c_str(), 1);
    const ExportRun run = Export({"-", "-o", "out.mkv"}, "", ends[0]);
    before != nullptr ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
    writer.join();
    close(ends[0]);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Probe(dir_ / "out.mkv")["streams"][0]["nb_read_frames"], "20");
}

TEST_F(LiveExportTest, FollowReadsAGrowingFileAndIdleEndsIt) {
    const std::vector<ClipPacket> frames = VideoPackets(TheClips().h264);
    const fs::path input = dir_ / "growing.zpk";
    const Bytes first = zorvel::samples::WrapPackets("h264", {frames.begin(), frames.begin() + 10});
    const Bytes second = zorvel::samples::WrapPackets("h264", {frames.begin() + 10, frames.end()});
    Write("growing.zpk", first);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = Start({"--follow", "--idle", "1", input.string(), "-o", "out.mkv"}, none);
    close(none);
    // The pause must stay below the idle limit given above, or the export would end with the first
    // ten frames.
    std::this_thread::sleep_for(300ms);
    // The temporary stream is destroyed at the end of the statement, which flushes the bytes and
    // closes the file before the wait.
    std::ofstream(input, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char *>(second.data()), static_cast<std::streamsize>(second.size()));
    const ExportRun run = Wait(pid);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Probe(dir_ / "out.mkv")["streams"][0]["nb_read_frames"], "20");
    EXPECT_TRUE(DecodesCleanly(dir_ / "out.mkv"));
}

}  // namespace
}  // namespace export_test
