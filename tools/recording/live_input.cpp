#include "live_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "read_at.h"

namespace zorvel::recording {
namespace {

// How often a followed file is looked at when nothing wakes the wait.
constexpr int kFollowPollMilliseconds = 100;
// The longest single wait on a pipe with an idle time: the idle time is
// looked at again after it.
constexpr double kLongestWaitMilliseconds = 1e9;

double Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

std::unique_ptr<LiveInput> LiveInput::Open(const std::string &path, const std::string &name,
                                           LiveInputOptions options, std::string &error) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = (name.empty() ? path : name) + ": " + std::strerror(errno);
        return nullptr;
    }
    return Adopt(fd, !standardInput, path, name, std::move(options), error);
}

std::unique_ptr<LiveInput> LiveInput::Adopt(int fd, bool owned, const std::string &path, const std::string &name,
                                            LiveInputOptions options, std::string &error) {
    std::unique_ptr<LiveInput> input(new LiveInput());
    input->path_ = path;
    input->name_ = name.empty() ? path : name;
    input->options_ = std::move(options);
    input->fd_ = fd;
    input->ownsFd_ = owned;
    struct stat status {};
    if (::fstat(input->fd_, &status) != 0) {
        error = input->name_ + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        error = input->name_ + ": " + std::strerror(EISDIR);
        return nullptr;
    }
    input->isFile_ = S_ISREG(status.st_mode);
    input->device_ = status.st_dev;
    input->inode_ = status.st_ino;
    if (input->isFile_) {
        // A descriptor on a file starts where the file stands (standard
        // input): what a reader before us took of it is not part of the stream.
        const off_t at = ::lseek(input->fd_, 0, SEEK_CUR);
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        input->fileStart_ = at > 0 ? static_cast<uint64_t>(at) : 0;
        input->sizeAtOpen_ = size > input->fileStart_ ? size - input->fileStart_ : 0;
        if (input->options_.follow) {
            input->Watch();
        }
    }
    input->lastByteTime_ = Now();
    return input;
}

LiveInput::~LiveInput() {
    if (ownsFd_ && fd_ >= 0) {
        ::close(fd_);
    }
    if (inotify_ >= 0) {
        ::close(inotify_);
    }
}

bool LiveInput::StopAsked() const {
    if (options_.stopRequested && options_.stopRequested()) {
        return true;
    }
    if (options_.wakeDescriptor >= 0) {
        pollfd wake{options_.wakeDescriptor, POLLIN, 0};
        return ::poll(&wake, 1, 0) > 0 && (wake.revents & POLLIN);
    }
    return false;
}

LiveInput::Result LiveInput::Failed(int error) const {
    return {Kind::failed, 0, name_ + ": " + std::strerror(error)};
}

LiveInput::Result LiveInput::CutShort(uint64_t fileSize) const {
    const uint64_t streamSize = fileSize > fileStart_ ? fileBase_ + (fileSize - fileStart_) : fileBase_;
    return {Kind::cut_short, 0, CutShortMessage(std::min(streamSize, offset_))};
}

std::string LiveInput::CutShortMessage(uint64_t at) const {
    return name_ + ": the file was cut shorter while it was read: its bytes ended at offset " + std::to_string(at);
}

void LiveInput::Watch() {
    if (inotify_ < 0) {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0) {
            return;  // looked at every kFollowPollMilliseconds instead
        }
    }
    if (watch_ >= 0) {
        ::inotify_rm_watch(inotify_, watch_);
    }
    // The descriptor's file, whatever its name is now.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    watch_ = ::inotify_add_watch(inotify_, self.c_str(),
                                 IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF);
}

void LiveInput::Wait(int fd, int milliseconds) {
    pollfd waits[3];
    nfds_t count = 0;
    if (fd >= 0) {
        waits[count++] = {fd, POLLIN, 0};
    }
    if (inotify_ >= 0) {
        waits[count++] = {inotify_, POLLIN, 0};
    }
    if (options_.wakeDescriptor >= 0) {
        waits[count++] = {options_.wakeDescriptor, POLLIN, 0};
    }
    (void)::poll(waits, count, milliseconds);  // EINTR: a signal, looked at by the caller
    if (inotify_ >= 0) {
        alignas(inotify_event) char events[4096];
        while (::read(inotify_, events, sizeof events) > 0) {
        }
    }
}

