// --timeline: packets, bytes, frames, alerts and malformed packets per
// interval of UTC time, for plotting.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "packet_facts.h"

namespace zorvel::inspect {

class Timeline {
public:
    // Intervals start at whole multiples of intervalMilliseconds since the
    // epoch, so every part of a run cuts time at the same places. With 0 (or
    // less) there is no timeline: packets are not counted and cost nothing.
    explicit Timeline(int64_t intervalMilliseconds);

    // A packet with a known time goes to its interval. One without (every
    // malformed packet) goes to the interval of the last packet before it
    // that had one, or, when none came before, to the first interval.
    void AddPacket(const PacketFacts &facts);

    // Appends what `later` counted over the bytes that follow this one's: the
    // result is what one timeline fed with both in turn would hold.
    void Merge(const Timeline &later);

    // One object a line, in time order; intervals without packets are left
    // out. A run whose packets all lack a time gives one line with start null.
    std::vector<nlohmann::ordered_json> Lines() const;
    std::string Text() const;

private:
    struct Bucket {
        std::array<uint64_t, 4> packets{};  // index: ZORVEL_MEDIA_* value
        std::array<uint64_t, 4> bytes{};
        uint64_t videoFrames = 0;
        std::array<uint64_t, 4> alerts{};  // windows, polygons, temperature, digital outputs
        uint64_t malformed = 0;
        bool empty() const;
        void Add(const PacketFacts &facts);
        void Add(const Bucket &other);
    };

    nlohmann::ordered_json LineOf(const Bucket &bucket, const int64_t *start) const;

    int64_t interval_;
    std::map<int64_t, Bucket> buckets_;  // by interval index
    Bucket *last_ = nullptr;             // the last packet's with a known time, in stream order
    int64_t lastStart_ = 0;              // where its interval begins, in milliseconds
    Bucket leading_;                     // packets before any with a known time
};

}  // namespace zorvel::inspect
