// The pace: packets' UTC times with their milliseconds, whatever clock each
// packet is stamped in, and clock jumps (a step back, or forward by more
// than a day) passed at once.
#include <cstdlib>

#include "packet_builder.h"
#include "serve_fixture.h"

namespace {

using namespace serve_test;
using zorvel::test::PacketBuilder;

// Serves generated recordings without a --rate argument and times each stream from its first byte
// to its last. Each case's stamps become packets in one file, which a fresh server sends over one
// connection; the bytes are compared as well as the time.
struct Stamp {
    uint32_t seconds;
    uint16_t milliseconds;
    bool utc = true;
};

constexpr uint32_t T = 1700000000;

TEST_F(ServeTest, PaceFollowsUtcTimesAndPassesClockJumps) {
    // `seconds` counts only the gaps that are waited for: in the step-back case T to T - 100 adds
    // nothing and T - 100 to T - 99 adds 1. "CST-8" is eight hours ahead of UTC, so local T +
    // 28801 means UTC T + 1.
    const struct {
        const char *what;
        const char *zone;
        std::vector<Stamp> stamps;
        double seconds;
    } cases[] = {
        {"one second", "UTC", {{T, 0}, {T + 1, 0}}, 1.0},
        {"milliseconds count", "UTC", {{T, 0}, {T, 500}, {T + 1, 250}}, 1.25},
        {"a step back is a clock jump", "UTC", {{T, 0}, {T - 100, 0}, {T - 99, 0}}, 1.0},
        {"more than a day forward is a clock jump", "UTC", {{T, 0}, {T + 86401, 0}, {T + 86402, 0}}, 1.0},
        {"UTC and local time are one clock", "CST-8", {{T, 0, true}, {T + 8 * 3600 + 1, 0, false}}, 1.0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        Bytes recording;
        for (const Stamp &stamp : row.stamps) {
            const auto packet = PacketBuilder()
                                    .Codec("metx")
                                    .UtcTimestamp(stamp.utc)
                                    .Timestamp(stamp.seconds)
                                    .Milliseconds(stamp.milliseconds)
                                    .Payload(40)
                                    .Build();
            recording.append(packet.begin(), packet.end());
        }
        Write("paced.zpk", recording);
        // The child takes its environment when spawned, so the zone needs to hold only around
        // Start.
        setenv("TZ", row.zone, 1);
        Server server = Start({"paced.zpk"}, dir_);
        setenv("TZ", "UTC", 1);
        ASSERT_GT(server.port, 0);
        const int socket = Connect(server.port);
        // Timing begins once the first byte is here, leaving out start-up and connecting.
        Bytes got = ReadAll(socket, 1);
        const auto first = std::chrono::steady_clock::now();
        got += ReadAll(socket);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
        close(socket);
        EXPECT_EQ(Difference(got, recording), "");
        EXPECT_GT(took, row.seconds * 0.9);
        // For 1.25 s the accepted range is 1.125 to 1.425 s.
        EXPECT_LT(took, row.seconds * 1.1 + 0.05);
        EXPECT_EQ(Stop(server), 0);
    }
}

}  // namespace
