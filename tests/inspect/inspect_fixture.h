// Runs zorvel-inspect as a user would: in a child process, with its
// standard streams on files or a pseudo-terminal, from a test's own folder.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "packet_builder.h"
#include "sample_streams.h"

extern char **environ;

namespace inspect_test {

using nlohmann::json;
using zorvel::samples::SampleStream;
using zorvel::test::Bytes;
using zorvel::test::PacketBuilder;
namespace fs = std::filesystem;

struct InspectRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<json> Lines() const;  // every stdout line, parsed
};

inline std::vector<json> InspectRun::Lines() const {
    std::vector<json> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(json::parse(line));  // throws, failing the test, on bad JSON
    }
    return lines;
}

inline std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InspectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Packets without a time zone of their own take the host's.
        setenv("TZ", zorvel::samples::kExpectedHostTimeZone, 1);
    }

    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zorvel-inspect-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string &name, const Bytes &bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Runs the inspector with `args`, standard input from `input` (or none).
    InspectRun Inspect(const std::vector<std::string> &args, const fs::path &input = "/dev/null") {
        std::vector<std::string> words{ZORVEL_INSPECT};
        words.insert(words.end(), args.begin(), args.end());
        return RunProgram(std::move(words), input);
    }

    // Runs the inspector with `args`, standard input on the open descriptor
    // `input` as it stands (a pipe, or a file at the offset it has reached).
    InspectRun InspectFrom(const std::vector<std::string> &args, int input) {
        std::vector<std::string> words{ZORVEL_INSPECT};
        words.insert(words.end(), args.begin(), args.end());
        return RunProgram(std::move(words), "", input);
    }

    // Runs words[0] with the arguments after it, from this test's folder,
    // standard input from `input`, or from the descriptor `inputFd` when it is not -1.
    InspectRun RunProgram(std::vector<std::string> words, const fs::path &input = "/dev/null", int inputFd = -1) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (inputFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        InspectRun run;
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

    // Runs the inspector's --summary of `input` with standard error on a
    // terminal (standard output too with `outputToo`) and returns what the
    // terminal received.
    std::string InspectOnTerminal(const fs::path &input, bool outputToo = false) {
        int terminal = -1, side = -1;
        if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return {};
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outputToo) {
            posix_spawn_file_actions_adddup2(&actions, side, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, side, 2);
        posix_spawn_file_actions_addclose(&actions, terminal);
        std::string inspect = ZORVEL_INSPECT, summary = "--summary", path = input.string();
        char *argv[] = {inspect.data(), summary.data(), path.data(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, ZORVEL_INSPECT, &actions, nullptr, argv, environ) == 0) {
            waitpid(pid, &status, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(side);
        EXPECT_EQ(status, 0);
        std::string shown;
        char chunk[4096];
        for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;) {
            shown.append(chunk, static_cast<size_t>(got));
        }
        close(terminal);
        return shown;
    }

    fs::path dir_;
};

inline fs::path SamplePath(const SampleStream &stream) { return fs::path(ZORVEL_SAMPLES_DIR) / stream.fileName; }

// Every key of `expected` is in `actual` with an equal value; objects are
// compared key by key and arrays element by element, so a failure names the
// one field that differs.
inline void ExpectFields(const json &expected, const json &actual, const std::string &path) {
    if (expected.is_object()) {
        ASSERT_TRUE(actual.is_object()) << path << " is " << actual.dump();
        for (const auto &[key, value] : expected.items()) {
            ASSERT_TRUE(actual.contains(key)) << path << "." << key << " missing in " << actual.dump();
            ExpectFields(value, actual[key], path + "." + key);
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << path << " is " << actual.dump();
        ASSERT_EQ(expected.size(), actual.size()) << path << ": " << actual.dump();
        for (size_t i = 0; i < expected.size(); ++i) {
            ExpectFields(expected[i], actual[i], path + "[" + std::to_string(i) + "]");
        }
    } else {
        EXPECT_EQ(expected, actual) << path;
    }
}

}  // namespace inspect_test
