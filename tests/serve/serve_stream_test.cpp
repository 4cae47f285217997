// What a client receives: the recordings byte for byte, the inspector's
// events over TCP the same as on the file, at the pace of the packets'
// times, and round after round with --loop.
#include "packet_builder.h"
#include "serve_fixture.h"

namespace {

using namespace serve_test;

const char *const kSamples[] = {"camera.zpk", "recording.zpk", "broken.zpk", "damaged.zpk",
                                "video.zpk",  "audio.zpk",     "metadata.zpk"};

// Damage included: skipped bytes, truncated ends and packets the library
// refuses go out as the file holds them, so the inspector on the socket
// prints what it prints for the file.
TEST_F(ServeTest, InspectorOverTcpGivesTheEventsOfTheFile) {
    for (const char *sample : kSamples) {
        SCOPED_TRACE(sample);
        Server server = Start({sample, "--rate", "1e9"});
        ASSERT_GT(server.port, 0);
        const int socket = Connect(server.port);
        const Bytes overTcp = Inspect({"-"}, socket);
        close(socket);
        const Bytes fromFile = InspectFile({"-"}, Sample(sample));
        EXPECT_GT(fromFile.size(), 100u);
        EXPECT_EQ(overTcp, fromFile);
        EXPECT_EQ(Difference(Fetch(server.port), ReadFile(Sample(sample))), "");  // a second client: the same stream
        EXPECT_EQ(Stop(server), 0);
    }
}

TEST_F(ServeTest, SeveralRecordingsFollowEachOtherInOneStream) {
    Server server = Start({"broken.zpk", "camera.zpk", "damaged.zpk", "--rate", "1e9"});
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(Difference(Fetch(server.port), ReadFile(Sample("broken.zpk")) + ReadFile(Sample("camera.zpk")) +
                                                 ReadFile(Sample("damaged.zpk"))),
              "");
    EXPECT_EQ(Stop(server), 0);
}

// camera.zpk's packets run from 22:13:20.250 to 22:13:24.210: 3.96 s, taken
// within a tenth from the first byte to the last (the first packet goes at once).
TEST_F(ServeTest, RateOneTakesTheRecordingsDuration) {
    const struct {
        const char *rate;
        double seconds;
    } cases[] = {{"1", 3.96}, {"2", 1.98}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.rate);
        Server server = Start({"camera.zpk", "--rate", row.rate});
        ASSERT_GT(server.port, 0);
        const int socket = Connect(server.port);
        Bytes got = ReadAll(socket, 1);
        const auto first = std::chrono::steady_clock::now();
        got += ReadAll(socket);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
        close(socket);
        EXPECT_EQ(Difference(got, ReadFile(Sample("camera.zpk"))), "");
        EXPECT_GT(took, row.seconds * 0.9);
        EXPECT_LT(took, row.seconds * 1.1);
        EXPECT_EQ(Stop(server), 0);
    }
}

uint32_t Seconds(const Bytes &stream, size_t packet) {
    const auto byte = [&](size_t at) { return uint32_t{static_cast<uint8_t>(stream[packet + at])}; };
    return byte(13) << 24 | byte(14) << 16 | byte(15) << 8 | byte(16);
}

// camera.zpk spans 3.96 s: each round moves on by 4 whole seconds, only in
// the seconds field; round 2 begins at 22:13:24.250, 40 ms after round 1's end.
TEST_F(ServeTest, LoopMovesEachRoundOnByWholeSeconds) {
    const Bytes file = ReadFile(Sample("camera.zpk"));
    Server server = Start({"camera.zpk", "--loop", "--rate", "1e9"});
    ASSERT_GT(server.port, 0);
    const Bytes stream = Fetch(server.port, 3 * file.size());
    ASSERT_EQ(stream.size(), 3 * file.size());
    for (uint32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Bytes expected = file;
        Bytes got = stream.substr(round * file.size(), file.size());
        size_t packets = 0;
        for (size_t at = 0; at + 20 <= file.size(); ++packets) {
            EXPECT_EQ(Seconds(got, at), Seconds(file, at) + 4 * round) << "packet at " << at;
            for (size_t i = 13; i <= 16; ++i) {
                got[at + i] = expected[at + i];  // all else is the file's
            }
            const size_t length = size_t{static_cast<uint8_t>(file[at + 2])} << 8 | static_cast<uint8_t>(file[at + 3]);
            at += 4 + length;
        }
        EXPECT_EQ(packets, 143u);
        EXPECT_EQ(Difference(got, expected), "");
    }
    EXPECT_EQ(Seconds(stream, file.size()), 1700000004u);
    EXPECT_EQ(Stop(server), 0);
}

// Packets at 2^32 - 16 to 2^32 - 13 seconds: each round moves on by 4, so
// the fourth round ends at 2^32 - 1 (2106-02-07T06:28:15Z), the largest the
// field holds. A fifth would wrap to 1970, so the stream ends there.
TEST_F(ServeTest, LoopEndsBeforeTheSecondsFieldWouldWrap) {
    Bytes file;
    for (uint32_t second = 0; second < 4; ++second) {
        const auto packet =
            zorvel::test::PacketBuilder().Codec("metx").UtcTimestamp().Timestamp(0xfffffff0u + second).Payload(40).Build();
        file.append(packet.begin(), packet.end());
    }
    const size_t packetSize = file.size() / 4;
    Write("late.zpk", file);
    Server server = Start({"late.zpk", "--loop", "--rate", "1e9"}, dir_);
    ASSERT_GT(server.port, 0);
    const Bytes stream = Fetch(server.port, 10 * file.size());
    ASSERT_EQ(stream.size(), 4 * file.size());
    EXPECT_EQ(Seconds(stream, 0), 0xfffffff0u);
    EXPECT_EQ(Seconds(stream, 4 * file.size() - packetSize), 0xffffffffu);
    EXPECT_EQ(Stop(server), 0);
    EXPECT_NE(ReadFile(server.errors)
                  .find("zorvel-serve: client 1: the loop ends after round 4: the next would carry the seconds field "
                        "past its largest value (2106-02-07T06:28:15Z)\n"),
              std::string::npos)
        << ReadFile(server.errors);
}

}  // namespace
