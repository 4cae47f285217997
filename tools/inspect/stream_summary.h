// Totals over every input of one run, for --summary.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "packet_report.h"

namespace zorvel::inspect {

class StreamSummary {
public:
    void AddPacket(const Packet &packet, const DecodedPacket &decoded);
    void AddTruncation(const std::string &input, uint64_t offset, uint64_t missing);

    Json ToJson() const;
    std::string ToText() const;

private:
    struct Tally {
        uint64_t packets = 0;
        uint64_t bytes = 0;
    };
    static Json TallyJson(const Tally &tally);

    Tally all_;
    Tally malformed_;
    // Maps keep their keys sorted, so walking them gives the same order whatever order the packets
    // came in.
    std::map<std::string, Tally> byCodec_;
    std::map<std::string, Tally> byClass_;
    // Being optional keeps "no time yet" apart from a UTC time of 0.
    std::optional<uint32_t> firstUtc_;
    std::optional<uint32_t> lastUtc_;
    // Starts as an empty array, so a run without truncation still has a list here.
    Json truncated_ = Json::array();
};

}  // namespace zorvel::inspect
