#include "stream/candidate_scan.h"

#include <array>
#include <cstring>

#include "header/codec_table.h"
#include "zorvel.h"

#if defined(__x86_64__)
#  include <immintrin.h>
#  define ZORVEL_SCAN_X86 1
#else
#  define ZORVEL_SCAN_X86 0
#endif

namespace zorvel::stream {

namespace {

constexpr char kFirstCharacters[] = {'j', 'h', 'm', 'D', '7', 'a', 'G', 'S', 'P'};

// The first characters of the codes differ in their low six bits: a byte is
// one when it equals the entry its low six bits pick. The other entries
// differ from their index there, so that no byte equals them.
alignas(64) constexpr auto kFirstTable = [] {
    std::array<uint8_t, 64> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(i ^ 1);
    }
    for (const char c : kFirstCharacters) {
        table[static_cast<uint8_t>(c) & 0x3F] = static_cast<uint8_t>(c);
    }
    return table;
}();
static_assert([] {
    for (const char c : kFirstCharacters) {
        if (kFirstTable[static_cast<uint8_t>(c) & 0x3F] != static_cast<uint8_t>(c)) {
            return false;  // two first characters share their low six bits
        }
    }
    return true;
}());

}  // namespace

bool MayStartCodec(uint8_t first) noexcept { return kFirstTable[first & 0x3F] == first; }

namespace {

constexpr size_t kNoStart = ~size_t{0};

// The first lane of mask (positions base + bit) where a known start is,
// or kNoStart.
inline size_t FirstKnownStart(const uint8_t *bytes, size_t base, uint64_t mask) noexcept {
    for (; mask != 0; mask &= mask - 1) {
        const size_t i = base + static_cast<size_t>(__builtin_ctzll(mask));
        if (KnownStart(bytes + i)) {
            return i;
        }
    }
    return kNoStart;
}


[[maybe_unused]] size_t ScanBytes(const uint8_t *bytes, size_t from, size_t count) noexcept {
    for (size_t i = from; i < count; ++i) {
        if (bytes[i] == 0 && MayStartCodec(bytes[i + 4]) && KnownStart(bytes + i)) {
            return i;
        }
    }
    return count;
}

#if ZORVEL_SCAN_X86
// Lanes of a block at i that may start a candidate: a zero byte with a
// known codec's first character four bytes on. The last block is tested
// whole too, its lanes at or past count masked off: bytes up to
// count + 18 may be read, which covers the codes of a 16-byte block always
// and of a 32-byte one when at least 17 positions are left.
inline unsigned CandidatesSse2(const uint8_t *p) noexcept {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i zero = _mm_cmpeq_epi8(block, _mm_setzero_si128());
    if (_mm_movemask_epi8(zero) == 0) {
        return 0;
    }
    const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4));
    __m128i first = _mm_setzero_si128();
    for (const char c : kFirstCharacters) {
        first = _mm_or_si128(first, _mm_cmpeq_epi8(codes, _mm_set1_epi8(c)));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(zero, first)));
}

// 16 positions at a time for a zero byte, and only a block with one also
// for the character, so that random payload (a zero byte every 256) and the
// zero bytes of the block after a header rarely leave the vector loop.
size_t ScanSse2(const uint8_t *bytes, size_t count) noexcept {
    size_t i = 0;
    for (; i < count; i += 16) {
        unsigned mask = CandidatesSse2(bytes + i);
        if (count - i < 16) {
            mask &= (1u << (count - i)) - 1;
        }
        if (mask != 0) {
            const size_t found = FirstKnownStart(bytes, i, mask);
            if (found != kNoStart) {
                return found;
            }
        }
    }
    return count;
}

// The first characters by nibbles: a byte is one when the bit its high
// nibble picks (3, 4, 5, 6: bits 0 to 3) is set for its low nibble.
__attribute__((target("avx2"))) inline uint32_t CandidatesAvx2(const uint8_t *p) noexcept {
    // No early way out for a block without a zero byte: in payload a zero
    // byte comes every 256 bytes or so, and a branch that random costs more
    // than the lookups it would spare.
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i zero = _mm256_cmpeq_epi8(block, _mm256_setzero_si256());
    const __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 4));
    //                                  lo: 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    const __m256i byLow = _mm256_setr_epi8(4, 8, 0, 4, 2, 0, 0, 3, 8, 0, 8, 0, 0, 8, 0, 0,
                                           4, 8, 0, 4, 2, 0, 0, 3, 8, 0, 8, 0, 0, 8, 0, 0);
    const __m256i byHigh = _mm256_setr_epi8(0, 0, 0, 1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_shuffle_epi8(byLow, _mm256_and_si256(codes, nibble));
    const __m256i high =
        _mm256_shuffle_epi8(byHigh, _mm256_and_si256(_mm256_srli_epi16(codes, 4), nibble));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(none, zero)));
}

