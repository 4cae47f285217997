#include "stream/candidate_scan.h"

#include <cstring>

#if defined(__x86_64__)
#  include <immintrin.h>
#  define ZORVEL_SCAN_X86 1
#else
#  define ZORVEL_SCAN_X86 0
#endif

namespace zorvel::stream {

bool MayStartCodec(uint8_t first) noexcept {
    switch (first) {
    case 'j': case 'h': case 'm': case 'D': case '7': case 'a':
    case 'G': case 'S': case 'P':
        return true;
    default:
        return false;
    }
}

namespace {

constexpr char kFirstCharacters[] = {'j', 'h', 'm', 'D', '7', 'a', 'G', 'S', 'P'};

size_t ScanBytes(const uint8_t *bytes, size_t from, size_t count) noexcept {
    for (size_t i = from; i < count; ++i) {
        if (bytes[i] == 0 && MayStartCodec(bytes[i + 4])) {
            return i;
        }
    }
    return count;
}

#if ZORVEL_SCAN_X86
// 16 positions at a time for a zero byte, and only a block with one also
// for the character, so that random payload (a zero byte every 256) and the
// zero bytes of the block after a header rarely leave the vector loop.
size_t ScanSse2(const uint8_t *bytes, size_t count) noexcept {
    const __m128i zeros = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const __m128i zero = _mm_cmpeq_epi8(block, zeros);
        if (_mm_movemask_epi8(zero) == 0) {
            continue;
        }
        const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + 4));
        __m128i first = _mm_setzero_si128();
        for (const char c : kFirstCharacters) {
            first = _mm_or_si128(first, _mm_cmpeq_epi8(codes, _mm_set1_epi8(c)));
        }
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(zero, first)));
        if (mask != 0) {
            return i + static_cast<unsigned>(__builtin_ctz(mask));
        }
    }
    return ScanBytes(bytes, i, count);
}

// The same, 32 positions at a time, on processors that have AVX2.
__attribute__((target("avx2"))) size_t ScanAvx2(const uint8_t *bytes, size_t count) noexcept {
    const __m256i zeros = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i));
        const __m256i zero = _mm256_cmpeq_epi8(block, zeros);
        if (_mm256_movemask_epi8(zero) == 0) {
            continue;
        }
        const __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i + 4));
        __m256i first = _mm256_setzero_si256();
        for (const char c : kFirstCharacters) {
            first = _mm256_or_si256(first, _mm256_cmpeq_epi8(codes, _mm256_set1_epi8(c)));
        }
        const unsigned mask =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(zero, first)));
        if (mask != 0) {
            return i + static_cast<unsigned>(__builtin_ctz(mask));
        }
    }
    return i + ScanSse2(bytes + i, count - i);
}

using ScanFunction = size_t (*)(const uint8_t *, size_t) noexcept;

ScanFunction ChooseScan() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? ScanAvx2 : ScanSse2;
}
#endif

}  // namespace

size_t NextCandidate(const uint8_t *bytes, size_t count) noexcept {
#if ZORVEL_SCAN_X86
    // Chosen on every call, which costs a few loads: a function-local static
    // would need the C++ runtime's guard functions, which a C program that
    // links the static library does not have.
    return ChooseScan()(bytes, count);
#else
    return ScanBytes(bytes, 0, count);
#endif
}

}  // namespace zorvel::stream
