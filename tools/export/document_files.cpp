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

bool WriteAll(int fd, std::span<const uint8_t> bytes) { return media::WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace

std::string DocumentTimeName(int64_t utcMilliseconds) {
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
    return true;
}

bool DocumentFiles::Write(uint32_t codecType, int64_t utcMilliseconds, std::span<const uint8_t> document,
                          std::string &error) {
    sameMillisecond_ = utcMilliseconds == lastMilliseconds_ ? sameMillisecond_ + 1 : 1;
    lastMilliseconds_ = utcMilliseconds;
    std::string name = DocumentTimeName(utcMilliseconds);
    if (sameMillisecond_ > 1) {
        name += "-" + std::to_string(sameMillisecond_);
    }
    name += codecType == CodecMetj ? ".json" : ".xml";
    const std::string path = folder_ + "/" + name;
    std::string temporary = folder_ + "/." + name + ".XXXXXX.part";
    const int fd = ::mkostemps(temporary.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const int pending = AddPendingFile(temporary);  // a second signal removes it
    const bool written = WriteAll(fd, document) && ::fchmod(fd, 0644) == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(written ? errno : savedErrno);
        ::unlink(temporary.c_str());
        RemovePendingFile(pending);
        return false;
    }
    RemovePendingFile(pending);
    ++written_;
    return true;
}

}  // namespace zorvel::exporter
