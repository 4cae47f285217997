// --documents DIR: each metadata document as a file of its own, named after
// its packet's UTC time: 20231114T221320.250Z.xml for a metx packet,
// .json for metj. A name already taken (by a document of the same
// millisecond in either form: two cameras, a clock set back, an earlier
// export into the folder) gets -2, -3, ... before the extension: nothing is
// ever replaced. Each document is written whole before it gets its name, in
// a file of no name where the system has them, so an interrupted export
// leaves no partial document and no temporary file.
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

    // Writes one document under the first free name; false with `error`
    // when it cannot be written.
    bool Write(uint32_t codecType, int64_t utcMilliseconds, std::span<const uint8_t> document, std::string &error);

    uint64_t Written() const { return written_; }

private:
    std::string folder_;
    bool unnamed_ = false;    // O_TMPFILE files can be linked in
    std::string lastStem_;    // the last document's time part and suffix:
    unsigned lastSuffix_ = 0; // a run of one millisecond needs no search
    uint64_t written_ = 0;
};

// The file name's time part: 20231114T221320.250Z.
std::string DocumentTimeName(int64_t utcMilliseconds);

}  // namespace zorvel::exporter
