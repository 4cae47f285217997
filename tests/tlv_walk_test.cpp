// Zorvel_ParseLoop and Zorvel_GetTLV_ExtLen: every area lies in a buffer of
// exactly its length against an unreadable page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

// Feeds small hand-written byte areas to Zorvel_ParseLoop and compares what the callback was
// handed with lists written out by hand. Record turns each element into a Seen, storing the value
// pointer as an offset so that expectations can be plain literals. WalkGuarded sets up the buffer
// and the Walk, runs the loop and returns the collected list. The last group of tests calls
// Zorvel_GetTLV_ExtLen directly, with a TlvElement the test has filled in itself.
constexpr int kInline = -1;   // value points at the record's inlineValue
constexpr int kNull = -2;     // value is null

// What a callback saw of one element. valueAt is the offset of value in the
// area, or kInline / kNull.
struct Seen {
    uint32_t tag, length, bitShift, totalSize;
    int valueAt;
    uint8_t inlineValue;
    bool operator==(const Seen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Seen &s) {
    // gtest prints a mismatch through this operator. The cast to int matters: a uint8_t would be
    // streamed as a character, not as a number.
    return out << "{tag " << s.tag << ", length " << s.length << ", shift " << s.bitShift
               << ", total " << s.totalSize << ", valueAt " << s.valueAt << ", inline "
               << int(s.inlineValue) << "}";
}

// Passed to Record as userData. area and areaLength must describe the same buffer the loop is
// given, because Record subtracts area from the value pointer. The default stopAfter means the
// callback does not ask for a stop.
struct Walk {
    const uint8_t *area = nullptr;
    size_t areaLength = 0;
    std::vector<Seen> seen;
    size_t stopAfter = SIZE_MAX;
};

int32_t Record(void *userData, TlvElement *e) {
    auto *walk = static_cast<Walk *>(userData);
    int valueAt = kNull;
    // This test comes first because an inline value lies in the element and not in the area, so
    // subtracting walk->area from it would mean nothing.
    if (e->value == &e->inlineValue) {
        valueAt = kInline;
    } else if (e->value != nullptr) {
        valueAt = static_cast<int>(e->value - walk->area);
        // The value bytes lie inside the area: read every one of them.
        EXPECT_GE(valueAt, 0);
        EXPECT_LE(valueAt + e->length, walk->areaLength);
        // volatile keeps the compiler from dropping the reads. A length that runs over the end
        // then hits the guard page instead of passing unnoticed.
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < e->length; ++i) sink = sink + e->value[i];
    }
    // inlineValue is recorded only when value points at it. Otherwise 0 is stored, so whatever the
    // field holds in the other forms cannot upset a comparison.
    walk->seen.push_back({e->tag, e->length, e->bitShift, e->totalSize, valueAt,
                          valueAt == kInline ? e->inlineValue : uint8_t{0}});
    // The element is stored before the count is checked, so stopAfter 1 still delivers one element
    // and then asks for the stop.
    return walk->seen.size() >= walk->stopAfter ? 1 : 0;
}

// With Guard::After a read past the last byte faults, with Guard::Before a read ahead of the first
// one does. One run can only catch one of the two.
std::vector<Seen> WalkGuarded(const Bytes &area, size_t stopAfter = SIZE_MAX,
                              GuardedBuffer::Guard guard = GuardedBuffer::Guard::After) {
    GuardedBuffer buffer(area, guard);
    Walk walk{buffer.data(), buffer.size(), {}, stopAfter};
    EXPECT_EQ(Zorvel_ParseLoop(buffer.data(), buffer.size32(), Record, &walk), ZORVEL_OK);
    EXPECT_EQ(buffer.bytes(), area) << "the walker only reads";
    return walk.seen;
}

struct WalkCase {
    const char *what;
    Bytes area;
    std::vector<Seen> expected;
};

class TlvWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TlvWalk, DeliversExactlyTheseElements) {
    const WalkCase &c = GetParam();
    EXPECT_EQ(WalkGuarded(c.area), c.expected);
    EXPECT_EQ(WalkGuarded(c.area, SIZE_MAX, GuardedBuffer::Guard::Before), c.expected);
}

