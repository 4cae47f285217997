// The four-character codec codes a packet's header bytes 4 to 7 may hold,
// and the codec value each one stands for, as the options that choose
// packets by codec read them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvel::choices {

struct CodecCode {
    const char *code;     // as it stands in the packet: "aac " with its space
    uint32_t codecType;   // the CodecType value it gives ("G711" and "PCMU": CodecG711)
};

// Every code of the library's codec table, in its order.
std::span<const CodecCode> CodecCodes();

// The codec value of a code as a person types it: case ignored and trailing
// spaces optional on both sides, so "aac", "AAC" and "aac " all give
// CodecAac (no two codes differ only there). Nothing for any other text.
std::optional<uint32_t> CodecOfCode(std::string_view text);

// "jpeg, h263, ..., aac, ..., metj": the codes as a person types them.
std::string CodecCodeList();

}  // namespace zorvel::choices
