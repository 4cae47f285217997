// One stream of the recordings as a client receives it: every byte of every
// recording in order, each packet due at its time (scaled by --rate), time
// fields moved on in each round of --loop, and the damage of --damage.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "damage.h"
#include "recording_walk.h"

namespace zorvel::serve {

using Clock = std::chrono::steady_clock;

struct StreamSettings {
    double rate = 1;
    bool loop = false;
    std::vector<DamageRule> damage;
};

// When each packet is due. A step back in time, or forward by more than a
// day, is a clock jump: that packet is due right after the one before. Bytes
// without a time are due right after what comes before them.
class Pacer {
public:
    Pacer(Clock::time_point start, double rate) : start_(start), rate_(rate) {}
    Clock::time_point Due(bool timed, int64_t utcMs);

private:
    Clock::time_point start_, anchorWall_, previousDue_;
    double rate_;
    bool anchored_ = false;
    int64_t anchorMs_ = 0, previousMs_ = 0;
};

class PacedStream {
public:
    PacedStream(const std::vector<Recording> &recordings, const StreamSettings &settings, Clock::time_point start,
                std::function<void(const std::string &)> say);

    // False once every byte is taken (never with --loop, unless a round
    // holds no byte or the next round's times would not fit the seconds
    // field) or a recording failed (error() says why).
    bool More();
    // When the next piece is due; call only after More() said true.
    Clock::time_point Due() const { return due_; }
    // Appends the next piece (at most 256 KiB) to `out`; `unitStart` tells
    // whether it begins a packet or a run of bytes between packets.
    bool TakePiece(std::vector<uint8_t> &out, bool &unitStart);
    const std::string &error() const { return error_; }
    uint64_t round() const { return round_; }

private:
    const std::vector<Recording> &recordings_;
    RecordingWalk walk_;
    Pacer pacer_;
    Damage damage_;
    bool loop_;
    bool haveUnit_ = false, ended_ = false, endTold_ = false;
    Unit unit_;
    uint64_t unitTaken_ = 0;
    Clock::time_point due_;
    uint64_t round_ = 0, roundBytes_ = 0;
    int64_t shiftSeconds_ = 0;  // a round moves time on by this much
    bool timeSeen_ = false;
    int64_t earliestMs_ = 0, latestMs_ = 0;
    uint32_t largestSeconds_ = 0;  // of the seconds fields the first round rewrites in the next
    std::function<void(const std::string &)> say_;
    uint64_t packetIndex_ = 0;
    // Bytes read ahead from the file, so that small packets cost no read each.
    bool Fill(uint64_t offset, uint64_t count);
    std::vector<uint8_t> block_;
    uint32_t blockRecording_ = 0;
    uint64_t blockStart_ = 0, blockSize_ = 0;
    std::vector<uint8_t> scratch_;
    std::string error_;
};

}  // namespace zorvel::serve
