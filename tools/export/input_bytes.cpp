/*
 * Wraps one descriptor as a byte source that the caller drains by repeated Read calls. Open
 * decides once whether the input is a regular file, and that choice steers Read: other inputs are
 * polled before each read, regular files are read directly. At the end of a followed file, Read
 * asks Rotated whether the name now leads elsewhere and otherwise sleeps and tries again.
 * position_ counts the bytes consumed from the current file, and Rotated needs it to notice a file
 * that was cut shorter.
 */
#include "input_bytes.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stop_signals.h"

namespace zorvel::exporter {
namespace {

// A followed file is looked at again this often when it has not grown.
constexpr int kPollMilliseconds = 100;

}  // namespace

std::unique_ptr<InputBytes> InputBytes::Open(const std::string &path, const InputSettings &settings,
                                             std::string &error) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        // errno is turned into text before close, which could overwrite it. A directory opens
        // read-only without an error, so it is refused here.
        error = std::strerror(S_ISDIR(status.st_mode) ? EISDIR : errno);
        if (!standardInput) {
            ::close(fd);
        }
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. From here on the destructor
    // closes the descriptor.
    std::unique_ptr<InputBytes> input(new InputBytes);
    input->path_ = path;
    input->fd_ = fd;
    input->standardInput_ = standardInput;
    input->settings_ = settings;
    input->regular_ = S_ISREG(status.st_mode);
    input->live_ = !input->regular_ || settings.follow;
    input->device_ = status.st_dev;
    input->inode_ = status.st_ino;
    if (input->regular_) {
        // Standard input may be a file already read in part: at offset 400 of 1000 bytes,
        // position_ is 400 and size_ is 600.
        const off_t at = standardInput ? ::lseek(fd, 0, SEEK_CUR) : 0;
        input->position_ = at > 0 ? static_cast<uint64_t>(at) : 0;
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        input->size_ = size > input->position_ ? size - input->position_ : 0;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return input;
}

InputBytes::~InputBytes() {
    if (fd_ >= 0 && !standardInput_) {
        ::close(fd_);
    }
}

// A followed name now names another file, or the file was cut shorter:
// read from the start of what the name holds now.
bool InputBytes::Rotated() {
    if (standardInput_) {
        return false;
    }
    struct stat now {};
    if (::stat(path_.c_str(), &now) != 0) {
        return false;  // renamed away and not yet replaced: keep waiting
    }
    const bool replaced = now.st_dev != device_ || now.st_ino != inode_;
    struct stat open {};
    // Having read 5000 bytes of a file that now holds 1200 counts as shorter; an equal size does
    // not.
    const bool shorter = ::fstat(fd_, &open) == 0 && static_cast<uint64_t>(open.st_size) < position_;
    if (!replaced && !shorter) {
        return false;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // Nothing has been changed yet, so the old file stays in use and the next call tries again.
    if (fd < 0) {
        return false;
    }
    ::close(fd_);
    fd_ = fd;
    device_ = now.st_dev;
    inode_ = now.st_ino;
    position_ = 0;
    return true;
}

ssize_t InputBytes::Read(uint8_t *into, size_t count, std::string &error) {
    using Clock = std::chrono::steady_clock;
    // The idle time starts anew with each call, so any byte delivered resets it.
    const auto since = Clock::now();
    auto idle = [&] {
        return settings_.idleSeconds > 0 &&
               std::chrono::duration<double>(Clock::now() - since).count() >= settings_.idleSeconds;
    };
    for (;;) {
        if (StopSignal() != 0) {
            return 0;
        }
        if (!regular_) {
            // Waits in slices, so that --idle and a signal are seen.
            pollfd wait{fd_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, kPollMilliseconds);
            if (ready < 0 && errno != EINTR) {
                error = std::strerror(errno);
                return -1;
            }
            // Either the slice ran out or a signal broke the wait; the next round checks for a
            // stop.
            if (ready <= 0) {
                if (idle()) {
                    return 0;
                }
                continue;
            }
        }
        const ssize_t got = ::read(fd_, into, count);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            return -1;
        }
        if (got > 0) {
            position_ += static_cast<uint64_t>(got);
            return got;
        }
        if (!regular_ || !settings_.follow) {
            return 0;
        }
        // Asked only after a read found no more bytes, so the old file is drained before the
        // switch.
        if (Rotated()) {
            continue;
        }
        if (idle()) {
            return 0;
        }
        const timespec pause{0, kPollMilliseconds * 1000000L};
        ::nanosleep(&pause, nullptr);  // a signal ends it early
    }
}

}  // namespace zorvel::exporter
