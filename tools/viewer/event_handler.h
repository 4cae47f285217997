// What the inspector does with each event of a stream (a packet, skipped
// bytes, a truncated end): filter, decode, print or count. One handler per
// input, or per piece of an input under --jobs; what it produced waits in
// order until WriteTo, so pieces decoded apart come out as one pass would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "viewer_options.h"
#include "packet_facts.h"
#include "packet_json.h"
#include "packet_report.h"
#include "stream_summary.h"
#include "timeline.h"

namespace zorvel::inspect {

// What --summary and --timeline count.
struct Totals {
    explicit Totals(const InspectOptions &options);
    void Merge(const Totals &later);

    StreamSummary summary;
    Timeline timeline;
};

class EventHandler {
public:
    // `name`: the input as messages name it, the `ordinal`-th of the run;
    // `tag`: set when lines carry the input's name. `bytes`: the whole
    // input when it is in memory (a mapped file), so that a skipped range
    // can be diagnosed; null for a pipe.
    EventHandler(const InspectOptions &options, uint32_t ordinal, std::string name, const std::string *tag,
                 const uint8_t *bytes = nullptr, uint64_t size = 0);

    void OnPacket(uint64_t offset, const uint8_t *bytes, size_t available);
    void OnSkipped(uint64_t offset, uint64_t size);
    void OnTruncated(uint64_t offset, uint64_t present, uint64_t missing);

    // Malformed packets, skipped bytes or a truncated end so far.
    bool Damaged() const { return damaged_; }
    // Standard output's part and standard error's, in the order they came.
    void WriteTo(std::FILE *out, std::FILE *err);
    // Bytes of output waiting.
    size_t Pending() const;

    Totals &Counted() { return totals_; }

private:
    void Message(const std::string &text);
    void TextLine(size_t from);

    struct Piece {
        std::string out;
        std::string err;
    };

    const InspectOptions &options_;
    std::string name_;
    const uint8_t *input_;
    uint64_t inputSize_;
    LineOptions lineOptions_;
    Packet packet_;
    DecodedPacket decoded_;
    JsonLines json_;          // lines not yet written, as JSON
    std::string text_;        // or as text
    std::vector<Piece> done_; // earlier output, each part ended by a message
    Totals totals_;
    bool damaged_ = false;
};

}  // namespace zorvel::inspect
