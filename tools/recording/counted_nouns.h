// Counted nouns in the tools' sentences: "1 packet", "2 packets", "0 bytes".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvel::recording {

// `count` and the noun; the plural is `plural` when given, else the noun
// plus "s".
inline std::string Counted(uint64_t count, std::string_view noun, std::string_view plural = {}) {
    std::string out = std::to_string(count) + " ";
    if (count == 1) {
        out += noun;
    } else if (!plural.empty()) {
        out += plural;
    } else {
        out += noun;
        out += 's';
    }
    return out;
}

}  // namespace zorvel::recording
