#include "document_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zorvel.h>

#include "export_abandon.h"
#include "write_all.h"

namespace zorvel::exporter {
namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) { return recording::WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace

std::string DocumentTimeName(int64_t utcMilliseconds) {
    // Keeps the remainder from 0 to 999 for times before 1970 too: -1 ms is 999 ms of second -1.
    const int64_t milliseconds = ((utcMilliseconds % 1000) + 1000) % 1000;
    const time_t seconds = static_cast<time_t>((utcMilliseconds - milliseconds) / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char name[40];
    std::snprintf(name, sizeof name, "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
    return name;
}

bool DocumentFiles::Open(const std::string &folder, std::string &error) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure || !std::filesystem::is_directory(folder)) {
        error = failure ? failure.message() : "not a folder";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    folder_ = folder;
    // A file of no name is linked in through its /proc entry.
    unnamed_ = ::access("/proc/self/fd", X_OK) == 0;
    return true;
}

bool DocumentFiles::Write(uint32_t codecType, int64_t utcMilliseconds, std::span<const uint8_t> document,
                          std::string &error) {
    const std::string stem = DocumentTimeName(utcMilliseconds);
    const bool json = codecType == CodecMetj;
    const std::string extension = json ? ".json" : ".xml", otherExtension = json ? ".xml" : ".json";
    // The whole document first, in a file of no name (or, where the folder's
    // file system has none, under a temporary one).
    std::string temporary;
    int fd = unnamed_ ? ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644) : -1;
    if (fd < 0) {
        temporary = folder_ + "/." + stem + extension + ".XXXXXX.part";
        fd = ::mkostemps(temporary.data(), 5, O_CLOEXEC);
        if (fd < 0) {
            error = folder_ + "/" + stem + extension + ": " + std::strerror(errno);
            return false;
        }
    }
    // A file of no name vanishes by itself; a temporary one a second signal removes.
    const int pending = temporary.empty() ? -1 : AddPendingFile(temporary);
    int failure = WriteAll(fd, document) && ::fchmod(fd, 0644) == 0 ? 0 : errno;
    // Then the first free name: a link fails where a file stands, so nothing
    // is replaced, whether this export or another wrote it.
    unsigned suffix = stem == lastStem_ ? lastSuffix_ + 1 : 1;
    std::string path;
    while (failure == 0) {
        const std::string name = stem + (suffix > 1 ? "-" + std::to_string(suffix) : "");
        path = folder_ + "/" + name + extension;
        const std::string other = folder_ + "/" + name + otherExtension;
        if (::access(other.c_str(), F_OK) != 0) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            const int linked = temporary.empty()
                                   ? ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW)
                                   : ::link(temporary.c_str(), path.c_str());
            if (linked == 0) {
                break;
            }
            if (errno != EEXIST) {
                failure = errno;
                break;
            }
        }
        ++suffix;
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        RemovePendingFile(pending);
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
        ::unlink(path.c_str());
    }
    if (failure != 0) {
        error = (path.empty() ? folder_ + "/" + stem + extension : path) + ": " + std::strerror(failure);
        return false;
    }
    lastStem_ = stem;
    lastSuffix_ = suffix;
    ++written_;
    return true;
}

}  // namespace zorvel::exporter
