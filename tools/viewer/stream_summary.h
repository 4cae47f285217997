// Totals over every input of one run, for --summary.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packet_report.h"

namespace zorvel::inspect {

class StreamSummary {
public:
    void AddPacket(const Packet &packet, const DecodedPacket &decoded);
    void AddSkipped(const std::string &input, uint64_t offset, uint64_t size, int32_t reason);
    void AddTruncation(const std::string &input, uint64_t offset, uint64_t missing);

    // Adds the totals of a later part of the stream.
    void Merge(const StreamSummary &later);

    Json ToJson() const;
    std::string ToText() const;

private:
    struct Tally {
        uint64_t packets = 0;
        uint64_t bytes = 0;
    };
    static Json TallyJson(const Tally &tally);

    struct CodecTally {
        uint32_t code;  // header bytes 4 to 7, big-endian
        std::string name;
        std::string media;
        Tally tally;
    };

    Tally all_;
    Tally malformed_;
    // A stream holds a handful of codecs: a short list searched by the
    // four code bytes costs less per packet than a map keyed by text.
    std::vector<CodecTally> byCodec_;
    std::optional<uint32_t> firstUtc_;
    std::optional<uint32_t> lastUtc_;
    Json skipped_ = Json::array();
    Json truncated_ = Json::array();
};

}  // namespace zorvel::inspect
