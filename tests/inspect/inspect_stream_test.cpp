// The inspector over streams: live input through a pipe, packets above
// --max-packet, damage, and --jobs giving what one job gives.
#include <poll.h>

#include <map>
#include <random>

#include "broken_recording.h"
#include "inspect_fixture.h"

namespace {

using namespace inspect_test;

// Reads from `fd` until `lines` newlines have come, or 30 s pass without a byte.
std::string ReadLines(int fd, size_t lines) {
    std::string got;
    while (static_cast<size_t>(std::count(got.begin(), got.end(), '\n')) < lines) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0) {
            break;
        }
        char chunk[4096];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        got.append(chunk, static_cast<size_t>(count));
    }
    return got;
}

// Each packet appears as soon as its last byte has come through the pipe,
// before the next one is written (the test would wait 30 s and fail else).
TEST_F(InspectTest, LiveInputPrintsEachPacketWhenItsLastByteArrives) {
    int toInspector[2], fromInspector[2];
    ASSERT_EQ(pipe(toInspector), 0);
    ASSERT_EQ(pipe(fromInspector), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toInspector[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromInspector[1], 1);
    for (int fd : {toInspector[0], toInspector[1], fromInspector[0], fromInspector[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::string inspect = ZORVEL_INSPECT;
    char *argv[] = {inspect.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ZORVEL_INSPECT, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(toInspector[0]);
    close(fromInspector[1]);

    const Bytes packets[] = {PacketBuilder().Codec("metx").Timestamp(1700000000).Payload(40).Build(),
                             PacketBuilder().Codec("G711").Frames({160}).Payload(160).Build(),
                             PacketBuilder().Codec("metj").Timestamp(1700000002).Payload(40).Build()};
    uint64_t offset = 0;
    for (const Bytes &packet : packets) {
        // In two writes: the line waits for the second.
        const size_t half = packet.size() / 2;
        ASSERT_EQ(write(toInspector[1], packet.data(), half), static_cast<ssize_t>(half));
        ASSERT_EQ(write(toInspector[1], packet.data() + half, packet.size() - half),
                  static_cast<ssize_t>(packet.size() - half));
        const std::string line = ReadLines(fromInspector[0], 1);
        ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(json::parse(line)["offset"], offset);
        offset += packet.size();
    }
    close(toInspector[1]);
    EXPECT_EQ(ReadLines(fromInspector[0], 1), "");
    close(fromInspector[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Standard input on a file that a reader before the inspector has read
// into (`{ head -c 60 >/dev/null; zorvel-inspect; } < broken.zpk`): the
// stream is what is left, as a pipe of those bytes would give it, offsets
// counted from where it stood, and the inspector leaves it read to its end.
TEST_F(InspectTest, StandardInputOnAFileStartsWhereTheFileStands) {
    const Bytes broken = zorvel::samples::DamagedRecording().bytes;
    constexpr off_t kRead = 60;  // the bytes of a packet the recording starts inside
    const fs::path rest = Write("rest.zpk", Bytes(broken.begin() + kRead, broken.end()));
    const fs::path whole = Write("whole.zpk", broken);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"--summary"}, {"--format", "text", "--jobs", "2"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const InspectRun expected = Inspect(args, rest);
        const int fd = open(whole.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, kRead, SEEK_SET), kRead);
        const InspectRun run = InspectFrom(args, fd);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(broken.size()));
        close(fd);
        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(run.err, expected.err);
    }
    // Read to its end already: an empty stream.
    const int fd = open(whole.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_END), static_cast<off_t>(broken.size()));
    const InspectRun empty = InspectFrom({"--summary"}, fd);
    close(fd);
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.Lines().at(0)["bytes"], 0);
}

TEST_F(InspectTest, PacketsAboveMaxPacketAreDecodedFromTheirLeadingBytes) {
    const Bytes large = PacketBuilder().Codec("h264").Window(0, {true, 9, {1, 2, 3, 4}}).Payload(size_t{3} << 20).Build();
    const Bytes audio = PacketBuilder().Codec("G711").Frames({160}).Payload(160).Build();
    const fs::path path = Write("large.zpk", zorvel::test::Concat({large, audio}));
    for (const char *input : {"file", "pipe"}) {
        SCOPED_TRACE(input);
        const bool pipe = std::string(input) == "pipe";
        const InspectRun run = pipe ? Inspect({"--max-packet", "1M"}, path) : Inspect({"--max-packet", "1M", path.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<json> lines = run.Lines();
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_EQ(lines[0]["prefix"], true);
        EXPECT_EQ(lines[0]["payloadLength"], size_t{3} << 20);
        EXPECT_EQ(lines[0]["motionWindows"][0]["level"], 9);
        EXPECT_EQ(lines[1]["offset"], large.size());
        EXPECT_FALSE(lines[1].contains("prefix"));
    }
    const InspectRun whole = Inspect({path.string()});  // 64 MiB by default: whole
    EXPECT_FALSE(whole.Lines()[0].contains("prefix"));
}

// A recording of mixed packets with damage of every kind at fixed places.
Bytes DamagedRecording(const fs::path &clean, uint64_t size) {
    std::FILE *file = std::fopen(clean.c_str(), "wb");
    EXPECT_TRUE(file != nullptr && zorvel::samples::WriteMixedStream(file, size));
    std::fclose(file);
    const std::string text = ReadFile(clean);
    Bytes bytes(text.begin(), text.end());
    std::mt19937 random(5);
    for (int k = 0; k < 120; ++k) {
        const size_t at = random() % (bytes.size() - 64);
        switch (k % 4) {
            case 0: bytes.erase(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 1 + random() % 40)); break;
            case 1: {
                Bytes garbage(1 + random() % 40);
                for (uint8_t &byte : garbage) {
                    byte = static_cast<uint8_t>(random());
                }
                bytes.insert(bytes.begin() + static_cast<long>(at), garbage.begin(), garbage.end());
                break;
            }
            case 2: bytes[at] = 0x7F; break;  // a length word near 2 GiB, where one stands
            case 3: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        }
    }
    bytes.resize(bytes.size() - 77);  // a cut-off end
    return bytes;
}

TEST_F(InspectTest, JobsGiveWhatOneJobGives) {
    const fs::path clean = dir_ / "clean.zpk";
    const fs::path damaged = Write("damaged.zpk", DamagedRecording(clean, uint64_t{3} << 20));
    for (const fs::path &path : {clean, damaged}) {
        for (std::vector<std::string> args : {std::vector<std::string>{},
                                              {"--format", "text", "--tlv"},
                                              {"--summary", "--timeline", "1"},
                                              {"--class", "video", "--alerts"},
                                              // Damage lines dated across the pieces' borders (the
                                              // video's local times in the host's UTC+8).
                                              {"--since", "1699971201", "--until", "1699971202.5"},
                                              {"--summary", "--since", "1699971200.5", "--until", "1699971202"}}) {
            args.push_back(path.string());
            const InspectRun one = Inspect(args);
            SCOPED_TRACE(path.filename().string() + " " + args[0]);
            ASSERT_FALSE(one.out.empty());
            for (const char *jobs : {"2", "3", "8"}) {
                std::vector<std::string> many{"--jobs", jobs};
                many.insert(many.end(), args.begin(), args.end());
                const InspectRun run = Inspect(many);
                EXPECT_EQ(run.status, one.status) << jobs;
                EXPECT_TRUE(run.out == one.out) << jobs << " jobs: standard output differs";
                EXPECT_EQ(run.err, one.err) << jobs;
            }
        }
    }
}

}  // namespace

namespace {

using namespace inspect_test;

// The damaged sample of the tools' guide (docs/tools.md): every untouched packet comes out where the
// generator put it, and nothing else comes out as a sound packet but the
// touched ones whose headers stayed plausible.
TEST_F(InspectTest, BrokenRecordingGivesBackEveryUntouchedPacket) {
    const zorvel::samples::BrokenRecording broken = zorvel::samples::DamagedRecording();
    EXPECT_EQ(ReadFile(fs::path(ZORVEL_SAMPLES_DIR) / broken.fileName), std::string(broken.bytes.begin(), broken.bytes.end()))
        << "rerun zorvel-make-samples samples";
    for (const char *jobs : {"1", "4"}) {
        const InspectRun run = Inspect({"--jobs", jobs, (fs::path(ZORVEL_SAMPLES_DIR) / broken.fileName).string()});
        EXPECT_EQ(run.status, 1);
        std::map<uint64_t, json> packets;
        size_t skipped = 0, truncated = 0;
        std::vector<uint64_t> damaged;
        for (const json &line : run.Lines()) {
            if (line.contains("skipped")) {
                skipped += 1;
            } else if (line.contains("damaged")) {
                // The mark of a packet already seen, whose claim a later one contradicted.
                ASSERT_EQ(packets.count(line["offset"].get<uint64_t>()), 1u) << line.dump();
                damaged.push_back(line["offset"].get<uint64_t>());
            } else if (line.contains("truncated")) {
                truncated += 1;
            } else {
                packets[line["offset"].get<uint64_t>()] = line;
            }
        }
        for (const auto &packet : broken.intact) {
            ASSERT_EQ(packets.count(packet.offset), 1u) << "lost the packet at " << packet.offset;
            EXPECT_EQ(packets[packet.offset]["codecName"], packet.codec);
            EXPECT_EQ(packets[packet.offset]["class"], packet.mediaClass);
            EXPECT_FALSE(packets[packet.offset].contains("error"));
            packets.erase(packet.offset);
        }
        for (const auto &packet : broken.touched) {
            if (packets.count(packet.offset) != 0) {
                EXPECT_EQ(packets[packet.offset].value("reason", ""), packet.reason) << packet.offset;
                packets.erase(packet.offset);
            }
        }
        EXPECT_TRUE(packets.empty()) << "invented: " << packets.begin()->second.dump();
        // The start inside a packet; the garbage; the payload bytes after the
        // packet whose length word is 100 short (no longer hidden by the huge
        // length word's claim before them).
        EXPECT_EQ(skipped, 3u);
        EXPECT_EQ(truncated, 1u);
        // The packet that lost three bytes overlaps the next; the huge claim.
        ASSERT_EQ(damaged.size(), 2u);
        for (uint64_t offset : damaged) {
            EXPECT_TRUE(std::any_of(broken.touched.begin(), broken.touched.end(),
                                    [&](const auto &packet) { return packet.offset == offset; }))
                << offset;
        }
    }
}

}  // namespace
