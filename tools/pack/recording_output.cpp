#include "recording_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stop_signals.h"

namespace zorvel::pack {

RecordingOutput::~RecordingOutput() {
    if (file_ != nullptr && !toStdout_) {
        std::fclose(file_);
        ::unlink(temporary_.c_str());
    } else if (file_ != nullptr && file_ != stdout) {
        std::fclose(file_);
    }
}

bool RecordingOutput::Open(const std::string &path, std::string &error) {
    path_ = path;
    if (path == "-") {
        toStdout_ = true;
        file_ = stdout;
        return true;
    }
    const std::filesystem::path name(path);
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        error = path + ": is a folder";
        return false;
    }
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // A device or a pipe: written into as it goes, never replaced.
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) {
            error = path + ": cannot be written (" + std::strerror(errno) + ")";
            return false;
        }
        toStdout_ = true;
        return true;
    }
    const std::filesystem::path folder = name.has_parent_path() ? name.parent_path() : ".";
    temporary_ = (folder / ("." + name.filename().string() + ".pack-XXXXXX")).string();
    const int fd = ::mkstemp(temporary_.data());
    if (fd < 0) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    ::fchmod(fd, 0666 & ~[] { const mode_t mask = ::umask(0); ::umask(mask); return mask; }());
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        error = path + ": cannot be written";
        return false;
    }
    static thread_local char buffer[1 << 20];
    std::setvbuf(file_, buffer, _IOFBF, sizeof buffer);
    return true;
}

bool RecordingOutput::Write(std::span<const uint8_t> bytes) {
    const media::WritesHeld held;  // a stop signal waits for the write (on a full pipe) to be done
    if (failed_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        failed_ = true;
        return false;
    }
    written_ += bytes.size();
    return true;
}

bool RecordingOutput::Commit(std::string &error) {
    const std::string where = path_ == "-" ? "standard output" : path_;
    const media::WritesHeld held;
    if (failed_ || std::fflush(file_) != 0) {
        error = where + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    if (toStdout_) {
        return true;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = path_ + ": cannot be written (" + std::strerror(errno) + ")";
        ::unlink(temporary_.c_str());
        return false;
    }
    return true;
}

}  // namespace zorvel::pack
