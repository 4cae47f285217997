// Counts the calls of the C runtime's allocation functions that this
// program replaces (malloc, calloc, realloc and the aligned forms), from the
// program itself and from every library it loads.
#pragma once

#include <cstddef>

namespace zorvel::test {

void StartCountingAllocations();
size_t StopCountingAllocations();  // calls since the start

// From now on malloc, calloc and realloc refuse (return null for) requests
// above `bytes`, until AllowAllocations(); as memory that runs out would.
void RefuseAllocationsAbove(size_t bytes);
void AllowAllocations();

template <typename Call>
size_t AllocationsOf(Call &&call) {
    StartCountingAllocations();
    call();
    return StopCountingAllocations();
}

}  // namespace zorvel::test
