/*
 * Collects a recording in memory and passes it on in blocks of about 1 MiB. A regular file is
 * built under a hidden temporary name beside its target and renamed into place by Commit, while
 * standard output, devices and pipes are written directly. Open comes first, then Write, then
 * Commit; without a Commit the destructor removes the temporary file. A failed write sets failed_,
 * which makes later calls fail too.
 */
#include "recording_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "write_all.h"

namespace zorvel::pack {

namespace {

// What is gathered before a write.
constexpr size_t kBuffer = size_t{1} << 20;

}  // namespace

// After Commit fd_ is -1, so neither branch touches the finished file. Standard output is not
// owned and stays open.
RecordingOutput::~RecordingOutput() {
    if (ownsFd_ && fd_ >= 0) {
        ::close(fd_);
    }
    if (fd_ >= 0 && !toStdout_) {
        ::unlink(temporary_.c_str());
    }
}

bool RecordingOutput::Open(const std::string &path, std::string &error) {
    path_ = path;
    buffer_.reserve(kBuffer);
    if (path == "-") {
        toStdout_ = true;
        fd_ = STDOUT_FILENO;
        return true;
    }
    // A symbolic link is written through: the file it names is replaced,
    // the link stays.
    target_ = path;
    std::error_code fault;
    // Renaming onto the link itself would replace the link, so the target becomes the file it
    // points to.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, fault))) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, fault);
        if (!fault) {
            target_ = resolved.string();
        }
    }
    const std::filesystem::path name(target_);
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        error = path + ": is a folder";
        return false;
    }
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // A device or a pipe: written into as it goes, never replaced.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            error = path + ": cannot be written (" + std::strerror(errno) + ")";
            return false;
        }
        ownsFd_ = true;
        // Marks any direct output, not just standard output: no temporary file and no rename.
        toStdout_ = true;
        return true;
    }
    // The same folder means the same file system, which rename needs. "out/a.bin" gives
    // "out/.a.bin.pack-XXXXXX", whose X's mkstemp replaces in place.
    const std::filesystem::path folder = name.has_parent_path() ? name.parent_path() : ".";
    temporary_ = (folder / ("." + name.filename().string() + ".pack-XXXXXX")).string();
    // mkstemp creates the file for its owner alone; the mode set below is that of a normally
    // created file, 0644 under a umask of 022.
    const int fd = ::mkstemp(temporary_.data());
    if (fd < 0) {
        error = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    ::fchmod(fd, 0666 & ~[] { const mode_t mask = ::umask(0); ::umask(mask); return mask; }());
    fd_ = fd;
    ownsFd_ = true;
    return true;
}

bool RecordingOutput::Flush() {
    if (!buffer_.empty() && !recording::WriteAll(fd_, buffer_.data(), buffer_.size())) {
        failed_ = true;
        return false;
    }
    buffer_.clear();
    return true;
}

bool RecordingOutput::Write(std::span<const uint8_t> bytes) {
    if (failed_) {
        return false;
    }
    if (buffer_.size() + bytes.size() > kBuffer) {
        if (!Flush()) {
            return false;
        }
        // The buffer has just been emptied, so writing a large block directly keeps the bytes in
        // order.
        if (bytes.size() >= kBuffer) {
            if (!recording::WriteAll(fd_, bytes.data(), bytes.size())) {
                failed_ = true;
                return false;
            }
            written_ += bytes.size();
            return true;
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    written_ += bytes.size();
    return true;
}

bool RecordingOutput::Commit(std::string &error) {
    const std::string where = path_ == "-" ? "standard output" : path_;
    if (failed_ || !Flush()) {
        error = where + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    if (toStdout_) {
        return true;
    }
    // close can report a late write error, so it is checked before the rename. With fd_ at -1 the
    // destructor no longer cleans up, which is why the failure branch unlinks.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = path_ + ": cannot be written (" + std::strerror(errno) + ")";
        ::unlink(temporary_.c_str());
        return false;
    }
    return true;
}

}  // namespace zorvel::pack
