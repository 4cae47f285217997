#include "damage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "counted_nouns.h"

namespace zorvel::serve {
namespace {

std::string Hex(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// One change at a byte of the piece, from a rule or drawn at random.
struct Change {
    uint64_t at;  // offset in the packet
    enum { flip, drop, insert } what;
    uint8_t mask = 0;
    uint64_t count = 0;  // drop, insert
    uint64_t seed = 0;   // insert: the bytes' generator
    bool random = false;
};

}  // namespace

uint64_t NextRandom(uint64_t &state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

Damage::Damage(std::vector<DamageRule> rules, std::function<void(const std::string &)> say)
    : rules_(std::move(rules)), say_(std::move(say)) {
    for (const DamageRule &rule : rules_) {
        if (rule.kind == DamageKind::random) {
            Random random{rule, rule.seed, 0};
            random.next = Gap(random);
            randoms_.push_back(random);
        }
    }
}

// Packet bytes passed over before the next damaged one: geometric, so that
// each byte is damaged with probability rate.
uint64_t Damage::Gap(Random &random) {
    if (random.rule.rate >= 1) {
        return 0;
    }
    const double uniform = static_cast<double>((NextRandom(random.state) >> 11) + 1) * 0x1p-53;  // (0, 1]
    const double gap = std::floor(std::log(uniform) / std::log1p(-random.rule.rate));
    return gap >= 1e18 ? uint64_t{1000000000000000000} : static_cast<uint64_t>(gap);
}

std::string Damage::Where(const PieceSpot &spot, uint64_t byte, bool withByte) const {
    std::string text = "packet " + std::to_string(spot.packet);
    if (withByte) {
        text += ", byte " + std::to_string(byte);
    }
    text += " (offset " + std::to_string(spot.recordingOffset + (withByte ? byte : 0)) + " of " + *spot.recording;
    if (spot.round > 0) {
        text += ", round " + std::to_string(spot.round + 1);
    }
    return text + "): ";
}

void Damage::End(uint64_t packets) {
    for (const DamageRule &rule : rules_) {
        if (rule.kind != DamageKind::random && rule.packet >= packets) {
            say_("packet " + std::to_string(rule.packet) + ": nothing done: the stream ended after " +
                 recording::Counted(packets, "packet"));
        }
    }
}

void Damage::Apply(const PieceSpot &spot, const uint8_t *bytes, size_t count, std::vector<uint8_t> &out) {
    const uint64_t start = spot.pieceStart, end = start + count;
    std::vector<Change> changes;
    bool wholeDropped = false;
    for (const DamageRule &rule : rules_) {
        if (rule.kind == DamageKind::random || rule.packet != spot.packet) {
            continue;
        }
        if (rule.kind == DamageKind::drop && !rule.byteGiven) {
            wholeDropped = true;
            if (start == 0) {
                say_(Where(spot, 0, false) + "dropped, all " + std::to_string(spot.packetSize) + " bytes");
            }
            continue;
        }
        // A byte past the packet: said once, at its last piece; an insert may
        // go right after the last byte.
        const uint64_t limit = rule.kind == DamageKind::insert ? spot.packetSize + 1 : spot.packetSize;
        if (rule.byte >= limit) {
            if (spot.last) {
                say_(Where(spot, 0, false) + "nothing done: it has " + std::to_string(spot.packetSize) +
                     " bytes, no byte " + std::to_string(rule.byte));
            }
            continue;
        }
        Change change{rule.byte, Change::flip};
        if (rule.kind == DamageKind::flip) {
            change.mask = rule.mask;
        } else if (rule.kind == DamageKind::drop) {
            change.what = Change::drop;
            change.count = std::min(rule.count, spot.packetSize - rule.byte);
        } else {
            change.what = Change::insert;
            change.count = rule.count;
            change.seed = spot.packet * 0x100000001b3ull + rule.byte;
        }
        // A drop begun in an earlier piece still covers bytes of this one.
        const uint64_t last = change.what == Change::drop ? change.at + change.count : change.at + 1;
        if (last > start && (change.at < end || (change.what == Change::insert && change.at == end && spot.last))) {
            changes.push_back(change);
        }
    }
    for (Random &random : randoms_) {
        while (random.next < packetBytes_ + count) {
            Change change{start + (random.next - packetBytes_), Change::flip, 0, 1, 0, true};
            const uint64_t draw = NextRandom(random.state);
            const bool kinds[3] = {random.rule.randomFlip, random.rule.randomDrop, random.rule.randomInsert};
            const int enabled = kinds[0] + kinds[1] + kinds[2];
            int pick = static_cast<int>(draw % static_cast<uint64_t>(enabled));
            int kind = 0;
            for (; kind < 3; ++kind) {
                if (kinds[kind] && pick-- == 0) {
                    break;
                }
            }
            change.what = kind == 0 ? Change::flip : kind == 1 ? Change::drop : Change::insert;
            change.mask = static_cast<uint8_t>(1u << ((draw >> 8) % 8));
            change.seed = draw >> 16;
            changes.push_back(change);
            random.next += 1 + Gap(random);
        }
    }
    packetBytes_ += count;
    if (wholeDropped) {
        return;
    }
    if (changes.empty()) {
        out.insert(out.end(), bytes, bytes + count);
        return;
    }
    // In the order of their bytes (at one byte, in the order given), walked
    // once: a random rate near 1 gives a change at nearly every byte.
    std::stable_sort(changes.begin(), changes.end(), [](const Change &a, const Change &b) { return a.at < b.at; });
    size_t next = 0;
    uint64_t droppedUntil = 0;  // a drop begun in an earlier piece, or at a byte before
    for (; next < changes.size() && changes[next].at < start; ++next) {
        droppedUntil = std::max(droppedUntil, changes[next].at + changes[next].count);
    }
    auto insertAt = [&](uint64_t at, size_t from, size_t to) {
        for (size_t index = from; index < to; ++index) {
            Change &change = changes[index];
            if (change.what == Change::insert) {
                const size_t first = out.size();
                for (uint64_t i = 0; i < change.count; ++i) {
                    out.push_back(static_cast<uint8_t>(NextRandom(change.seed) >> 56));
                }
                std::string line = Where(spot, at, true) + "inserted " + std::to_string(change.count) + " byte";
                line += change.count == 1 ? " " + Hex(out[first]) : "s";
                say_(line + " before it" + (change.random ? " (random)" : ""));
            }
        }
    };
    for (uint64_t at = start; at < end; ++at) {
        const size_t from = next;
        while (next < changes.size() && changes[next].at == at) {
            ++next;
        }
        uint8_t value = bytes[at - start];
        if (from == next) {
            if (at >= droppedUntil) {
                out.push_back(value);
            }
            continue;
        }
        insertAt(at, from, next);
        for (size_t index = from; index < next; ++index) {
            const Change &change = changes[index];
            if (change.what == Change::drop) {
                droppedUntil = std::max(droppedUntil, at + change.count);
                say_(Where(spot, at, true) + "dropped " +
                     (change.count == 1 ? "it, " + Hex(value) : std::to_string(change.count) + " bytes from it") +
                     (change.random ? " (random)" : ""));
            }
        }
        const bool dropped = at < droppedUntil;
        for (size_t index = from; index < next; ++index) {
            const Change &change = changes[index];
            if (change.what == Change::flip) {
                const uint8_t was = value;
                value = static_cast<uint8_t>(value ^ change.mask);
                if (!dropped) {
                    say_(Where(spot, at, true) + "flipped " + Hex(was) + " to " + Hex(value) +
                         (change.random ? " (random)" : ""));
                }
            }
        }
        if (!dropped) {
            out.push_back(value);
        }
    }
    if (spot.last) {
        insertAt(spot.packetSize, next, changes.size());
    }
}

}  // namespace zorvel::serve
