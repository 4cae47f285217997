// The floor of a header decode: reading its bytes and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvel::bench {

// The sum of bytes[0, count). Compiled on its own with -O3 -march=native
// (bench/CMakeLists.txt), so the compiler vectorises the loop.
uint32_t SumBytes(const uint8_t *bytes, size_t count) noexcept;

}  // namespace zorvel::bench
