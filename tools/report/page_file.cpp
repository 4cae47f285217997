#include "page_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "write_all.h"

namespace zorvel::report {
namespace {

// The temporary file while one exists: a signal that ends the run removes
// it, so that an interrupted run leaves nothing beside the page's name.
char temporaryPath[4096];
volatile sig_atomic_t temporaryHeld = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction previous[std::size(kEndingSignals)];

void RemoveAndEnd(int signal) {
    if (temporaryHeld) {
        ::unlink(temporaryPath);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void HoldTemporary(const std::string &path) {
    if (path.size() >= sizeof temporaryPath) {
        return;
    }
    std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
    temporaryHeld = 1;
    for (size_t k = 0; k < std::size(kEndingSignals); ++k) {
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(kEndingSignals[k], &action, &previous[k]);
        if (previous[k].sa_handler == SIG_IGN) {
            ::sigaction(kEndingSignals[k], &previous[k], nullptr);  // ignored when the run began (nohup): stays so
        }
    }
}

void ReleaseTemporary() {
    if (!temporaryHeld) {
        return;
    }
    for (size_t k = 0; k < std::size(kEndingSignals); ++k) {
        ::sigaction(kEndingSignals[k], &previous[k], nullptr);
    }
    temporaryHeld = 0;
}

bool WriteAll(int fd, const std::string &text) { return recording::WriteAll(fd, text.data(), text.size()); }

}  // namespace

PageFile::PageFile(std::string path) : path_(std::move(path)) {
    if (path_ == "-") {
        return;
    }
    // A link is followed: the page replaces the file it names, not the link.
    std::string target = path_;
    if (char *resolved = ::realpath(path_.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        problem_ = "is a directory";
        return;
    }
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // A device, pipe or socket is written in place: nothing to rename over it.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            problem_ = std::strerror(errno);
        }
        return;
    }
    target_ = target;
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        problem_ = "names a directory, not a file";
        return;
    }
    std::string pattern = directory + "." + name + ".XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        problem_ = std::strerror(errno);
        return;
    }
    temporary_ = pattern;
    HoldTemporary(temporary_);
    // mkstemp makes it private to its owner; a page is a file like any other.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

PageFile::~PageFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
    ReleaseTemporary();
}

bool PageFile::Commit(const std::string &page) {
    if (!problem_.empty()) {
        return false;
    }
    if (path_ == "-") {
        std::fflush(stdout);
        if (!WriteAll(STDOUT_FILENO, page)) {
            problem_ = std::strerror(errno);
            return false;
        }
        return true;
    }
    const bool written = WriteAll(fd_, page);
    if (target_.empty()) {  // written in place
        const int writeError = errno;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!written || !closed) {
            problem_ = std::strerror(written ? errno : writeError);
            return false;
        }
        return true;
    }
    const int writeError = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!written || !closed) {
        problem_ = std::strerror(written ? errno : writeError);
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    temporary_.clear();
    ReleaseTemporary();
    return true;
}

}  // namespace zorvel::report
