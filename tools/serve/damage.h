// Applies the damage rules to the packets of one stream as they are sent,
// piece by piece, and says in one line a damage what it did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "damage_rule.h"

namespace zorvel::serve {

// Where a piece lies, for the damage and for its lines.
struct PieceSpot {
    uint64_t packet = 0;      // index of the packet in the stream
    uint64_t pieceStart = 0;  // offset of the piece in the packet
    uint64_t packetSize = 0;
    bool last = false;        // the packet's last piece
    const std::string *recording = nullptr;
    uint64_t recordingOffset = 0;  // of the packet in its recording
    uint64_t round = 0;            // 0 for the first pass
};

class Damage {
public:
    Damage(std::vector<DamageRule> rules, std::function<void(const std::string &)> say);

    bool Any() const { return !rules_.empty(); }
    // Appends bytes[0 .. count-1] of a packet, damaged, to `out`.
    void Apply(const PieceSpot &spot, const uint8_t *bytes, size_t count, std::vector<uint8_t> &out);
    // The stream has ended after `packets` packets: says which damage was
    // given for a packet it never reached.
    void End(uint64_t packets);

private:
    struct Random {
        DamageRule rule;
        uint64_t state;
        uint64_t next;  // the packet byte, counted over the stream, damaged next
    };
    std::string Where(const PieceSpot &spot, uint64_t byte, bool withByte) const;
    static uint64_t Gap(Random &random);

    std::vector<DamageRule> rules_;
    std::vector<Random> randoms_;
    std::function<void(const std::string &)> say_;
    uint64_t packetBytes_ = 0;  // packet bytes sent before this piece
};

// splitmix64: small, and the same numbers on every platform.
uint64_t NextRandom(uint64_t &state);

}  // namespace zorvel::serve
