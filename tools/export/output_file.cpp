#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export_abandon.h"

namespace zorvel::exporter {

bool OutputFile::Create(const std::string &output, std::string &error) {
    output_ = output;
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX.part";
    const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    temporary_ = pattern;
    pendingSlot_ = AddPendingFile(temporary_);
    return true;
}

OutputFile::~OutputFile() {
    if (!temporary_.empty() && !committed_) {
        ::unlink(temporary_.c_str());
    }
    RemovePendingFile(pendingSlot_);
}

bool OutputFile::Commit(std::string &error) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(temporary_.c_str(), 0666 & ~mask) != 0 || ::rename(temporary_.c_str(), output_.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    committed_ = true;
    RemovePendingFile(pendingSlot_);
    pendingSlot_ = -1;
    return true;
}

}  // namespace zorvel::exporter
