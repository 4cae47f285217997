#include "recording_walk.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "read_at.h"

namespace zorvel::serve {
namespace {

constexpr size_t kChunk = 256 * 1024;

// The packet's UTC time, by the library's extended parse with the time rule
// of the packet's own date (as the inspector reads it); false when the
// library refuses the packet. The parse writes nothing that matters here:
// the bytes sent are read from the file again, and the reader puts back
// what the parse changed before it looks at the packet once more.
bool PacketTime(uint8_t *packet, int64_t &utcMs) {
    PacketInfoV3 record{};
    record.structSize = ZORVEL_PACKETINFOV3_SIZE;
    record.vuExt.motionWindows = &record.base.motion;
    record.base.data = packet;
    if (Zorvel_ParseV3_AtPacketDate(&record) != ZORVEL_OK) {
        return false;
    }
    utcMs = int64_t{record.utcTimestamp} * 1000 + record.base.milliseconds;
    return true;
}

}  // namespace

RecordingWalk::RecordingWalk(const std::vector<Recording> &recordings)
    : recordings_(recordings), chunk_(kChunk) {}

RecordingWalk::~RecordingWalk() { Zorvel_ReaderDestroy(reader_); }

void RecordingWalk::Restart() {
    Zorvel_ReaderDestroy(reader_);
    reader_ = nullptr;
    current_ = 0;
    pending_ = false;
    failed_ = false;
}

bool RecordingWalk::OpenReader(std::string &error) {
    Zorvel_ReaderDestroy(reader_);
    reader_ = nullptr;
    fed_ = 0;
    finished_ = false;
    if (Zorvel_ReaderCreate(nullptr, &reader_) != ZORVEL_OK) {
        error = "out of memory";
        return false;
    }
    return true;
}

bool RecordingWalk::NextEvent(std::string &error) {
    event_ = ZorvelStreamEvent{};
    event_.structSize = sizeof event_;
    for (;;) {
        if (Zorvel_ReaderNext(reader_, &event_) == 1) {
            return true;
        }
        if (finished_) {
            return false;
        }
        int readError = 0;
        const size_t got = recording::ReadAt(recordings_[current_].fd, fed_, chunk_.data(), chunk_.size(), &readError);
        if (got == 0 && readError != 0) {  // bytes read before a failure are fed first
            error = recordings_[current_].name + ": " + std::strerror(readError);
            failed_ = true;
            return false;
        }
        if (got == 0) {
            Zorvel_ReaderFinish(reader_);
            finished_ = true;
        } else if (Zorvel_ReaderFeed(reader_, chunk_.data(), static_cast<size_t>(got)) != ZORVEL_OK) {
            error = "out of memory";
            failed_ = true;
            return false;
        } else {
            fed_ += static_cast<uint64_t>(got);
        }
    }
}

RecordingWalk::Step RecordingWalk::Next(Unit &unit, std::string &error) {
    if (failed_) {
        return Step::failed;
    }
    while (!pending_) {
        if (current_ >= recordings_.size()) {
            return Step::end;
        }
        if (reader_ == nullptr && !OpenReader(error)) {
            failed_ = true;
            return Step::failed;
        }
        if (NextEvent(error)) {
            pending_ = true;
        } else if (failed_) {
            return Step::failed;
        } else {
            Zorvel_ReaderDestroy(reader_);
            reader_ = nullptr;
            ++current_;
        }
    }
    pending_ = false;
    unit = Unit{};
    unit.recording = current_;
    unit.offset = event_.offset;
    unit.size = event_.size;
    if (event_.kind != ZORVEL_EVENT_PACKET) {
        return Step::unit;  // bytes where no packet stands
    }
    unit.packet = true;
    unit.timed = PacketTime(event_.packet, unit.utcMs);
    // A packet whose claim a later packet contradicts covers only the bytes
    // up to that packet: its DAMAGED event comes next, at the same offset.
    const uint64_t at = event_.offset;
    if (NextEvent(error)) {
        if (event_.kind == ZORVEL_EVENT_DAMAGED && event_.offset == at) {
            unit.size = event_.size;
        } else {
            pending_ = true;
        }
    } else if (failed_) {
        return Step::failed;
    }
    return Step::unit;
}

}  // namespace zorvel::serve
