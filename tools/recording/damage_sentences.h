// The sentences the tools write about damage in a recording, one wording
// for the inspector, the exporter and the report page.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include <zorvel.h>

namespace zorvel::recording {

namespace detail {
inline void AppendNumber(std::string &out, uint64_t number) {
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}
}  // namespace detail

// "it covers 120 bytes, its length word claimed 400": a packet whose length
// word a later packet contradicted.
inline void AppendDamagedClaim(std::string &out, uint64_t covered, uint64_t claimed) {
    out += "it covers ";
    detail::AppendNumber(out, covered);
    out += " bytes, its length word claimed ";
    detail::AppendNumber(out, claimed);
}

// "skipped 3 bytes at offset 20: <the reason's text>" (the reason only when
// one is known).
inline void AppendSkipped(std::string &out, uint64_t offset, uint64_t size, int32_t reason) {
    out += "skipped ";
    detail::AppendNumber(out, size);
    out += size == 1 ? " byte at offset " : " bytes at offset ";
    detail::AppendNumber(out, offset);
    if (reason > ZORVEL_REASON_NONE) {
        out += ": ";
        out += Zorvel_ReasonText(reason);
    }
}

// "truncated packet at offset 20: 16 bytes missing".
inline void AppendTruncated(std::string &out, uint64_t offset, uint64_t missing) {
    out += "truncated packet at offset ";
    detail::AppendNumber(out, offset);
    out += ": ";
    detail::AppendNumber(out, missing);
    out += " bytes missing";
}

// "damaged packet at offset 20: it covers 120 bytes, its length word claimed 400".
inline void AppendDamaged(std::string &out, uint64_t offset, uint64_t covered, uint64_t claimed) {
    out += "damaged packet at offset ";
    detail::AppendNumber(out, offset);
    out += ": ";
    AppendDamagedClaim(out, covered, claimed);
}

}  // namespace zorvel::recording
