// Several clients at once: one that reads nothing and one that goes away
// hold up nobody; on the shared timeline (--from-now) a client joins where
// it stands and one that falls behind is dropped.
#include <sys/ioctl.h>

#include "serve_fixture.h"

namespace {

using namespace serve_test;

// Waits up to 30 s for `text` on the server's standard error.
bool SaysSoon(const Server &server, const std::string &text) {
    for (int i = 0; i < 300; ++i) {
        if (ReadFile(server.errors).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST_F(ServeTest, SlowAndDepartingClientsHoldUpNoOne) {
    // 8 MiB: more than the socket buffers and the queue hold for a client that reads nothing.
    const fs::path big = dir_ / "big.zpk";
    ASSERT_EQ(std::system((std::string(ZORVEL_MAKE_SAMPLES) + " --mixed 8 " + big.string()).c_str()), 0);
    const Bytes file = ReadFile(big);
    Server server = Start({"big.zpk", "--rate", "1e9"}, dir_);
    ASSERT_GT(server.port, 0);
    const int slow = Connect(server.port, 4096);
    const int leaving = Connect(server.port);
    EXPECT_EQ(ReadAll(leaving, 1000).size(), 1000u);
    close(leaving);  // with bytes unread: the server's next send fails
    Bytes fast[2];
    std::thread first([&] { fast[0] = Fetch(server.port); });
    std::thread second([&] { fast[1] = Fetch(server.port); });
    first.join();
    second.join();
    EXPECT_EQ(Difference(fast[0], file), "");
    EXPECT_EQ(Difference(fast[1], file), "");
    int waiting = 0;
    ASSERT_EQ(ioctl(slow, FIONREAD, &waiting), 0);
    EXPECT_LT(static_cast<size_t>(waiting), file.size());  // it was still behind
    EXPECT_EQ(Difference(ReadAll(slow), file), "");        // and gets it all when it reads
    close(slow);
    EXPECT_TRUE(SaysSoon(server, "zorvel-serve: client 2 left after "));
    EXPECT_EQ(Stop(server), 0);
    const Bytes errors = ReadFile(server.errors);
    for (const char *line : {"client 1: stream ended, 8430677 bytes sent", "client 3: stream ended, 8430677 bytes sent",
                             "client 4: stream ended, 8430677 bytes sent"}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << " not in\n" << errors;
    }
}

// recording.zpk at 50 times its pace: a client that comes 0.5 s after the
// start joins about 25 s into it, at a packet; one that reads nothing is
// dropped once 16 KiB wait for it, while the other keeps receiving.
TEST_F(ServeTest, FromNowJoinsTheTimelineWhereItStandsAndDropsOneThatFallsBehind) {
    Server server = Start({"recording.zpk", "--from-now", "--loop", "--rate", "50", "--queue", "16K"});
    ASSERT_GT(server.port, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int slow = Connect(server.port, 4096);
    const int fast = Connect(server.port);
    Bytes got;
    bool dropped = false;
    for (int i = 0; i < 600 && !dropped; ++i) {
        got += ReadAll(fast, 4096);
        dropped = ReadFile(server.errors).find("client 1 dropped after") != std::string::npos;
    }
    EXPECT_TRUE(dropped) << ReadFile(server.errors);
    const size_t before = got.size();
    got += ReadAll(fast, 20000);  // the timeline goes on for the others
    EXPECT_EQ(got.size(), before + 20000);
    close(fast);
    close(slow);
    EXPECT_EQ(Stop(server), 0);

    const Bytes lines = InspectFile({"--format", "json"}, Write("joined.zpk", got));
    const std::string first = lines.substr(0, lines.find('\n'));
    EXPECT_EQ(first.rfind("{\"offset\":0,\"codec\":", 0), 0u) << first;  // a packet, at once
    const size_t utc = first.find("\"utc\":");
    ASSERT_NE(utc, std::string::npos) << first;
    EXPECT_GE(std::stoll(first.substr(utc + 6)), 1700000005) << first;
    EXPECT_EQ(ReadFile(server.errors).find("client 2 dropped"), std::string::npos);
}

}  // namespace
