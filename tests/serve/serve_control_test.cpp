// How the server ends: at SIGINT, SIGTERM or SIGHUP (unless ignored from the start),
// at the end of a --from-now timeline, and at once with status 2 for input
// it cannot serve.
#include <csignal>

#include "serve_fixture.h"

namespace {

using namespace serve_test;

TEST_F(ServeTest, SigintSigtermAndSighupEndItWithStatusZeroAndALine) {
    // A new server for each signal, so each line counts exactly one client.
    for (const auto &[signal, name] :
         {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        // No --rate here, unlike the tests that only want the bytes quickly: the stream must still
        // be running when the signal arrives.
        Server server = Start({"camera.zpk"});
        ASSERT_GT(server.port, 0);
        const int client = Connect(server.port);
        EXPECT_EQ(ReadAll(client, 100).size(), 100u);  // mid-stream
        EXPECT_EQ(Stop(server, signal), 0);
        // The whole stream is 52334 bytes and 100 were read above, so a complete one would leave
        // 52234; anything less shows it was cut off.
        EXPECT_LT(ReadAll(client).size(), 52334u - 100);  // closed, not sent whole
        close(client);
        EXPECT_NE(ReadFile(server.errors).find(std::string("zorvel-serve: stopped by ") + name + " after 1 client\n"),
                  std::string::npos)
            << ReadFile(server.errors);
    }
}

TEST_F(ServeTest, ASignalIgnoredAtStartStaysIgnored) {
    // An ignored signal stays ignored across exec, while a handler would not, so this must be set
    // before Start. The default is restored right after it, so that this process and later servers
    // are not affected.
    std::signal(SIGTERM, SIG_IGN);  // inherited by the server, as under nohup
    Server server = Start({"camera.zpk", "--rate", "1e9"});
    std::signal(SIGTERM, SIG_DFL);
    ASSERT_GT(server.port, 0);
    kill(server.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // With WNOHANG, 0 means the child is still running; its process id would mean that SIGTERM had
    // ended it.
    EXPECT_EQ(waitpid(server.pid, nullptr, WNOHANG), 0);
    EXPECT_EQ(Fetch(server.port).size(), 52334u);  // still serving
    // SIGINT, because this server ignores SIGTERM.
    EXPECT_EQ(Stop(server, SIGINT), 0);
}

// No client connects and no signal is sent: Wait returns only because the timeline runs out by
// itself.
TEST_F(ServeTest, AFromNowTimelineWithoutLoopEndsTheServer) {
    Server server = Start({"camera.zpk", "--from-now", "--rate", "1e9"});
    EXPECT_EQ(Wait(server), 0);
    EXPECT_NE(ReadFile(server.errors).find("zorvel-serve: the timeline has ended\n"), std::string::npos);
}

TEST_F(ServeTest, BadInputIsRefusedWithStatusTwo) {
    // Occupies a port for the first row. Close-on-exec keeps the started servers from inheriting
    // this socket.
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    // sin_port was left at 0, so the kernel picked a free port; getsockname writes it into
    // `address`, from which inUse is built.
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string inUse = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Each message is searched for as a part of standard error, so a row may hold just the telling
    // fragment. Rows that end in a newline also pin the end of the line.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"camera.zpk", "--listen", inUse}, "zorvel-serve: cannot listen on " + inUse + ": Address already in use\n"},
        {{"camera.zpk", "no-such.zpk"}, "zorvel-serve: no-such.zpk: No such file or directory\n"},
        {{"."}, "zorvel-serve: .: not a regular file"},
        {{"-"}, "zorvel-serve: -: standard input cannot be served"},
        {{"camera.zpk", "--listen", "5000"}, "--listen takes ADDRESS:PORT, not '5000'"},
        {{"camera.zpk", "--listen", "127.0.0.1:70000"}, "the port is 0 to 65535"},
        {{"camera.zpk", "--damage", "flip:packet=1"}, "flip needs byte="},
        {{"camera.zpk", "--damage", "bend:packet=1"}, "a damage is flip:, drop:, insert: or random:"},
        {{"camera.zpk", "--damage", "random:seed=1,rate=2"}, "rate is a probability above 0 and at most 1"},
        {{"camera.zpk", "--damage", "drop:packet=x"}, "packet is not a number: 'x'"},
        {{"camera.zpk", "--damage", "drop:packet=0x-5"}, "packet is not a number: '0x-5'"},
        {{"camera.zpk", "--rate", "0"}, "--rate: a number above 0, not '0'\n"},
        {{"camera.zpk", "--rate", "-2"}, "--rate: a number above 0, not '-2'\n"},
        {{"camera.zpk", "--rate", "fast"}, "--rate: a number above 0, not 'fast'\n"},
        {{"camera.zpk", "--rate", "nan"}, "--rate: a number above 0, not 'nan'\n"},
        {{"camera.zpk", "--rate", "inf"}, "--rate: a number above 0, not 'inf'\n"},
        {{"camera.zpk", "--rate", "1e999"}, "--rate: a number above 0, not '1e999'\n"},
        {{"camera.zpk", "--queue", "lots"}, "not a size: lots"},
        {{}, "recordings is required"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.message);
        Server server = Start(row.args);
        // Start gives -1 for a server that never came to listen; Wait then collects its exit
        // status without a signal.
        EXPECT_EQ(server.port, -1);
        EXPECT_EQ(Wait(server), 2);
        EXPECT_NE(ReadFile(server.errors).find(row.message), std::string::npos) << ReadFile(server.errors);
    }
    // Held until all rows have run, since the address-in-use row needs the port to be taken.
    close(taken);
}

}  // namespace
