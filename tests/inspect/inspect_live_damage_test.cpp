// The inspector on a live pipe after a length word damaged into a huge
// claim: every packet that has arrived is printed while the pipe is quiet,
// not when the claim's end has come (or the writer closes).
#include <poll.h>

#include "inspect_fixture.h"

namespace {

using namespace inspect_test;

// The JSON lines that come from `fd` until one has offset `last`, or
// 20 s pass without a byte.
std::vector<json> LinesUpTo(int fd, uint64_t last) {
    std::vector<json> lines;
    std::string pending;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 20000) <= 0) {
            return lines;
        }
        char chunk[4096];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0) {
            return lines;
        }
        pending.append(chunk, static_cast<size_t>(count));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            lines.push_back(json::parse(pending.substr(0, end)));
            if (lines.back()["offset"] == last && !lines.back().contains("damaged")) {
                return lines;
            }
        }
    }
}

TEST_F(InspectTest, LiveInputAfterAHugeDamagedClaimPrintsEveryPacketThatArrived) {
    for (const uint64_t extra : {uint64_t{1} << 20, uint64_t{16} << 20, (uint64_t{2} << 30) - 4096}) {
        SCOPED_TRACE("claim " + std::to_string(extra) + " more");
        std::vector<Bytes> packets;
        std::vector<uint64_t> offsets;
        Bytes stream;
        for (uint32_t i = 0; i < 30; ++i) {
            Bytes p = PacketBuilder().Codec("metx").Timestamp(1700000000 + i).Payload(40 + 4 * i, 0x11).Build();
            if (i == 10) {
                const uint32_t word = static_cast<uint32_t>(p.size() - 4 + extra);
                for (int k = 0; k < 4; ++k) p[static_cast<size_t>(k)] = static_cast<uint8_t>(word >> (24 - 8 * k));
            }
            offsets.push_back(stream.size());
            stream.insert(stream.end(), p.begin(), p.end());
        }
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
        std::string inspect = ZORVEL_INSPECT, dash = "-";
        char *argv[] = {inspect.data(), dash.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, ZORVEL_INSPECT, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(toInspector[0]);
        close(fromInspector[1]);

        ASSERT_EQ(write(toInspector[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
        // The pipe stays open and quiet while the lines are read.
        const std::vector<json> lines = LinesUpTo(fromInspector[0], offsets.back());
        std::vector<uint64_t> printed;
        size_t damaged = 0;
        for (const json &line : lines) {
            if (line.contains("damaged")) {
                ++damaged;
                EXPECT_EQ(line["offset"], offsets[10]);
            } else if (line["offset"] != offsets[10]) {  // (a prefix of the claim above --max-packet)
                printed.push_back(line["offset"].get<uint64_t>());
            }
        }
        std::vector<uint64_t> expected = offsets;
        expected.erase(expected.begin() + 10);
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(damaged, 1u);
        // The end of input: the rest of its output, then it ends.
        close(toInspector[1]);
        char rest[4096];
        while (read(fromInspector[0], rest, sizeof rest) > 0) {
        }
        close(fromInspector[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
    }
}

}  // namespace
