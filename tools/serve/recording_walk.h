// Walks the recordings of a round through the library's stream reader and
// cuts them into units: the bytes of one packet as the reader took it, or a
// run of bytes where no packet stands (skipped, a truncated end, a claim the
// input ended inside). The units of a recording follow each other without a
// gap or an overlap, so sending them all sends the file as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zorvel.h>

namespace zorvel::serve {

// A recording opened once at the start; every stream reads it with pread.
struct Recording {
    std::string name;
    int fd = -1;
};

struct Unit {
    uint32_t recording = 0;
    uint64_t offset = 0;  // in its recording
    uint64_t size = 0;
    bool packet = false;  // the reader took these bytes as a packet
    bool timed = false;   // the library decoded the packet's time
    int64_t utcMs = 0;    // when timed: UTC time in milliseconds since 1970
};

class RecordingWalk {
public:
    explicit RecordingWalk(const std::vector<Recording> &recordings);
    ~RecordingWalk();
    RecordingWalk(const RecordingWalk &) = delete;
    RecordingWalk &operator=(const RecordingWalk &) = delete;

    enum class Step { unit, end, failed };
    // The next unit of the round; `end` after the last recording's last
    // byte; `failed` with `error` set when a recording cannot be read.
    Step Next(Unit &unit, std::string &error);
    // Back to the first recording's first byte, for the next round.
    void Restart();

private:
    bool NextEvent(std::string &error);  // into event_; false at the recording's end
    bool OpenReader(std::string &error);

    const std::vector<Recording> &recordings_;
    uint32_t current_ = 0;
    ZorvelReader *reader_ = nullptr;
    uint64_t fed_ = 0;  // bytes of the current recording fed
    bool finished_ = false;
    bool pending_ = false;  // event_ is an event not yet turned into a unit
    bool failed_ = false;
    ZorvelStreamEvent event_{};
    std::vector<uint8_t> chunk_;
};

}  // namespace zorvel::serve
