// A program linked from units of zorvel.hpp built in every exception mode and
// language standard. Each must keep its own definitions of the header's
// inline functions and templates: a walk in a unit with exceptions must hand
// the visitor's exception back, one in a unit without them must not touch
// what only the other mode has, whichever copy the linker meets first.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "mode_units.h"

namespace mixed_modes {

bool Observe(Tally &tally, uint32_t) {
    ++tally.calls;
    if (tally.throwAtSecond && tally.calls == 2) {
        throw std::runtime_error("visitor failed");
    }
    return true;
}

namespace {

using Walk = UnitReport (*)(uint8_t *, size_t, bool);

struct Unit {
    const char *name;
    Walk walk;
    bool exceptions;
};

const Unit kUnits[] = {
    {"cxx17_exceptions", &Walk_cxx17_exceptions, true},
    {"cxx20_exceptions", &Walk_cxx20_exceptions, true},
    {"cxx17_no_exceptions", &Walk_cxx17_no_exceptions, false},
    {"cxx20_no_exceptions", &Walk_cxx20_no_exceptions, false},
};

// Three one-byte elements: tags 1, 18 and 2.
std::vector<uint8_t> ThreeElements() { return {0x01, 0x01, 0x01, 0x12, 0x01, 0x05, 0x02, 0x01, 0x00}; }

TEST(MixedModes, EveryUnitWalksTheWholeArea) {
    for (const Unit &unit : kUnits) {
        std::vector<uint8_t> area = ThreeElements();
        const UnitReport report = unit.walk(area.data(), area.size(), false);
        EXPECT_EQ(report.status, 0) << unit.name;
        EXPECT_EQ(report.calls, 3) << unit.name;
        EXPECT_FALSE(report.caught) << unit.name;
    }
}

TEST(MixedModes, UnitsWithExceptionsGetTheVisitorsExceptionBack) {
    for (const Unit &unit : kUnits) {
        if (!unit.exceptions) {
            continue;
        }
        std::vector<uint8_t> area = ThreeElements();
        const UnitReport report = unit.walk(area.data(), area.size(), true);
        EXPECT_TRUE(report.caught) << unit.name;
        EXPECT_EQ(report.calls, 2) << unit.name;
    }
}

// A unit without exceptions has no use for the visitor's exception: its walk
// must not try to keep it (a slot its own walk object does not have), so it
// leaves the walk as from any code built without exceptions, unwinding to
// the nearest handler, here the test's.
TEST(MixedModes, UnitsWithoutExceptionsLeaveTheExceptionAlone) {
    for (const Unit &unit : kUnits) {
        if (unit.exceptions) {
            continue;
        }
        std::vector<uint8_t> area = ThreeElements();
        bool caughtHere = false;
        try {
            (void)unit.walk(area.data(), area.size(), true);
        } catch (const std::runtime_error &) {
            caughtHere = true;
        }
        EXPECT_TRUE(caughtHere) << unit.name;
    }
}

TEST(MixedModes, EachModeHasTypesOfItsOwn) {
    std::set<std::string> names;
    for (const Unit &unit : kUnits) {
        std::vector<uint8_t> area = ThreeElements();
        names.insert(unit.walk(area.data(), area.size(), false).packetViewType);
    }
    EXPECT_EQ(names.size(), 4u);
}

}  // namespace
}  // namespace mixed_modes