// The same, 32 positions at a time, on processors that have AVX2, 64 per
// step while nothing is found.
__attribute__((target("avx2"))) size_t ScanAvx2(const uint8_t *bytes, size_t count) noexcept {
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        // Bytes fed in place come from memory, not from a copy just made.
        _mm_prefetch(reinterpret_cast<const char *>(bytes + i + 1024), _MM_HINT_T0);
        const uint64_t mask = uint64_t{CandidatesAvx2(bytes + i)} |
                              uint64_t{CandidatesAvx2(bytes + i + 32)} << 32;
        if (mask != 0) {
            const size_t found = FirstKnownStart(bytes, i, mask);
            if (found != kNoStart) {
                return found;
            }
        }
    }
    for (; i + 17 <= count; i += 32) {
        uint32_t mask = CandidatesAvx2(bytes + i);
        if (count - i < 32) {
            mask &= (uint32_t{1} << (count - i)) - 1;
        }
        if (mask != 0) {
            const size_t found = FirstKnownStart(bytes, i, mask);
            if (found != kNoStart) {
                return found;
            }
        }
    }
    if (i >= count) {
        return count;
    }
    if (count >= 18) {
        // The last positions in one block that ends where the readable
        // bytes do (positions before i in it were looked at already).
        const size_t j = count - 18;
        const uint32_t mask = CandidatesAvx2(bytes + j) & (((uint32_t{1} << 18) - 1) & ~((uint32_t{1} << (i - j)) - 1));
        const size_t found = FirstKnownStart(bytes, j, mask);
        return found != kNoStart ? found : count;
    }
    return i + ScanSse2(bytes + i, count - i);
}

#define ZORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi,bmi2")))

// The same test 64 positions at a time. A short packet's last positions
// take one load under a mask instead of a tail loop: masked-off lanes are
// not read, so the load may start a block that runs past the readable
// bytes.
ZORVEL_AVX512 inline uint64_t CandidatesAvx512(const uint8_t *p, __mmask64 lanes) noexcept {
    const __m512i block = _mm512_maskz_loadu_epi8(lanes, p);
    const __mmask64 zero = _mm512_mask_testn_epi8_mask(lanes, block, block);
    const __m512i codes = _mm512_maskz_loadu_epi8(lanes, p + 4);
    const __m512i table = _mm512_load_si512(kFirstTable.data());
    const __m512i expected = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, codes, table);
    return _mm512_mask_cmpeq_epi8_mask(zero, codes, expected);
}

ZORVEL_AVX512 size_t ScanAvx512(const uint8_t *bytes, size_t count) noexcept {
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        _mm_prefetch(reinterpret_cast<const char *>(bytes + i + 1024), _MM_HINT_T0);
        const uint64_t mask = CandidatesAvx512(bytes + i, ~__mmask64{0});
        if (mask != 0) {
            const size_t found = FirstKnownStart(bytes, i, mask);
            if (found != kNoStart) {
                return found;
            }
        }
    }
    if (i < count) {
        const auto lanes = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(count - i));
        const size_t found = FirstKnownStart(bytes, i, CandidatesAvx512(bytes + i, lanes));
        if (found != kNoStart) {
            return found;
        }
    }
    return count;
}

ZORVEL_AVX512 size_t InStepRunAvx512(const InStepRun &run, uint64_t p, uint8_t *records, size_t stride,
                                     size_t index, size_t capacity, uint64_t *next) noexcept {
    const size_t from = index;
    while (index < capacity && run.end - p >= 20) {
        const uint8_t *header = run.window + (p - run.base);
        if (!KnownStart(header)) {
            break;
        }
        const uint64_t size = uint64_t{4} + LoadBigEndian32(header);
        if (size > run.maxPacketSize || run.end - p < size + 19) {
            break;
        }
        const uint64_t skip = p == run.prescanOffset ? run.prescanTo - p : 2;
        const uint8_t *bytes = header + skip;
        const size_t count = static_cast<size_t>(size - skip);
        size_t i = 0;
        bool inside = false;
        for (; i + 64 <= count && !inside; i += 64) {
            _mm_prefetch(reinterpret_cast<const char *>(bytes + i + 1024), _MM_HINT_T0);
            const uint64_t mask = CandidatesAvx512(bytes + i, ~__mmask64{0});
            inside = mask != 0 && FirstKnownStart(bytes, i, mask) != kNoStart;
        }
        if (!inside && i < count) {
            const auto lanes = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(count - i));
            const uint64_t mask = CandidatesAvx512(bytes + i, lanes);
            inside = mask != 0 && FirstKnownStart(bytes, i, mask) != kNoStart;
        }
        if (inside) {
            break;
        }
        auto &event = *reinterpret_cast<ZorvelStreamEvent *>(records + index * stride);
        event.structSize = static_cast<uint32_t>(stride);
        event.kind = ZORVEL_EVENT_PACKET;
        event.offset = p;
        event.size = size;
        event.missing = 0;
        event.packet = const_cast<uint8_t *>(header);
        event.packetBytes = size;
        event.claimed = 0;
        event.reason = 0;
        event.isPrefix = 0;
        ++index;
        p += size;
    }
    *next = p;
    return index - from;
}

#else
size_t ScanPlain(const uint8_t *bytes, size_t count) noexcept { return ScanBytes(bytes, 0, count); }
#endif

}  // namespace

InStepRunner FastInStepRunner() noexcept {
#if ZORVEL_SCAN_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("bmi2")) {
        return InStepRunAvx512;
    }
#endif
    return nullptr;
}

CandidateScans AvailableCandidateScans() noexcept {
    CandidateScans scans;
#if ZORVEL_SCAN_X86
    __builtin_cpu_init();
    // Best first.
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("bmi2")) {
        scans.scan[scans.count++] = ScanAvx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        scans.scan[scans.count++] = ScanAvx2;
    }
    scans.scan[scans.count++] = ScanSse2;
#else
    scans.scan[scans.count++] = ScanPlain;
#endif
    return scans;
}

}  // namespace zorvel::stream
