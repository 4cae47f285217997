#include "header/codec_table.h"

#include <array>
#include <bit>
#include <cstddef>
#include <iterator>

#include "byte_view.h"
#include "header/codec_by_value.h"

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

// A code as the big-endian word of its four bytes.
constexpr uint32_t Word(const char *code) noexcept {
    return (uint32_t{static_cast<uint8_t>(code[0])} << 24) |
           (uint32_t{static_cast<uint8_t>(code[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(code[2])} << 8) | uint32_t{static_cast<uint8_t>(code[3])};
}

// The perfect hash of the header (CodecSlotOf), with each code's row.
struct Slot {
    uint32_t word;  // the code that lives here, or one that cannot
    uint8_t index;  // its row in kCodecs
};

constexpr auto kSlots = [] {
    std::array<Slot, size_t{1} << kCodecSlotBits> slots{};
    std::array<bool, slots.size()> used{};
    for (auto &slot : slots) {
        slot = Slot{0, 0};
    }
    for (size_t i = 0; i < std::size(kCodecs); ++i) {
        const uint32_t word = Word(kCodecs[i].code);
        slots[CodecSlotOf(word)] = Slot{word, static_cast<uint8_t>(i)};
        used[CodecSlotOf(word)] = true;
    }
    // An empty slot holds a code that hashes elsewhere, so no word that
    // reaches it compares equal.
    for (size_t s = 0; s < slots.size(); ++s) {
        if (!used[s]) {
            const uint32_t first = Word(kCodecs[0].code), second = Word(kCodecs[1].code);
            slots[s] = Slot{CodecSlotOf(first) != s ? first : second, 0};
        }
    }
    return slots;
}();

constexpr bool EveryCodeFound() noexcept {
    for (size_t i = 0; i < std::size(kCodecs); ++i) {
        const Slot &slot = kSlots[CodecSlotOf(Word(kCodecs[i].code))];
        // Two codes with one value ("G711", "PCMU") still need rows of their own.
        if (slot.index != i || slot.word != Word(kCodecs[i].code)) {
            return false;
        }
    }
    return true;
}
static_assert(EveryCodeFound(), "two codes share a hash slot: choose another kCodecMultiplier");

// No code's last three characters are the first three of a code: so the
// second byte of a header with a known code never starts a header with a
// known code (its code would be bytes 5 to 8), which lets the stream reader
// leave that position out of its search inside a packet.
constexpr bool NoCodeEndsWhereOneBegins() noexcept {
    for (const CodecEntry &tail : kCodecs) {
        for (const CodecEntry &head : kCodecs) {
            if (tail.code[1] == head.code[0] && tail.code[2] == head.code[1] &&
                tail.code[3] == head.code[2]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(NoCodeEndsWhereOneBegins(),
              "the stream reader's search inside packets skips a header's second byte");

constexpr auto kWords = [] {
    std::array<uint32_t, kSlots.size()> words{};
    for (size_t s = 0; s < kSlots.size(); ++s) {
        words[s] = kSlots[s].word;
    }
    return words;
}();

// Values by their bits: nearly every value is a single bit, found by its
// position; the few of several bits ("DMYV", "DMYA") are compared in turn.
// Where two codes share a value the first row wins, as in a walk of the table.
constexpr uint8_t kNoRow = 0xFF;

// std::has_single_bit may become a call to a population count routine on a
// build for the oldest x86-64: this is two instructions everywhere.
constexpr bool SingleBit(uint32_t value) noexcept { return value != 0 && (value & (value - 1)) == 0; }
static_assert(std::size(kCodecs) < kNoRow);

constexpr auto kRowOfBit = [] {
    std::array<uint8_t, 32> rows{};
    for (auto &row : rows) {
        row = kNoRow;
    }
    for (size_t i = std::size(kCodecs); i-- > 0;) {
        if (SingleBit(kCodecs[i].value)) {
            rows[static_cast<size_t>(std::countr_zero(kCodecs[i].value))] = static_cast<uint8_t>(i);
        }
    }
    return rows;
}();

constexpr size_t kSeveralBitRows = [] {
    size_t count = 0;
    for (const CodecEntry &row : kCodecs) {
        count += SingleBit(row.value) ? 0 : 1;
    }
    return count;
}();

constexpr auto kRowsOfSeveralBits = [] {
    std::array<uint8_t, kSeveralBitRows> rows{};
    size_t next = 0;
    for (size_t i = 0; i < std::size(kCodecs); ++i) {
        if (!SingleBit(kCodecs[i].value)) {
            rows[next++] = static_cast<uint8_t>(i);
        }
    }
    return rows;
}();

}  // namespace

extern const std::array<uint32_t, size_t{1} << kCodecSlotBits> kCodecSlotWords = kWords;

const CodecEntry *FindCodecByValue(uint32_t value) noexcept {
    if (SingleBit(value)) {
        const uint8_t row = kRowOfBit[static_cast<size_t>(std::countr_zero(value))];
        return row != kNoRow ? &kCodecs[row] : nullptr;
    }
    for (const uint8_t row : kRowsOfSeveralBits) {
        if (kCodecs[row].value == value) {
            return &kCodecs[row];
        }
    }
    return nullptr;
}

const CodecEntry *FindCodec(const uint8_t *code) noexcept {
    const uint32_t word = LoadBigEndian32(code);
    const Slot &slot = kSlots[CodecSlotOf(word)];
    return slot.word == word ? &kCodecs[slot.index] : nullptr;
}

std::span<const CodecEntry> CodecRows() noexcept { return kCodecs; }

}  // namespace zorvel
