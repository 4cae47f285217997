/*
 * Turns the text of one damage rule into a filled DamageRule, or into a message saying what is
 * wrong with it. The part before the colon picks the kind and with it the keys that may follow.
 * The KEY=VALUE pairs are first collected as text, so unknown and repeated keys are refused before
 * a value is read. Only then does the switch convert the values the kind needs and check their
 * ranges. A rule is to be used only after a true return, since a fault can leave it partly filled.
 */
#include "damage_rule.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace zorvel::serve {
namespace {

// The whole text must be the number: "12x" fails because strtoull stops before the end, and a
// value past 64 bits fails through errno. `value` is written only on success, so a caller's
// default survives a failure.
bool ReadNumber(const std::string &text, uint64_t &value) {
    // Decimal or 0x hexadecimal: a leading 0 is no octal prefix here, and
    // strtoull's leading space and sign are no part of a number either.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // "0x" alone is too short to count as hexadecimal; it is then read as decimal, stops at the x
    // and is refused below.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        (hex && !std::isxdigit(static_cast<unsigned char>(text[2])))) {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a fault.
    errno = 0;
    char *end = nullptr;
    const unsigned long long read = std::strtoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno != 0 || end != text.c_str() + text.size()) {
        return false;
    }
    value = read;
    return true;
}

}  // namespace

bool ParseDamageRule(const std::string &text, DamageRule &rule, std::string &error) {
    rule = DamageRule{};
    const size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    // The key names serve twice, for the check of each pair and for the list in the error message,
    // so a new key has to be added here and read in the switch.
    const std::map<std::string, std::pair<DamageKind, std::set<std::string>>> kinds = {
        {"flip", {DamageKind::flip, {"packet", "byte", "mask"}}},
        {"drop", {DamageKind::drop, {"packet", "byte", "bytes"}}},
        {"insert", {DamageKind::insert, {"packet", "byte", "bytes"}}},
        {"random", {DamageKind::random, {"seed", "rate", "kinds"}}},
    };
    const auto known = kinds.find(kind);
    // A bare "flip" is found in the map, so the missing colon needs its own test; it also keeps
    // colon + 1 below from wrapping round to 0.
    if (known == kinds.end() || colon == std::string::npos) {
        error = "'" + text + "': a damage is flip:, drop:, insert: or random: followed by KEY=VALUE,...";
        return false;
    }
    rule.kind = known->second.first;
    std::map<std::string, std::string> values;
    const std::string rest = text.substr(colon + 1);
    // The <= lets an empty piece through to the check: "flip:" and a trailing comma both give an
    // empty pair, which has no equals sign and is refused. After the last pair, start is size + 1
    // and the loop ends.
    for (size_t start = 0; start <= rest.size();) {
        size_t comma = rest.find(',', start);
        if (comma == std::string::npos) {
            comma = rest.size();
        }
        const std::string pair = rest.substr(start, comma - start);
        const size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        if (equals == std::string::npos || known->second.second.count(key) == 0) {
            error = "'" + text + "': " + kind + " takes " ;
            for (const std::string &name : known->second.second) {
                error += name + "=, ";
            }
            // Cuts the ", " after the last name; the names come in the set's alphabetical order.
            error.resize(error.size() - 2);
            error += "; not '" + pair + "'";
            return false;
        }
        if (!values.emplace(key, pair.substr(equals + 1)).second) {
            error = "'" + text + "': " + key + " given twice";
            return false;
        }
        start = comma + 1;
    }
    // A missing optional key counts as success and leaves `out` at its default; a missing required
    // key or an unreadable number sets `error` and returns false.
    auto number = [&](const std::string &key, uint64_t &out, bool required) {
        const auto found = values.find(key);
        if (found == values.end()) {
            if (required) {
                error = "'" + text + "': " + kind + " needs " + key + "=";
            }
            return !required;
        }
        if (!ReadNumber(found->second, out)) {
            error = "'" + text + "': " + key + " is not a number: '" + found->second + "'";
            return false;
        }
        return true;
    };
    switch (rule.kind) {
        case DamageKind::flip: {
            // Held in 64 bits so that 0x1ff is refused as too large instead of being cut to 0xff.
            // A mask of 0 is refused because XOR with it changes nothing.
            uint64_t mask = 0xff;
            if (!number("packet", rule.packet, true) || !number("byte", rule.byte, true) ||
                !number("mask", mask, false)) {
                return false;
            }
            if (mask == 0 || mask > 0xff) {
                error = "'" + text + "': mask is 1 to 0xff";
                return false;
            }
            rule.mask = static_cast<uint8_t>(mask);
            rule.byteGiven = true;
            return true;
        }
        case DamageKind::drop:
            if (!number("packet", rule.packet, true) || !number("byte", rule.byte, false) ||
                !number("bytes", rule.count, false)) {
                return false;
            }
            // Tells byte=0 from no byte at all, which `rule.byte` cannot since it is 0 in both
            // cases.
            rule.byteGiven = values.count("byte") != 0;
            // A count of 0 stands for the whole packet, so a written bytes=0 must not reach the
            // rule.
            if (values.count("bytes") != 0 && rule.count == 0) {
                error = "'" + text + "': bytes is at least 1";
                return false;
            }
            // "drop:packet=3,byte=7" drops one byte, while "drop:packet=3" keeps count 0.
            if (rule.byteGiven && rule.count == 0) {
                rule.count = 1;
            }
            return true;
        case DamageKind::insert:
            if (!number("packet", rule.packet, true) || !number("bytes", rule.count, true) ||
                !number("byte", rule.byte, false)) {
                return false;
            }
            // An insertion has a position even when none is written: byte 0, before the packet.
            rule.byteGiven = true;
            if (rule.count == 0 || rule.count > 1 << 20) {
                error = "'" + text + "': bytes is 1 to 1048576";
                return false;
            }
            return true;
        case DamageKind::random: {
            if (!number("seed", rule.seed, true)) {
                return false;
            }
            const auto rate = values.find("rate");
            if (rate == values.end()) {
                error = "'" + text + "': random needs rate=";
                return false;
            }
            char *end = nullptr;
            rule.rate = std::strtod(rate->second.c_str(), &end);
            // Written as a negated range so that "nan", which fails both comparisons, is refused
            // too.
            if (rate->second.empty() || end != rate->second.c_str() + rate->second.size() ||
                !(rule.rate > 0 && rule.rate <= 1)) {
                error = "'" + text + "': rate is a probability above 0 and at most 1: '" + rate->second + "'";
                return false;
            }
            const auto chosen = values.find("kinds");
            if (chosen != values.end()) {
                // All three kinds are on by default; a kinds= list starts from none and turns on
                // those it names.
                rule.randomFlip = rule.randomDrop = rule.randomInsert = false;
                // The added + closes the last name, so "flip+drop" is split by the same search as
                // the rest, and an empty list yields one empty name, which is refused.
                std::string list = chosen->second + "+";
                for (size_t start = 0, plus; (plus = list.find('+', start)) != std::string::npos; start = plus + 1) {
                    const std::string one = list.substr(start, plus - start);
                    // An unknown name also binds to randomInsert here, but the check below returns
                    // before the flag is written.
                    bool &flag = one == "flip"   ? rule.randomFlip
                                 : one == "drop" ? rule.randomDrop
                                                 : rule.randomInsert;
                    if (one != "flip" && one != "drop" && one != "insert") {
                        error = "'" + text + "': kinds are flip, drop and insert joined by +: '" + one + "'";
                        return false;
                    }
                    flag = true;
                }
            }
            return true;
        }
    }
    return false;
}

}  // namespace zorvel::serve
