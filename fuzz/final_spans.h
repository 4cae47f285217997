// The bytes each event of a stream reader finally accounts for: a packet's
// claim until a damaged or truncated event at its offset replaces it. The
// reader promises that these spans partition the stream; the fuzz targets
// and the reader's tests check it on their own event records.
#pragma once

#include <cstdint>
#include <vector>

#include "zorvel.h"

namespace zorvel::fuzz {

struct FinalSpan {
    uint64_t offset, size;
    uint32_t kind;  // ZORVEL_EVENT_*
};

// kindOf(event) gives an event's ZORVEL_EVENT_* kind.
template <typename Events, typename KindOf>
std::vector<FinalSpan> FinalSpans(const Events &events, KindOf kindOf) {
    std::vector<FinalSpan> spans;
    for (const auto &e : events) {
        const uint32_t kind = kindOf(e);
        if ((kind == ZORVEL_EVENT_DAMAGED || kind == ZORVEL_EVENT_TRUNCATED) && !spans.empty() &&
            spans.back().kind == ZORVEL_EVENT_PACKET && spans.back().offset == e.offset) {
            spans.pop_back();  // the claim did not stand
        }
        spans.push_back({e.offset, e.size, kind});
    }
    return spans;
}

// True when the spans follow each other from 0 to size.
inline bool Partitions(const std::vector<FinalSpan> &spans, uint64_t size) {
    uint64_t at = 0;
    for (const FinalSpan &span : spans) {
        if (span.offset != at) {
            return false;
        }
        at += span.size;
    }
    return at == size;
}

}  // namespace zorvel::fuzz
