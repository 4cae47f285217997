// One unit of the mixed-mode program, built four times: with and without
// exceptions, as C++17 and C++20. UNIT_FUNCTION names its walk function.
#include "zorvel.hpp"

#include <stdexcept>
#include <typeinfo>

#include "mode_units.h"

namespace mixed_modes {

MIXED_MODES_DECLARE(UNIT_FUNCTION) {
    Tally tally;
    tally.throwAtSecond = throwAtSecond;
    UnitReport report;
#if defined(__cpp_exceptions)
    try {
        report.status = static_cast<int32_t>(
            zorvel::for_each_element(area, size, CountingVisitor{&tally}));
    } catch (const std::runtime_error &) {
        report.caught = true;
    }
#else
    report.status = static_cast<int32_t>(
        zorvel::for_each_element(area, size, CountingVisitor{&tally}));
#endif
    report.calls = tally.calls;
    report.packetViewType = typeid(zorvel::PacketView).name();
    return report;
}

}  // namespace mixed_modes
