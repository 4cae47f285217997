/*
 * Finds the codec value for a code typed on the command line, and lists the codes for help texts.
 * Both work from one copy of the library's table, made on first use and only read afterwards, and
 * both drop trailing spaces.
 */
#include "codec_codes.h"

#include <cctype>
#include <vector>

#include <zorvel.hpp>

namespace zorvel::choices {
namespace {

// The library's own table (Zorvel_CodecCount, Zorvel_CodecAt), taken once:
// its names live as long as the library.
const std::vector<CodecCode> &Codes() {
    static const std::vector<CodecCode> codes = [] {
        std::vector<CodecCode> rows;
        for (const zorvel::CodecCode row : zorvel::codec_table()) {
            // Only the pointer is kept, and the lookup later makes a string_view from it, so the
            // name has to end in a null character.
            rows.push_back({row.name.data(), row.codecType});
        }
        return rows;
    }();
    return codes;
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, which a plain char above 127 may be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const CodecCode> CodecCodes() { return Codes(); }

std::optional<uint32_t> CodecOfCode(std::string_view text) {
    const std::string_view typed = WithoutTrailingSpaces(text);
    for (const CodecCode &row : Codes()) {
        // Text that is empty or all spaces matches no row.
        if (!typed.empty() && SameIgnoringCase(typed, WithoutTrailingSpaces(row.code))) {
            return row.codecType;
        }
    }
    return std::nullopt;
}

std::string CodecCodeList() {
    std::string list;
    for (const CodecCode &row : Codes()) {
        list += (list.empty() ? "" : ", ") + std::string(WithoutTrailingSpaces(row.code));
    }
    return list;
}

}  // namespace zorvel::choices
