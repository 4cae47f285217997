// What the inspector does with each event of a stream (a packet, skipped
// bytes, a truncated end): filter, decode, print or count. One handler per
// input, or per piece of an input under --jobs; what it produced waits in
// order until WriteTo, so pieces decoded apart come out as one pass would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host_zone_at_packet_time.h"
#include "inspect_options.h"
#include "packet_json.h"
#include "packet_report.h"
#include "stream_summary.h"

namespace zorvel::inspect {

class EventHandler {
public:
    // `name`: the input as messages name it; `tag`: set when lines carry it.
    EventHandler(const InspectOptions &options, std::string name, const std::string *tag);

    void OnPacket(uint64_t offset, const uint8_t *bytes, size_t available);
    // `reason`: the diagnosis of the bytes where a packet was expected, or
    // ZORVEL_REASON_NONE when not known.
    void OnSkipped(uint64_t offset, uint64_t size, int32_t reason);
    // `packetSize`: 4 + L of the cut-off packet, 0 when its length word did not arrive.
    void OnTruncated(uint64_t offset, uint64_t present, uint64_t packetSize);

    // Malformed packets, skipped bytes or a truncated end so far.
    bool Damaged() const { return damaged_; }
    // Standard output's part and standard error's, in the order they came.
    void WriteTo(std::FILE *out, std::FILE *err);

    StreamSummary &Summary() { return summary_; }

private:
    void Message(const std::string &text);
    void TextLine(std::string_view line);

    struct Piece {
        std::string out;
        std::string err;
    };

    const InspectOptions &options_;
    std::string name_;
    LineOptions lineOptions_;
    HostZoneAtPacketTime zone_;
    Packet packet_;
    DecodedPacket decoded_;
    JsonLines json_;          // lines not yet written, as JSON
    std::string text_;        // or as text
    std::vector<Piece> done_; // earlier output, each part ended by a message
    StreamSummary summary_;
    bool damaged_ = false;
};

}  // namespace zorvel::inspect
