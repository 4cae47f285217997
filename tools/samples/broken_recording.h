// A recording damaged the ways links and disks damage them, for the tools' guide's
// account of what the inspector does with damage and for its tests.
#pragma once

#include <string>
#include <vector>

#include "sample_streams.h"

namespace zorvel::samples {

struct BrokenRecording {
    std::string fileName;     // inside samples/
    std::string description;
    Bytes bytes;
    // Every packet no damage touched, at its offset in `bytes`: all of them
    // must come out, and no other sound packet.
    std::vector<RecordedPacket> intact;
    // Where a touched packet stood whose header stayed plausible: it comes
    // out too, with the size its length word claims (overlapping the next
    // packet, or as a prefix for a huge claim), malformed when `reason` is set.
    std::vector<RecordedPacket> touched;
};

// Starts inside a packet; then three bytes dropped inside a packet, eleven
// bytes of garbage between two, a length word overwritten with a huge
// value, a flipped bit in a codec code, a length word overwritten with a
// plausible but wrong value, and a lost tail.
BrokenRecording DamagedRecording();

}  // namespace zorvel::samples
