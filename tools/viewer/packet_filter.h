// Which packets the inspector shows and counts: --class, --codec, --alerts,
// --since and --until. Skipped bytes and truncated ends are always shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packet_report.h"

namespace zorvel::inspect {

struct PacketFilter {
    std::vector<uint32_t> classes;      // ZORVEL_MEDIA_*; empty: every class
    std::vector<std::string> codecs;    // Zorvel_CodecName spellings; empty: every codec
    bool alertsOnly = false;
    std::optional<int64_t> since;       // UTC seconds, inclusive
    std::optional<int64_t> until;       // UTC seconds, inclusive

    // A filter on a property passes only packets that have it: a malformed
    // packet has no class, codec, time or alert, so any filter hides it.
    bool Any() const { return !classes.empty() || !codecs.empty() || alertsOnly || since || until; }
    bool Passes(const DecodedPacket &decoded) const;
};

}  // namespace zorvel::inspect
