#include "header/codec_table.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "byte_view.h"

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

// Codes compared as one 32-bit word each: the lookup runs once a packet.
constexpr uint32_t Word(const char *code) noexcept {
    return (uint32_t{static_cast<uint8_t>(code[0])} << 24) |
           (uint32_t{static_cast<uint8_t>(code[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(code[2])} << 8) | uint32_t{static_cast<uint8_t>(code[3])};
}

constexpr auto kCodecWords = [] {
    std::array<uint32_t, std::size(kCodecs)> words{};
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = Word(kCodecs[i].code);
    }
    return words;
}();

}  // namespace

const CodecEntry *FindCodec(const uint8_t *code) noexcept {
    const uint32_t word = ReadBigEndian32(code, 4);
    for (size_t i = 0; i < kCodecWords.size(); ++i) {
        if (kCodecWords[i] == word) {
            return &kCodecs[i];
        }
    }
    return nullptr;
}

std::span<const CodecEntry> CodecRows() noexcept { return kCodecs; }

}  // namespace zorvel
