// Faults that end an export get one clear answer: documents that never
// replace one another, the first write error, memory running out, and an
// export with nothing to write.
#include "export_fixture.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>

namespace export_test {
namespace {

class ExportFaults : public ExportTest {
protected:
    // Runs zorvel-export from the test's folder as Export does, under a
    // limit of `resource`, with SIGXFSZ ignored (a write past the file-size
    // limit then fails instead of killing it).
    ExportRun ExportUnder(int resource, rlim_t limit, const std::vector<std::string> &args) {
        std::vector<std::string> words{ZORVEL_EXPORT};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const std::string err = (dir_ / "export.err").string(), folder = dir_.string();
        ExportRun run;
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit bound{limit, limit};
            const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY),
                      log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || log < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(log, 2) < 0 ||
                chdir(folder.c_str()) != 0 || setrlimit(resource, &bound) != 0) {
                _exit(127);
            }
            signal(SIGXFSZ, SIG_IGN);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        run.err = Text(dir_ / "export.err");
        return run;
    }

    // Mu-law samples in `packets` packets of `frames` one-byte frames, 8000 Hz.
    fs::path ManySamples(const std::string &name, size_t packets, uint16_t frames, uint16_t frameBytes) {
        std::vector<ClipPacket> clip;
        for (size_t i = 0; i < packets; ++i) {
            clip.push_back({Bytes(size_t{frames} * frameBytes, 0x55), std::vector<uint16_t>(frames, frameBytes),
                            kStart + static_cast<int64_t>(i) * frames * frameBytes / 8});
        }
        return Write(name, zorvel::samples::WrapPackets("G711", clip));
    }
};

Bytes Document(const std::string &codec, const std::string &text, int64_t at) {
    return zorvel::samples::WrapPackets(codec, {{Bytes(text.begin(), text.end()), {}, at}});
}

