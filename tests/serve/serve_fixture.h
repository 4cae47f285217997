// Runs zorvel-serve as a user would, in a child process, and reads its
// streams through real TCP connections; zorvel-inspect reads them from its
// standard input, connected to the socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Spawns the server and the inspector as child processes and gives tests blocking helpers over
// pipes, sockets and files. A test calls Start, which waits for the port line, then connects or
// fetches, and ends the child with Stop or Wait. A spawned server stays in running_ until Wait
// reaps it, so TearDown can kill what a failed assertion left behind. Files written by a test,
// error output and the inspector's output share one directory per test.
extern char **environ;

namespace serve_test {

namespace fs = std::filesystem;
using Bytes = std::string;

inline Bytes ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "" for equal streams, else where they part: a failure stays readable.
inline std::string Difference(const Bytes &got, const Bytes &expected) {
    if (got == expected) {
        return "";
    }
    // The scan stops at the end of the shorter stream: "abc" against "abcd" reports offset 3.
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
        ++at;
    }
    return "got " + std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size()) +
           "; first difference at offset " + std::to_string(at);
}

inline fs::path Sample(const std::string &name) { return fs::path(ZORVEL_SAMPLES_DIR) / name; }

// Reads `fd` to its end (or `limit` bytes), waiting at most `seconds` for each byte.
inline Bytes ReadAll(int fd, size_t limit = SIZE_MAX, int seconds = 60) {
    Bytes got;
    char chunk[65536];
    while (got.size() < limit) {
        pollfd ready{fd, POLLIN, 0};
        // The wait starts anew for each chunk, so a stream that keeps sending may last longer than
        // `seconds` in total. A timeout fails the test but still returns the bytes read so far.
        if (poll(&ready, 1, seconds * 1000) <= 0) {
            ADD_FAILURE() << "no byte for " << seconds << " s after " << got.size();
            break;
        }
        // Capped at what the limit leaves, so a later call on the same descriptor goes on with the
        // very next byte.
        const ssize_t count = read(fd, chunk, std::min(sizeof chunk, limit - got.size()));
        if (count <= 0) {
            break;
        }
        got.append(chunk, static_cast<size_t>(count));
    }
    return got;
}

// port stays -1 unless a whole line came from the child, so tests check it before they connect.
struct Server {
    pid_t pid = -1;
    int port = -1;
    fs::path errors;
};

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // The process id and test name keep tests running in parallel processes out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("zorvel-serve-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (pid_t pid : running_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // Starts the server with `args` from `folder` and reads the port it prints.
    Server Start(const std::vector<std::string> &args, const fs::path &folder = ZORVEL_SAMPLES_DIR) {
        Server server;
        server.errors = dir_ / ("server-" + std::to_string(++started_) + ".err");
        int out[2];
        if (pipe(out) != 0) {
            ADD_FAILURE() << "no pipe";
            return server;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The actions run in order in the child: the write end must become standard output before
        // both pipe descriptors are closed.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        posix_spawn_file_actions_addopen(&actions, 2, server.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> words{ZORVEL_SERVE};
        words.insert(words.end(), args.begin(), args.end());
        // argv points into the strings of words, so words must not change from here until the
        // spawn.
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&server.pid, ZORVEL_SERVE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end has to go: while it stays open, a child that dies without
        // printing gives no end of file, and the loop below would wait out its 30 seconds.
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            ADD_FAILURE() << "cannot start " << ZORVEL_SERVE;
            return server;
        }
        // Registered before the port is read, so that TearDown also ends a server that never
        // prints one.
        running_.push_back(server.pid);
        Bytes line;
        while (line.empty() || line.back() != '\n') {
            const Bytes more = ReadAll(out[0], 1, 30);
            if (more.empty()) {
                break;
            }
            line += more;
        }
        close(out[0]);  // the port line is all it writes there
        if (!line.empty() && line.back() == '\n') {
            server.port = std::stoi(line);
        }
        return server;
    }

    // Sends `signal` and returns the exit status (128 + signal for a death by it).
    int Stop(Server &server, int signal = SIGTERM) {
        kill(server.pid, signal);
        return Wait(server);
    }
    int Wait(Server &server) {
        int status = 0;
        waitpid(server.pid, &status, 0);
        // A reaped process id may be reused by the system; left in the list, TearDown could kill
        // an unrelated process.
        std::erase(running_, server.pid);
        // A server that handles SIGTERM and exits cleanly gives 0; one killed by it gives 128 + 15
        // = 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // A connection to the server; `receiveBuffer` small makes a slow reader's
    // backlog reach the server soon.
    static int Connect(int port, int receiveBuffer = 0) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect, because the handshake fixes the window scaling from the buffer size.
        // Zero keeps the system's default.
        if (receiveBuffer > 0) {
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << "port " << port;
        return fd;
    }
    // With a limit, the connection closes while the server may still be sending, which lets a test
    // take a piece of an endless stream.
    static Bytes Fetch(int port, size_t limit = SIZE_MAX) {
        const int fd = Connect(port);
        Bytes bytes = ReadAll(fd, limit);
        close(fd);
        return bytes;
    }

    // zorvel-inspect with `args` and standard input on `input` (a socket or a
    // file); returns its standard output.
    Bytes Inspect(const std::vector<std::string> &args, int input) {
        const fs::path out = dir_ / "inspect.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on descriptor 0 lacks the close-on-exec flag, so it survives into the
        // inspector even though `input` itself may carry it.
        posix_spawn_file_actions_adddup2(&actions, input, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> words{ZORVEL_INSPECT};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, ZORVEL_INSPECT, &actions, nullptr, argv.data(), environ) == 0) {
            // Output goes to a file, so waiting before reading cannot deadlock as it could on a
            // full pipe.
            waitpid(pid, nullptr, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
        return ReadFile(out);
    }
    Bytes InspectFile(const std::vector<std::string> &args, const fs::path &file) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        Bytes out = Inspect(args, fd);
        close(fd);
        return out;
    }

    fs::path Write(const std::string &name, const Bytes &bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    fs::path dir_;
    std::vector<pid_t> running_;
    int started_ = 0;
};

}  // namespace serve_test
