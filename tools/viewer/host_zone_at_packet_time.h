// Daylight saving of the host's zone judged at a packet's own time.
//
// The library judges the host zone's daylight saving at the time of the
// call, which is right for a live stream. A recording is read later: a July
// packet read in December would get December's rule. For packets that take
// the host's zone the inspector asks the C runtime about the packet's own
// time instead (localtime_r of a UTC time, mktime of a local one).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel::inspect {

struct ZoneAtPacketTime {
    uint32_t local = 0;      // local time of the packet
    uint32_t utc = 0;        // UTC time of the packet
    int32_t utcOffset = 0;   // standard time - UTC, seconds east, at the packet's time
    int32_t dstBias = 0;     // -3600 when daylight saving time was in effect, else 0
};

// One per thread. Remembers recent answers: the packets of a recording
// share a few seconds at a time (a video frame's, the audio's, a
// document's), and the runtime's conversions take a lock every thread
// shares.
class HostZoneAtPacketTime {
public:
    // `packetTimestamp` as header bytes 13 to 16 hold it; `packetIsLocal` as
    // byte 10 bit 5. False when the runtime cannot convert the time.
    bool Judge(uint32_t packetTimestamp, bool packetIsLocal, ZoneAtPacketTime &out);

private:
    struct Entry {
        bool filled = false;
        bool isLocal = false;
        uint32_t timestamp = 0;
        ZoneAtPacketTime answer;
    };
    Entry entries_[64];  // by timestamp and kind
};

}  // namespace zorvel::inspect
