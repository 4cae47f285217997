// The damage a stream is given for tests (--damage RULE):
//   flip:packet=N,byte=B[,mask=M]   byte B of packet N XOR M (default 0xff)
//   drop:packet=N[,byte=B][,bytes=C] the whole packet; or C bytes (default 1) from byte B
//   insert:packet=N,bytes=C[,byte=B] C bytes before byte B (default 0, before the packet)
//   random:seed=S,rate=R[,kinds=flip+drop+insert]
//                                   each packet byte, with probability R: one bit
//                                   flipped, the byte dropped, or a byte inserted before it
// Packets count from 0 in the order they are sent: across the recordings
// and the rounds of --loop. Numbers are decimal or 0x hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvel::serve {

enum class DamageKind { flip, drop, insert, random };

struct DamageRule {
    DamageKind kind = DamageKind::flip;
    uint64_t packet = 0;
    uint64_t byte = 0;
    bool byteGiven = false;
    uint64_t count = 0;  // drop, insert: bytes; drop 0: the whole packet
    uint8_t mask = 0xff;
    uint64_t seed = 0;
    double rate = 0;
    bool randomFlip = true, randomDrop = true, randomInsert = true;
};

// Reads one RULE; on a fault returns false with `error` saying what is wrong.
bool ParseDamageRule(const std::string &text, DamageRule &rule, std::string &error);

}  // namespace zorvel::serve