TEST_F(ExportFaults, DocumentsNeverReplaceOneAnother) {
    // Two cameras with documents of the same times, the second one's clock
    // set back one second after its second document; and a file an earlier
    // export left in the folder.
    Bytes first, second;
    for (const Bytes &packet : {Document("metx", "<a0/>", kStart), Document("metx", "<a1/>", kStart + 1000),
                                Document("metj", "{\"a\":2}", kStart + 2000)}) {
        first.insert(first.end(), packet.begin(), packet.end());
    }
    for (const Bytes &packet : {Document("metx", "<b0/>", kStart), Document("metx", "<b1/>", kStart + 1000),
                                Document("metx", "<b2/>", kStart), Document("metx", "<b3/>", kStart + 1000)}) {
        second.insert(second.end(), packet.begin(), packet.end());
    }
    fs::create_directories(dir_ / "docs");
    std::ofstream(dir_ / "docs" / "20231114T221322.500Z.xml") << "<earlier/>";
    const ExportRun run = Export({Write("a.zpk", first).string(), Write("b.zpk", second).string(), "--documents", "docs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("docs: wrote 7 documents"), std::string::npos) << run.err;
    const std::map<std::string, std::string> expected = {
        {"20231114T221320.500Z.xml", "<a0/>"},     {"20231114T221321.500Z.xml", "<a1/>"},
        {"20231114T221322.500Z.xml", "<earlier/>"}, {"20231114T221322.500Z-2.json", "{\"a\":2}"},
        {"20231114T221320.500Z-2.xml", "<b0/>"},   {"20231114T221321.500Z-2.xml", "<b1/>"},
        {"20231114T221320.500Z-3.xml", "<b2/>"},   {"20231114T221321.500Z-3.xml", "<b3/>"},
    };
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::directory_iterator(dir_ / "docs")) {
        found[entry.path().filename().string()] = Text(entry.path());
    }
    EXPECT_EQ(found, expected);
}

TEST_F(ExportFaults, DocumentsAreCountedWhenNoMediaGoesOut) {
    // -o beside --documents on a recording of documents only: no file, exit
    // 1, and the documents that were written are still told.
    Bytes recording;
    for (const Bytes &packet : {Document("metx", "<a0/>", kStart), Document("metx", "<a1/>", kStart)}) {
        recording.insert(recording.end(), packet.begin(), packet.end());
    }
    const ExportRun run = Export({Write("a.zpk", recording).string(), "--documents", "docs", "-o", "out.mkv"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("docs: wrote 2 documents"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing to write"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.mkv"));
    EXPECT_TRUE(fs::exists(dir_ / "docs" / "20231114T221320.500Z-2.xml"));
}

TEST_F(ExportFaults, TheFirstWriteErrorEndsTheExportWithOneMessage) {
    // 5 MB of samples in 20 packets of 255 frames: far more than a pipe or
    // the output's buffer holds.
    const fs::path input = ManySamples("in.zpk", 20, 255, 1000);

    if (fs::exists("/dev/full")) {
        SCOPED_TRACE("a full disk");
        fs::create_symlink("/dev/full", dir_ / "out.mkv");
        const ExportRun run = Export({input.string(), "-o", "out.mkv"});
        EXPECT_EQ(run.status, 2);
        // One line, however many frames were still to go.
        EXPECT_EQ(run.err.substr(0, 300), "zorvel-export: out.mkv: cannot write: No space left on device\n");
        // Written in place: the link is still the link.
        EXPECT_TRUE(fs::is_symlink(dir_ / "out.mkv"));
        EXPECT_EQ(Listing(), std::vector<std::string>({"export.err", "in.zpk", "out.mkv"}));
        fs::remove(dir_ / "out.mkv");
    }
    {
        SCOPED_TRACE("a file-size limit");
        const ExportRun run = ExportUnder(RLIMIT_FSIZE, 64 << 10, {input.string(), "-o", "out.mkv"});
        EXPECT_EQ(run.status, 2);
        // One line, however many frames were still to go.
        EXPECT_EQ(run.err.substr(0, 300), "zorvel-export: out.mkv: cannot write: File too large\n");
        EXPECT_EQ(Listing(), std::vector<std::string>({"export.err", "in.zpk"}));
    }
    {
        SCOPED_TRACE("a pipe its reader closes");
        ASSERT_EQ(mkfifo((dir_ / "out.mkv").c_str(), 0600), 0);
        // The reader is there before the export starts, takes the first
        // bytes and goes (or gives up after 10 s when none come).
        const int fd = open((dir_ / "out.mkv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::thread reader([fd] {
            pollfd ready{fd, POLLIN, 0};
            char some[4096];
            if (poll(&ready, 1, 10000) == 1) {
                (void)read(fd, some, sizeof some);
            }
            close(fd);
        });
        const ExportRun run = Export({input.string(), "-o", "out.mkv"});
        reader.join();
        EXPECT_EQ(run.status, 2);
        // One line, however many frames were still to go.
        EXPECT_EQ(run.err.substr(0, 300), "zorvel-export: out.mkv: cannot write: Broken pipe\n");
        EXPECT_EQ(Listing(), std::vector<std::string>({"export.err", "in.zpk", "out.mkv"}));
    }
}

TEST_F(ExportFaults, RunningOutOfMemoryIsAMessageNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
#endif
    // The least address space (to 4 MiB) in which a small export runs.
    const fs::path small = ManySamples("small.zpk", 4, 10, 160);
    auto runs = [&](rlim_t bytes) {
        return ExportUnder(RLIMIT_AS, bytes, {small.string(), "-o", "small.mkv"}).status == 0;
    };
    rlim_t fails = 16 << 20, works = 64 << 20;
    while (!runs(works)) {
        fails = works;
        works *= 2;
        ASSERT_LT(works, rlim_t{64} << 30) << "zorvel-export does not run under any address-space limit";
    }
    while (works - fails > (4 << 20)) {
        const rlim_t middle = fails + (works - fails) / 2;
        (runs(middle) ? works : fails) = middle;
    }
    // Two million frames in 7843 packets, with 48 MiB more: an export that
    // holds what it has read runs out; one that holds a window does not.
    const fs::path input = ManySamples("in.zpk", 7843, 255, 1);
    const ExportRun run = ExportUnder(RLIMIT_AS, works + (48 << 20), {input.string(), "-o", "out.mkv"});
    ASSERT_TRUE(run.status == 0 || run.status == 2) << run.status << "\n" << run.err;
    if (run.status == 2) {
        EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
        for (const std::string &name : Listing()) {
            EXPECT_EQ(name.find("out.mkv"), std::string::npos) << name;
        }
    } else {
        EXPECT_TRUE(DecodesCleanly(dir_ / "out.mkv"));
    }
}

TEST_F(ExportFaults, AnExportWithNothingToWriteLeavesNoFile) {
    // Video without a key frame: every frame is left out.
    const std::vector<Bytes> &h264 = TheClips().h264;
    const std::vector<Bytes> later(h264.begin() + 1, h264.begin() + 10);
    const ExportRun dropped =
        Export({Write("later.zpk", zorvel::samples::WrapPackets("h264", VideoPackets(later))).string(), "-o", "out.mkv"});
    EXPECT_EQ(dropped.status, 1) << dropped.err;
    EXPECT_NE(dropped.err.find("out.mkv: nothing to write"), std::string::npos) << dropped.err;
    EXPECT_EQ(Listing(), std::vector<std::string>({"export.err", "later.zpk"}));

    // The one key frame's length word claims the documents after it: it is
    // found damaged once the frame was taken, and no frame is left.
    std::vector<Bytes> packets = {zorvel::samples::WrapPackets("h264", {{h264[0], {}, kStart}}),
                                  Document("metx", "<a/>", kStart + 100), Document("metx", "<b/>", kStart + 200)};
    const uint32_t claimed = static_cast<uint32_t>(packets[0].size() - 4 + packets[1].size() + 10);
    for (int i = 0; i < 4; ++i) {
        packets[0][static_cast<size_t>(i)] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    }
    Bytes recording;
    for (const Bytes &packet : packets) {
        recording.insert(recording.end(), packet.begin(), packet.end());
    }
    fs::remove(dir_ / "later.zpk");
    for (const char *output : {"out.mkv", "out.mp4", "out.h264"}) {
        SCOPED_TRACE(output);
        const ExportRun damaged = Export({Write("damaged.zpk", recording).string(), "-o", output});
        EXPECT_EQ(damaged.status, 1) << damaged.err;
        EXPECT_NE(damaged.err.find(std::string(output) + ": nothing to write"), std::string::npos) << damaged.err;
        EXPECT_EQ(damaged.err.find("wrote 0"), std::string::npos) << damaged.err;
        EXPECT_EQ(Listing(), std::vector<std::string>({"damaged.zpk", "export.err"}));
    }
}

}  // namespace
}  // namespace export_test