// The expected columns follow Seen: tag, length, bitShift, totalSize, valueAt, inlineValue. In the
// shifted case {0xC3, 0xBF} the low five bits of 0xBF, 0x1F, arrive moved up by three as 0xF8.
// With a multi-byte length, {0x10, 0x81, 0x0C} and 12 value bytes make totalSize 15 and valueAt 3.
// An empty list means the walk ends without calling back, and WalkGuarded still expects ZORVEL_OK
// for it.
INSTANTIATE_TEST_SUITE_P(
    Forms, TlvWalk,
    ::testing::Values(
        WalkCase{"empty area", {}, {}},
        // Short forms.
        WalkCase{"one byte form", {0xE3}, {{1, 1, 7, 1, kInline, 0x80}}},
        WalkCase{"one byte form bit clear", {0xE2}, {{1, 1, 7, 1, kInline, 0x00}}},
        WalkCase{"two byte form whole byte", {0xD2, 0x5A}, {{2, 1, 0, 2, 1, 0}}},
        WalkCase{"two byte form shifted bits", {0xC3, 0xBF}, {{3, 1, 5, 2, kInline, 0xF8}}},
        WalkCase{"two byte form cut off", {0xD2}, {}},
        // Long form, plain length.
        WalkCase{"plain length", {0x12, 0x03, 0xAA, 0xBB, 0xCC}, {{18, 3, 0, 5, 2, 0}}},
        WalkCase{"multi-byte tag", {0x81, 0x68, 0x01, 0x05}, {{104, 1, 0, 4, 3, 0}}},
        WalkCase{"tag 0x80 alone is tag 0", {0x80, 0x01, 0x07}, {{0, 1, 0, 3, 2, 0}}},
        WalkCase{"five tag bytes keep the last four",
                 {0x85, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00},
                 {{0x02030405, 0, 0, 7, 7, 0}}},
        WalkCase{"multi-byte length",
                 Concat({{0x10, 0x81, 0x0C}, Bytes(12, 0x11)}),
                 {{16, 12, 0, 15, 3, 0}}},
        WalkCase{"length 0 points at the next element",
                 {0x01, 0x00, 0x01, 0x01, 0x01},
                 {{1, 0, 0, 2, 2, 0}, {1, 1, 0, 3, 4, 0}}},
        WalkCase{"plain length 0 as the last two bytes", {0x01, 0x00}, {}},
        WalkCase{"zero bytes", {0x00, 0x00, 0x00}, {{0, 0, 0, 2, 2, 0}}},
        WalkCase{"tag field cut off", {0x82, 0x01}, {}},
        WalkCase{"nothing after the tag field", {0x81, 0x05}, {}},
        WalkCase{"length field cut off", {0x05, 0x82, 0x00}, {}},
        WalkCase{"value longer than the area", {0x12, 0x03, 0x05}, {}},
        WalkCase{"long form with one byte left", {0xE1, 0x12}, {{0, 1, 7, 1, kInline, 0x80}}},
        // Extended length.
        WalkCase{"extended length ending the area", {0x00, 0xE5, 0x01, 0x09}, {{0, 1, 1, 4, 3, 0}}},
        WalkCase{"extended short length", {0x00, 0xC9, 0x05}, {{0, 1, 2, 3, 2, 0}}},
        WalkCase{"extended length 0 then a short form",
                 {0x00, 0xE0, 0xE1},
                 {{0, 0, 0, 2, kNull, 0}, {0, 1, 7, 1, kInline, 0x80}}},
        WalkCase{"extended length 0, counted, alone", {0x01, 0xE0}, {{1, 0, 0, 2, kNull, 0}}},
        WalkCase{"extended length 0, short, alone", {0x01, 0xC0}, {{1, 0, 0, 2, kNull, 0}}},
        // Count bytes that read 0: no value, also at the end of the area.
        WalkCase{"counted length reading 0", {0x01, 0xE1, 0x00}, {{1, 0, 0, 3, kNull, 0}}},
        WalkCase{"extended short length cut off", {0x00, 0xC2, 0x05}, {}},
        WalkCase{"extended counted length cut off", {0x00, 0xE2, 0x00}, {}},
        WalkCase{"extended counted value cut off", {0x00, 0xE1, 0x03, 0x01, 0x02}, {}}),
    CaseName());

TEST(TlvWalk, ElementsBeforeAMalformedOneAreDelivered) {
    // The last element, 0x12 0x09, claims nine value bytes where one is left. The walk ends there,
    // and the two elements before it, of one and three bytes, stay delivered.
    const auto seen = WalkGuarded({0xE3, 0x12, 0x01, 0x07, 0x12, 0x09, 0x01});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].tag, 1u);
    EXPECT_EQ(seen[1].tag, 18u);
}