// True when the name now stands for another file, which is then the one read.
bool LiveInput::FollowName() {
    if (path_.empty() || path_ == "-") {
        return false;
    }
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
        if (!nameGone_ && options_.notice) {
            options_.notice(name_ + ": has gone; following the name until it comes back");
        }
        nameGone_ = true;
        return false;
    }
    if (static_cast<uint64_t>(named.st_dev) == device_ && static_cast<uint64_t>(named.st_ino) == inode_) {
        nameGone_ = false;
        return false;
    }
    // Only a regular file is followed. Anything else under the name is
    // never opened: a FIFO's open would wait for a writer (past --idle and
    // the looks at the name), and would wake a writer waiting for a reader.
    // O_NONBLOCK: in case the name changed again since stat().
    if (!S_ISREG(named.st_mode)) {
        return false;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (ownsFd_) {
        ::close(fd_);
    }
    fd_ = fd;
    ownsFd_ = true;
    device_ = opened.st_dev;
    inode_ = opened.st_ino;
    fileStart_ = 0;
    fileBase_ = offset_;
    nameGone_ = false;
    Watch();
    if (options_.notice) {
        options_.notice(name_ + ": has been replaced; following the new file");
    }
    return true;
}

LiveInput::Result LiveInput::ReadFile(uint8_t *buffer, size_t capacity) {
    for (;;) {
        if (StopAsked()) {
            return {Kind::stopped, 0, {}};
        }
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got > 0) {
            offset_ += static_cast<uint64_t>(got);
            lastByteTime_ = Now();
            return {Kind::bytes, static_cast<size_t>(got), {}};
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return Failed(errno);
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            return Failed(errno);
        }
        const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
        const uint64_t readTo = fileStart_ + (offset_ - fileBase_);  // file offset reached
        if (fileSize < readTo) {
            return CutShort(fileSize);
        }
        if (!options_.follow) {
            if (fileBase_ == 0 && offset_ < sizeAtOpen_) {
                return CutShort(fileSize);
            }
            return {Kind::end, 0, {}};
        }
        if (FollowName()) {
            continue;
        }
        int wait = kFollowPollMilliseconds;
        if (options_.idleSeconds > 0) {
            const double left = options_.idleSeconds - (Now() - lastByteTime_);
            if (left <= 0) {
                return {Kind::idle, 0, {}};
            }
            // In doubles: a long idle must not overflow into an endless wait.
            wait = static_cast<int>(std::min(double{kFollowPollMilliseconds}, left * 1000 + 1));
        }
        Wait(-1, wait);
    }
}

LiveInput::Result LiveInput::ReadStream(uint8_t *buffer, size_t capacity) {
    for (;;) {
        if (StopAsked()) {
            return {Kind::stopped, 0, {}};
        }
        int wait = -1;
        if (options_.idleSeconds > 0) {
            const double left = options_.idleSeconds - (Now() - lastByteTime_);
            if (left <= 0) {
                return {Kind::idle, 0, {}};
            }
            wait = static_cast<int>(std::min(kLongestWaitMilliseconds, left * 1000 + 1));
        }
        // Without a wake descriptor a signal still interrupts the read (EINTR).
        if (options_.wakeDescriptor >= 0 || wait >= 0) {
            pollfd waits[2] = {{fd_, POLLIN, 0}, {options_.wakeDescriptor, POLLIN, 0}};
            const int ready = ::poll(waits, options_.wakeDescriptor >= 0 ? 2 : 1, wait);
            if (ready <= 0 || waits[0].revents == 0) {
                continue;  // a stop, a timeout or a signal: looked at above
            }
        }
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got > 0) {
            offset_ += static_cast<uint64_t>(got);
            lastByteTime_ = Now();
            return {Kind::bytes, static_cast<size_t>(got), {}};
        }
        if (got == 0) {
            return {Kind::end, 0, {}};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor with nothing yet: wait for it.
            pollfd waits[2] = {{fd_, POLLIN, 0}, {options_.wakeDescriptor, POLLIN, 0}};
            (void)::poll(waits, options_.wakeDescriptor >= 0 ? 2 : 1, kFollowPollMilliseconds);
            continue;
        }
        return Failed(errno);
    }
}

LiveInput::Result LiveInput::Read(uint8_t *buffer, size_t capacity) {
    return isFile_ ? ReadFile(buffer, capacity) : ReadStream(buffer, capacity);
}

size_t LiveInput::Reread(uint64_t at, uint8_t *out, size_t count) const {
    return at >= offset_ ? 0 : ReadAt(at, out, static_cast<size_t>(std::min<uint64_t>(count, offset_ - at)));
}

size_t LiveInput::ReadAt(uint64_t at, uint8_t *out, size_t count) const {
    if (!isFile_ || at < fileBase_) {
        return 0;
    }
    return recording::ReadAt(fd_, fileStart_ + (at - fileBase_), out, count);
}

}  // namespace zorvel::recording
