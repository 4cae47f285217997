/*
 * Writes an export under a hidden temporary name and gives it the final name only in Commit, so a
 * failed export leaves nothing there. Create picks the path to write, and the destructor removes
 * the temporary file unless Commit succeeded. An existing output that is neither a regular file
 * nor a folder, such as a pipe, is written in place instead.
 */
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
    struct stat standing {};
    if (::stat(output.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode) && !S_ISDIR(standing.st_mode)) {
        // Opened when the muxer writes: a named pipe's open waits for a reader.
        if (::access(output.c_str(), W_OK) != 0) {
            error = std::strerror(errno);
            return false;
        }
        temporary_ = output;
        inPlace_ = true;
        return true;
    }
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX.part";
    // The 5 is the length of ".part", which has to stay behind the random letters. The call fills
    // them into pattern itself.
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
    if (!temporary_.empty() && !committed_ && !inPlace_) {
        ::unlink(temporary_.c_str());
    }
    RemovePendingFile(pendingSlot_);
}

bool OutputFile::Commit(std::string &error) {
    if (inPlace_) {
        committed_ = true;
        return true;
    }
    // The mask can only be read by setting it, so it is put back at once. The temporary file was
    // created with mode 0600; a mask of 022 makes it 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Both names are in one folder, so the rename replaces an older file in a single step.
    if (::chmod(temporary_.c_str(), 0666 & ~mask) != 0 || ::rename(temporary_.c_str(), output_.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    committed_ = true;
    RemovePendingFile(pendingSlot_);
    pendingSlot_ = -1;
    return true;
}

std::string OutputFile::OutputOf(std::string_view path) {
    // ".NAME.XXXXXX.part" beside NAME, as Create makes it.
    const size_t slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view kTail = ".part";
    constexpr size_t kRandom = 7;  // ".XXXXXX"
    // For ".a.mp4.Ab12Cd.part" the middle is "a.mp4.Ab12Cd"; the dot 7 from its end confirms the
    // pattern and leaves "a.mp4". Other names come back unchanged.
    if (name.size() > 1 + kRandom + kTail.size() && name.front() == '.' && name.ends_with(kTail)) {
        const std::string_view middle = name.substr(1, name.size() - 1 - kTail.size());
        if (middle[middle.size() - kRandom] == '.') {
            return std::string(folder) + std::string(middle.substr(0, middle.size() - kRandom));
        }
    }
    return std::string(path);
}

}  // namespace zorvel::exporter
