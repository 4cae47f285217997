/*
 * Translates between the codec codes a person types and their numeric codec values. One constant
 * table feeds the lookup from text to value, the list of codes for messages, and the view of the
 * rows themselves. Trimming and case folding happen at lookup, so the table keeps each code
 * exactly as it stands in a packet.
 */
#include "codec_codes.h"

#include <array>
#include <cctype>

#include <zorvel.h>

namespace zorvel::choices {
namespace {

constexpr std::array<CodecCode, 18> kCodes = {{
    {"jpeg", CodecJpeg}, {"h263", CodecH263}, {"mp4v", CodecMp4v}, {"h264", CodecH264}, {"h265", CodecH265},
    {"DMYV", CodecDmyv}, {"7221", Codec7221}, {"729A", Codec729a}, {"aac ", CodecAac}, {"GAMR", CodecGamr},
    {"SAMR", CodecSamr}, {"G711", CodecG711}, {"PCMU", CodecG711}, {"PCMA", CodecPcma}, {"G726", CodecG726},
    {"DMYA", CodecDmya}, {"metx", CodecMetx}, {"metj", CodecMetj},
}};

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
        // tolower is undefined for a negative value, which a plain char above 127 may be, hence
        // the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const CodecCode> CodecCodes() { return kCodes; }

std::optional<uint32_t> CodecOfCode(std::string_view text) {
    const std::string_view typed = WithoutTrailingSpaces(text);
    for (const CodecCode &row : kCodes) {
        // Text of spaces alone trims to nothing and names no codec.
        if (!typed.empty() && SameIgnoringCase(typed, WithoutTrailingSpaces(row.code))) {
            return row.codecType;
        }
    }
    return std::nullopt;
}

std::string CodecCodeList() {
    std::string list;
    for (const CodecCode &row : kCodes) {
        list += (list.empty() ? "" : ", ") + std::string(WithoutTrailingSpaces(row.code));
    }
    return list;
}

}  // namespace zorvel::choices
