// The recording zorvel-pack writes: a temporary file beside the name,
// renamed to it once whole, so that no partial file is ever left under the
// name; or standard output, written as it goes. Written through a buffer of
// its own with plain writes that a stop signal never fails (stdio's write
// fails on EINTR), while a second signal still ends the tool at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvel::pack {

class RecordingOutput {
public:
    RecordingOutput() = default;
    RecordingOutput(const RecordingOutput &) = delete;
    RecordingOutput &operator=(const RecordingOutput &) = delete;
    ~RecordingOutput();  // removes the temporary file unless committed

    // Opens the temporary file (or takes standard output for "-"); on a
    // fault, false with `error` set.
    bool Open(const std::string &path, std::string &error);
    bool Write(std::span<const uint8_t> bytes);
    // Flushes and renames; false with `error` set when that fails.
    bool Commit(std::string &error);
    uint64_t Written() const { return written_; }
    bool Failed() const { return failed_; }
    // The temporary name, empty when writing straight into the output.
    const std::string &TemporaryPath() const { return temporary_; }

private:
    std::string path_, target_, temporary_;  // target_: the file path_ names, through a symbolic link
    bool Flush();

    int fd_ = -1;
    bool toStdout_ = false;  // written in place: standard output, a device or a pipe
    bool ownsFd_ = false;
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
    uint64_t written_ = 0;
};

}  // namespace zorvel::pack
