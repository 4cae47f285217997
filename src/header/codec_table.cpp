#include "header/codec_table.h"

#include <cstring>

#include "zorvel.h"

namespace zorvel {
namespace {

constexpr CodecEntry kCodecs[] = {
    {{'j', 'p', 'e', 'g'}, CodecJpeg, 0, 0},
    {{'h', '2', '6', '3'}, CodecH263, 0, 0},
    {{'m', 'p', '4', 'v'}, CodecMp4v, 0, 0},
    {{'h', '2', '6', '4'}, CodecH264, 0, 0},
    {{'h', '2', '6', '5'}, CodecH265, 0, 0},
    {{'D', 'M', 'Y', 'V'}, CodecDmyv, 0, 0},
    {{'7', '2', '2', '1'}, Codec7221, 16000, 1},
    {{'7', '2', '9', 'A'}, Codec729a, 8000, 1},
    {{'a', 'a', 'c', ' '}, CodecAac, 0, 0},
    {{'G', 'A', 'M', 'R'}, CodecGamr, 8000, 1},
    {{'S', 'A', 'M', 'R'}, CodecSamr, 8000, 1},
    {{'G', '7', '1', '1'}, CodecG711, 8000, 1},
    {{'P', 'C', 'M', 'U'}, CodecG711, 8000, 1},
    {{'P', 'C', 'M', 'A'}, CodecPcma, 8000, 1},
    {{'G', '7', '2', '6'}, CodecG726, 0, 0},
    {{'D', 'M', 'Y', 'A'}, CodecDmya, 8000, 1},
    {{'m', 'e', 't', 'x'}, CodecMetx, 0, 0},
    {{'m', 'e', 't', 'j'}, CodecMetj, 0, 0},
};

}  // namespace

const CodecEntry *FindCodec(const uint8_t *code) noexcept {
    for (const CodecEntry &entry : kCodecs) {
        if (std::memcmp(entry.code, code, 4) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace zorvel
