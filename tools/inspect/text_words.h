// Small pieces of the text forms: quoted codes (counted nouns: counted_nouns.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvel::inspect {

// A four-character code as the text form shows it: in quotes when it holds a
// space, so "aac " keeps its last character in sight.
inline std::string ShownCode(std::string_view code) {
    if (code.find(' ') == std::string_view::npos) {
        return std::string(code);
    }
    return "\"" + std::string(code) + "\"";
}

}  // namespace zorvel::inspect
