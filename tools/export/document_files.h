// --documents DIR: each metadata document as a file of its own, named after
// its packet's UTC time: 20231114T221320.250Z.xml for a metx packet,
// .json for metj; a second document of the same millisecond gets -2, -3, ...
// before the extension. Written under a temporary name and renamed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvel::exporter {

class DocumentFiles {
public:
    // Makes the folder when it is missing. False with `error` when it
    // cannot be made or written into.
    bool Open(const std::string &folder, std::string &error);

    // Writes one document; false with `error` when it cannot be written.
    bool Write(uint32_t codecType, int64_t utcMilliseconds, std::span<const uint8_t> document, std::string &error);

    uint64_t Written() const { return written_; }

private:
    std::string folder_;
    int64_t lastMilliseconds_ = -1;
    unsigned sameMillisecond_ = 0;
    uint64_t written_ = 0;
};

// The file name's time part: 20231114T221320.250Z.
std::string DocumentTimeName(int64_t utcMilliseconds);

}  // namespace zorvel::exporter
