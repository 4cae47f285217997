#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "header/decode_header.h"
#include "zorvel.h"

namespace {

constexpr size_t kBehindData = offsetof(PacketInfo, headerLength);
static_assert((sizeof(PacketInfo) - kBehindData) % 4 == 0);

// Everything behind `data`, cleared in 4-byte stores that the compiler
// merges into vector stores: a memset of this size becomes a string
// instruction whose start-up costs more than the whole decode.
template <size_t... Word>
void ClearWords(unsigned char *bytes, std::index_sequence<Word...>) noexcept {
    const uint32_t zero = 0;
    (std::memcpy(bytes + kBehindData + 4 * Word, &zero, 4), ...);
}

void ClearBehindData(PacketInfo *info) noexcept {
    ClearWords(reinterpret_cast<unsigned char *>(info),
               std::make_index_sequence<(sizeof(PacketInfo) - kBehindData) / 4>{});
}

}  // namespace

extern "C" ZORVEL_API int32_t Zorvel_Parse(PacketInfo *info) {
    ClearBehindData(info);
    zorvel::TlvArea unused;
    return zorvel::DecodeHeader(info, &unused);
}
