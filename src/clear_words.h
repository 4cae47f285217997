// Clearing a record's fixed stretch of bytes in word stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zorvel {
namespace clear_detail {

template <size_t... Word>
inline void ClearWords(unsigned char *bytes, std::index_sequence<Word...>) noexcept {
    const uint32_t zero = 0;
    (std::memcpy(bytes + 4 * Word, &zero, 4), ...);
}

}  // namespace clear_detail

// Sets bytes[0, Size) to zero. Written as single 4-byte stores, which the
// compiler merges into vector stores: a memset of a record's size becomes a
// library call or a string instruction whose start-up costs more than the
// decode it precedes.
template <size_t Size>
inline void ClearBytes(void *bytes) noexcept {
    static_assert(Size % 4 == 0);
    clear_detail::ClearWords(static_cast<unsigned char *>(bytes), std::make_index_sequence<Size / 4>{});
}

}  // namespace zorvel
