// An input of zorvel-export, read as it comes in chunks: a file, a pipe, a
// socket or standard input. Nothing of it is kept here: each chunk goes to
// the stream reader. With follow, a file is read on as it grows and
// followed by name as `tail -F` does (a file renamed away and replaced, or
// cut shorter, is read again from the start of the file now at the name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

namespace zorvel::exporter {

struct InputSettings {
    bool follow = false;        // --follow: a file's end is not the end of the input
    double idleSeconds = 0;     // --idle: the input ends after this long without a byte; 0: never
};

class InputBytes {
public:
    // `path`, or "-" for standard input (a file from where it stands). Null
    // with `error` set when it cannot be opened.
    static std::unique_ptr<InputBytes> Open(const std::string &path, const InputSettings &settings,
                                            std::string &error);
    ~InputBytes();

    // Reads up to `count` bytes: how many came, 0 at the end of the input
    // (its end, --idle without a byte, or a stop signal), -1 with `error` set.
    ssize_t Read(uint8_t *into, size_t count, std::string &error);

    // Not a regular file, or followed: read as it arrives.
    bool Live() const { return live_; }
    // A regular file's size (for progress), 0 otherwise.
    uint64_t Size() const { return size_; }

private:
    InputBytes() = default;
    bool Rotated();

    std::string path_;
    int fd_ = -1;
    bool standardInput_ = false;
    bool regular_ = false;
    bool live_ = false;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    InputSettings settings_;
};

}  // namespace zorvel::exporter