TEST(TlvWalk, NonzeroCallbackResultStopsAfterThatElement) {
    const auto seen = WalkGuarded({0xE3, 0xE3, 0xE3}, 1);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(TlvWalk, AreaLengthZeroReadsNothing) {
    // An unreadable pointer: the walk must not touch it.
    GuardedBuffer empty(Bytes{});
    Walk walk;
    // An empty area counts as success here, whereas Zorvel_GetTLV_ExtLen with nothing remaining
    // returns ZORVEL_ERROR.
    EXPECT_EQ(Zorvel_ParseLoop(empty.data(), 0, Record, &walk), ZORVEL_OK);
    EXPECT_TRUE(walk.seen.empty());
}

TEST(TlvWalk, CallbackCannotRedirectTheWalk) {
    // A callback that scribbles over the record it is handed.
    auto scribble = [](void *count, TlvElement *e) -> int32_t {
        // If the loop took its step from the record after the callback, this size would carry it
        // far past the area and the count would stay at 1.
        e->totalSize = 0xFFFFFFFF;
        ++*static_cast<int *>(count);
        return 0;
    };
    Bytes area{0xE3, 0xE3, 0x12, 0x01, 0x00};
    GuardedBuffer buffer(area);
    int count = 0;
    Zorvel_ParseLoop(buffer.data(), buffer.size32(), scribble, &count);
    EXPECT_EQ(count, 3);
}

TEST(TlvWalk, CallbacksOfTheConstFormStillWalkInCpp) {
    // Version 1.0 declared the element const; C++ callers keep that form.
    auto tags = [](void *userData, const TlvElement *e) -> int32_t {
        static_cast<std::vector<uint32_t> *>(userData)->push_back(e->tag);
        // Stopping at tag 18 leaves the third element, tag 2, unseen, which the expected list {1,
        // 18} confirms.
        return e->tag == 18 ? 1 : 0;
    };
    GuardedBuffer buffer(Bytes{0x01, 0x01, 0x01, 0x12, 0x01, 0x05, 0x02, 0x01, 0x00});
    std::vector<uint32_t> seen;
    EXPECT_EQ(Zorvel_ParseLoop(buffer.data(), buffer.size32(), tags, &seen), ZORVEL_OK);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 18}));
}

// --- Zorvel_GetTLV_ExtLen -------------------------------------------------

TEST(ExtendedLength, CountedFieldWithItsValue) {
    GuardedBuffer buffer(Bytes{0xE6, 0x00, 0x02, 0xAA, 0xBB});
    TlvElement e{};
    // totalSize goes in as 1, the tag byte already consumed, and the call adds to it: 1 + one lead
    // byte + two count bytes + two value bytes = 6.
    e.totalSize = 1;
    ASSERT_EQ(Zorvel_GetTLV_ExtLen(buffer.data(), 5, &e), ZORVEL_OK);
    EXPECT_EQ(e.length, 2u);
    EXPECT_EQ(e.bitShift, 1u);
    EXPECT_EQ(e.value, buffer.data() + 3);
    EXPECT_EQ(e.totalSize, 6u);
}

TEST(ExtendedLength, ValueThatDoesNotFit) {
    // The same field with one value byte fewer: the count still says 2, but only one byte follows
    // it.
    GuardedBuffer buffer(Bytes{0xE6, 0x00, 0x02, 0xAA});
    TlvElement e{};
    e.totalSize = 1;
    EXPECT_EQ(Zorvel_GetTLV_ExtLen(buffer.data(), 4, &e), ZORVEL_ERROR);
}

TEST(ExtendedLength, LengthZeroKeepsValue) {
    uint8_t marker = 0;
    for (const Bytes &field : {Bytes{0xC0}, Bytes{0xE0}, Bytes{0xE2, 0x00, 0x00}}) {
        GuardedBuffer buffer(field);
        TlvElement e{};
        // A length of 0 must leave value untouched, so it starts at an address outside the buffer
        // that the call could not produce. totalSize starts at 0 here and therefore ends as the
        // size of the field alone: 1, 1 and 3.
        e.value = &marker;
        ASSERT_EQ(Zorvel_GetTLV_ExtLen(buffer.data(), buffer.size32(), &e), ZORVEL_OK);
        EXPECT_EQ(e.length, 0u);
        EXPECT_EQ(e.value, &marker);
        EXPECT_EQ(e.totalSize, buffer.size32());
    }
}

TEST(ExtendedLength, RemainingZeroReadsNothing) {
    GuardedBuffer empty(Bytes{});
    TlvElement e{};
    EXPECT_EQ(Zorvel_GetTLV_ExtLen(empty.data(), 0, &e), ZORVEL_ERROR);
}

}  // namespace
}  // namespace zorvel::test
