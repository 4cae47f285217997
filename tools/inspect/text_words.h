// Small pieces of the text forms: counted nouns and quoted codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvel::inspect {

// "1 packet", "2 packets", "0 packets"; plural is the noun's plural when it
// is not the noun plus "s".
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

// A four-character code as the text form shows it: in quotes when it holds a
// space, so "aac " keeps its last character in sight.
inline std::string ShownCode(std::string_view code) {
    if (code.find(' ') == std::string_view::npos) {
        return std::string(code);
    }
    return "\"" + std::string(code) + "\"";
}

}  // namespace zorvel::inspect
