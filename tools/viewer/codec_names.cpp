/*
 * Maps codec values to fixed strings for printing, by exact match in a table for the name and by
 * bit ranges for the media class.
 */
#include "codec_names.h"

#include <zorvel.h>

namespace zorvel::inspect {

std::string_view CodecName(uint32_t codecType) {
    struct Row {
        uint32_t value;
        std::string_view name;
    };
    static constexpr Row kRows[] = {
        {CodecJpeg, "CodecJpeg"}, {CodecH263, "CodecH263"}, {CodecMp4v, "CodecMp4v"},
        {CodecH264, "CodecH264"}, {CodecH265, "CodecH265"}, {CodecDmyv, "CodecDmyv"},
        {Codec7221, "Codec7221"}, {Codec729a, "Codec729a"}, {CodecAac, "CodecAac"},
        {CodecGamr, "CodecGamr"}, {CodecSamr, "CodecSamr"}, {CodecG711, "CodecG711"},
        {CodecPcma, "CodecPcma"}, {CodecG726, "CodecG726"}, {CodecDmya, "CodecDmya"},
        {CodecMetx, "CodecMetx"}, {CodecMetj, "CodecMetj"},
    };
    // The views point to string literals, so callers may keep them.
    for (const Row &row : kRows) {
        if (row.value == codecType) {
            return row.name;
        }
    }
    return "unknown";
}

std::string_view MediaClassName(uint32_t codecType) {
    // The order decides: 0x0108 has bits in both bytes and counts as audio.
    if (codecType & 0xFF00u) {
        return "audio";
    }
    if (codecType & 0x00FFu) {
        return "video";
    }
    // Reached only when the low 16 bits are all zero.
    if (codecType == CodecMetx || codecType == CodecMetj) {
        return "metadata";
    }
    return "other";
}

}  // namespace zorvel::inspect
