// What the units of the mixed-mode program share: one visitor type, used by
// units built with and without exceptions and as C++17 and C++20.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorvel.h"

namespace mixed_modes {

struct Tally {
    int calls = 0;
    bool throwAtSecond = false;
};

// Counts a call; throws at the second one when asked. Defined in the main
// unit, which is built with exceptions.
bool Observe(Tally &tally, uint32_t tag);

struct CountingVisitor {
    Tally *tally;
    bool operator()(const TlvElement &element) const { return Observe(*tally, element.tag); }
};

struct UnitReport {
    int32_t status = 1;  // of for_each_element, as an integer
    int calls = 0;
    bool caught = false;  // the visitor's exception reached the unit
    const char *packetViewType = "";
};

// One walk function per unit, named after the unit's mode.
#define MIXED_MODES_DECLARE(name) \
    UnitReport name(uint8_t *area, size_t size, bool throwAtSecond)
MIXED_MODES_DECLARE(Walk_cxx17_exceptions);
MIXED_MODES_DECLARE(Walk_cxx20_exceptions);
MIXED_MODES_DECLARE(Walk_cxx17_no_exceptions);
MIXED_MODES_DECLARE(Walk_cxx20_no_exceptions);

}  // namespace mixed_modes
