// What the command line chose, shared by every pass over the inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packet_decode.h"
#include "packet_filter.h"
#include "packet_json.h"

namespace zorvel::inspect {

enum class Format { json, text };

struct InspectOptions {
    std::vector<std::string> inputs;
    Format format = Format::json;
    bool tlv = false;
    bool summary = false;
    double pauseSeconds = 2.0;     // --pause
    double timelineSeconds = 0.0;  // --timeline; 0: none
    std::string reportPage;        // --report; empty: none
    size_t reportPictures = 60;    // --report-pictures
    bool Totals() const { return summary || timelineSeconds > 0 || !reportPage.empty(); }
    size_t documentLimit = 1024;
    choices::PacketFilter filter;
    ZoneRule rule = ZoneRule::packet_date;
    uint64_t maxPacket = uint64_t{64} << 20;
    unsigned jobs = 1;
    bool searchInsidePackets = true;  // --no-search turns it off
    bool follow = false;              // --follow
    double idleSeconds = 0;           // --idle; 0: never
};

}  // namespace zorvel::inspect
