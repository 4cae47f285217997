// Zorvel_ParseVUExt through the exported interface. Every TLV area lies in a
// buffer of exactly its length against an unreadable page, after it and, in
// a second run, before it. The records start filled with a pattern, so a
// row states exactly the fields a walk may change and every other byte
// (reserved included) must keep the pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

// Nonzero, so a field that the decoder clears shows up just as one it sets.
constexpr uint8_t kPattern = 0xA5;

// The decoder's output with the window block that info points to. A copy's pointer still leads to
// the windows of the object it was copied from.
struct Records {
    VuExtInfo info;
    MotionWindowInfo windows;

    Records() {
        std::memset(&info, kPattern, sizeof info);
        std::memset(&windows, kPattern, sizeof windows);
        // Must follow the fills, which would otherwise overwrite the pointer with the pattern.
        info.motionWindows = &windows;
    }
};

// Runs the decoder over a guarded copy of area; the records it returns
// point at their own windows, so whole records compare with memcmp.
Records Decode(const Bytes &area, GuardedBuffer::Guard guard, int32_t *status) {
    GuardedBuffer buffer(area, guard);
    Records records;
    *status = Zorvel_ParseVUExt(buffer.data(), buffer.size32(), &records.info);
    EXPECT_EQ(buffer.bytes(), area) << "the decoder only reads the area";
    // Would otherwise hold the address of this call's own windows and make the byte comparison
    // fail for records that agree.
    records.info.motionWindows = nullptr;
    return records;
}

// Goes field by field first, so a failure names the field and the window, then byte by byte. Both
// records need a null window pointer by then.
void ExpectSame(const Records &actual, const Records &expected) {
    EXPECT_EQ(actual.info.tag0Value, expected.info.tag0Value);
    EXPECT_EQ(actual.info.tag16Present, expected.info.tag16Present);
    EXPECT_EQ(actual.info.tag24Value, expected.info.tag24Value);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(actual.info.tag16Values[i], expected.info.tag16Values[i]) << "number " << i;
    }
    for (int w = 0; w < 3; ++w) {
        EXPECT_EQ(actual.windows.windowEnabled[w], expected.windows.windowEnabled[w]) << "window " << w;
        EXPECT_EQ(actual.windows.windowAlert[w], expected.windows.windowAlert[w]) << "window " << w;
        EXPECT_EQ(actual.windows.windowLevel[w], expected.windows.windowLevel[w]) << "window " << w;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(actual.windows.windowRect[w][k], expected.windows.windowRect[w][k])
                << "window " << w << " coordinate " << k;
        }
    }
    // Whatever the fields above miss: reserved, padding.
    EXPECT_EQ(std::memcmp(&actual.info, &expected.info, sizeof actual.info), 0);
    EXPECT_EQ(std::memcmp(&actual.windows, &expected.windows, sizeof actual.windows), 0);
}

// A window entry of a tag-17 value.
Bytes Entry(uint8_t number, uint8_t alertAndLevel, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3) {
    // An entry takes 10 bytes: the window number counted from 1, a byte with the alert in bit 7
    // and the level in the lower seven bits, and four coordinates, high byte first. 0x85 is alert
    // with level 5, and 256 is 01 00.
    Bytes entry{number, alertAndLevel};
    for (uint16_t c : {c0, c1, c2, c3}) {
        entry.push_back(static_cast<uint8_t>(c >> 8));
        entry.push_back(static_cast<uint8_t>(c));
    }
    return entry;
}

// The count is given apart from the entries, so a case can promise more or fewer than it delivers.
Bytes Windows(uint8_t count, std::initializer_list<Bytes> entries) {
    Bytes value{count};
    for (const Bytes &entry : entries) {
        value.insert(value.end(), entry.begin(), entry.end());
    }
    return TlvElementBytes(17, value);
}

// i counts from 0 while an entry's number counts from 1, so the entry for window 2 is expected at
// index 1.
void SetWindow(MotionWindowInfo &w, int i, int alert, uint8_t level, int16_t c0, int16_t c1, int16_t c2,
               int16_t c3) {
    w.windowEnabled[i] = 1;
    w.windowAlert[i] = alert;
    w.windowLevel[i] = level;
    const int16_t rect[4] = {c0, c1, c2, c3};
    std::memcpy(w.windowRect[i], rect, sizeof rect);
}

struct VuCase {
    const char *what;
    Bytes area;
    void (*expect)(Records &);  // applies the expected changes to the pattern
};

// GoogleTest prints a failing parameter through this, giving the row's description instead of raw
// bytes.
std::ostream &operator<<(std::ostream &out, const VuCase &c) { return out << c.what; }

class VuExtElements : public ::testing::TestWithParam<VuCase> {};

TEST_P(VuExtElements, WritesOnlyTheFieldsOfTheElementsMet) {
    const VuCase &c = GetParam();
    Records expected;
    // Matches the null that Decode leaves, since this pointer takes part in the byte comparison.
    expected.info.motionWindows = nullptr;
    c.expect(expected);
    // The guard after the area catches reads beyond its end, the one before it catches reads ahead
    // of its start.
    for (auto guard : {GuardedBuffer::Guard::After, GuardedBuffer::Guard::Before}) {
        SCOPED_TRACE(guard == GuardedBuffer::Guard::After ? "guard after" : "guard before");
        int32_t status = -99;
        const Records actual = Decode(c.area, guard, &status);
        EXPECT_EQ(status, ZORVEL_OK);
        ExpectSame(actual, expected);
    }
}

void Unchanged(Records &) {}

// Big-endian pairs for 1, 2, 3, 4, 5 and 256; the last pair, 01 00, would read as 1 if its bytes
// were swapped.
const Bytes kSixNumbers{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x01, 0x00};

// Tag-0 and tag-24 results carry 0x10000 as a mark of presence above the value: 0x5A becomes
// 0x1005A, and a value of 0 becomes 0x10000, which differs from no element at all.
INSTANTIATE_TEST_SUITE_P(
    Values, VuExtElements,
    ::testing::Values(
        // Tag 0: the bit field in every element form, with the marker.
        VuCase{"one-byte short form, bit 1", {0xE1}, [](Records &r) { r.info.tag0Value = 0x10001; }},
        VuCase{"one-byte short form, bit 0 still present", {0xE0},
               [](Records &r) { r.info.tag0Value = 0x10000; }},
        VuCase{"two-byte form, whole byte", {0xD0, 0xFF}, [](Records &r) { r.info.tag0Value = 0x100FF; }},
        VuCase{"two-byte form, five bits under shift 5", {0xC0, 0xBF},
               [](Records &r) { r.info.tag0Value = 0x10007; }},
        VuCase{"plain length", {0x00, 0x01, 0x5A}, [](Records &r) { r.info.tag0Value = 0x1005A; }},
        VuCase{"extended length, shift 2", {0x00, 0xC9, 0x05}, [](Records &r) { r.info.tag0Value = 0x10001; }},
        VuCase{"multi-byte tag field 0x80 is tag 0", {0x80, 0x01, 0x33},
               [](Records &r) { r.info.tag0Value = 0x10033; }},
        VuCase{"the last tag-0 element decides", {0xE1, 0x00, 0x01, 0x42},
               [](Records &r) { r.info.tag0Value = 0x10042; }},
        // Length 0: null value (extended form) or a value pointer at the
        // next element's byte (plain form); neither is read.
        VuCase{"tag 0, extended length 0", {0x00, 0xE0}, Unchanged},
        VuCase{"tag 0, plain length 0", {0x00, 0x00, 0x5A}, Unchanged},

        // Tag 24: bit 7 of the value byte, never shifted.
        VuCase{"flag set", {0x18, 0x01, 0x80}, [](Records &r) { r.info.tag24Value = 0x10001; }},
        VuCase{"flag clear, lower bits ignored", {0x18, 0x01, 0x7F},
               [](Records &r) { r.info.tag24Value = 0x10000; }},
        VuCase{"bitShift 7 of the length field not applied", {0x18, 0xDD, 0x80},
               [](Records &r) { r.info.tag24Value = 0x10001; }},
        VuCase{"tag 24, extended length 0", {0x18, 0xC0}, Unchanged},
        VuCase{"tag 24, plain length 0", {0x18, 0x00, 0xFF}, Unchanged},

        // Tag 16: six big-endian numbers, only from a value of 12 bytes or more.
        VuCase{"six numbers", TlvElementBytes(16, kSixNumbers),
               [](Records &r) {
                   r.info.tag16Present = 1;
                   const uint16_t v[6] = {1, 2, 3, 4, 5, 256};
                   std::memcpy(r.info.tag16Values, v, sizeof v);
               }},
        VuCase{"high bit kept, bytes past 12 ignored",
               TlvElementBytes(16, {0xFF, 0xFF, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x99}),
               [](Records &r) {
                   r.info.tag16Present = 1;
                   // The pair 80 00 stays 0x8000, or 32768, since these numbers are unsigned,
                   // unlike window coordinates. The thirteenth byte, 0x99, appears nowhere.
                   const uint16_t v[6] = {0xFFFF, 0x8000, 0, 0, 0, 0x1234};
                   std::memcpy(r.info.tag16Values, v, sizeof v);
               }},
        VuCase{"eleven bytes are passed over",
               TlvElementBytes(16, Bytes(kSixNumbers.begin(), kSixNumbers.end() - 1)), Unchanged},
        VuCase{"tag 16, extended length 0", {0x10, 0xC0}, Unchanged},

        // Tags the decoder does not know change nothing.
        VuCase{"tags 1, 18, 20 and 104",
               Concat({{0xE3}, TlvElementBytes(18, {0, 1}), TlvElementBytes(20, {0}), TlvElementBytes(104, {1})}),
               Unchanged},
        VuCase{"empty area", {}, Unchanged},
        // A malformed element ends the walk; what came before stays.
        VuCase{"value longer than the area after a good element", {0xE1, 0x18, 0x03, 0x80},
               [](Records &r) { r.info.tag0Value = 0x10001; }}));

// --- tag 17: the motion windows -----------------------------------------

INSTANTIATE_TEST_SUITE_P(
    MotionWindows, VuExtElements,
    ::testing::Values(
        VuCase{"one entry for window 2 clears the rest of the block",
               {0x11, 0x0B, 0x01, 0x02, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xF0},
               [](Records &r) {
                   // Zeroing the block first means that windows without an entry, and reserved
                   // bytes, must lose the pattern. The length 0x0B is 11, one count byte and one
                   // 10-byte entry; 0x85 gives alert 1 and level 5, and 00 10 gives 16.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 1, 1, 5, 16, 32, 256, 240);
               }},
        VuCase{"count 0 leaves three absent windows", {0x11, 0x01, 0x00},
               [](Records &r) { r.windows = MotionWindowInfo{}; }},
        VuCase{"all three windows, full level and signed coordinates",
               Windows(3, {Entry(3, 0x7F, 0xFFFF, 0x8000, 0x7FFF, 1), Entry(1, 0x80, 1, 2, 3, 4),
                           Entry(2, 0xFF, 0, 0, 0, 0)}),
               [](Records &r) {
                   // Entries come as 3, 1, 2, so the entry's number and not its position picks the
                   // window. 0x80 is alert with level 0, 0x7F is level 127 without alert, and FFFF
                   // and 8000 read as -1 and -32768.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 0, 1, 0, 1, 2, 3, 4);
                   SetWindow(r.windows, 1, 1, 127, 0, 0, 0, 0);
                   SetWindow(r.windows, 2, 0, 127, -1, -32768, 32767, 1);
               }},
        VuCase{"window numbers 0 and 4 are void, the next entry is 10 bytes on",
               Windows(3, {Entry(0, 0x81, 9, 9, 9, 9), Entry(4, 0x81, 9, 9, 9, 9), Entry(3, 0x02, 7, 8, 9, 10)}),
               [](Records &r) {
                   // Void entries still use up the count and their 10 bytes: the third entry
                   // starts at byte 21 of the value, 1 + 2 * 10, and is decoded.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 2, 0, 2, 7, 8, 9, 10);
               }},
        VuCase{"a second entry for window 1 overwrites the first",
               Windows(2, {Entry(1, 0x81, 1, 1, 1, 1), Entry(1, 0x03, 2, 2, 2, 2)}),
               [](Records &r) {
                   // The second entry replaces the first one whole: 0x81 had alert 1 and level 1,
                   // 0x03 leaves alert 0 and level 3.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 0, 0, 3, 2, 2, 2, 2);
               }},
        VuCase{"the last tag-17 element decides",
               Concat({Windows(1, {Entry(1, 0, 1, 1, 1, 1)}), Windows(1, {Entry(2, 0, 2, 2, 2, 2)})}),
               [](Records &r) {
                   // The second element clears the block again, so window 1 from the first is
                   // gone.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 1, 0, 0, 2, 2, 2, 2);
               }},
        VuCase{"bytes after the counted entries are ignored",
               Windows(1, {Entry(1, 0, 1, 1, 1, 1), Entry(2, 0, 2, 2, 2, 2)}),
               [](Records &r) {
                   // The count of 1 wins over the 21 bytes of value, so the entry for window 2 is
                   // left out.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 0, 0, 0, 1, 1, 1, 1);
               }},
        // A count promising more than the value holds: the whole entries
        // are used, the value ends at the area's end (and the guard page).
        VuCase{"count 3, one whole entry", Windows(3, {Entry(2, 0x01, 5, 6, 7, 8)}),
               [](Records &r) {
                   // The value has 11 bytes, so (11 - 1) / 10 = 1 entry is used instead of 3.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 1, 0, 1, 5, 6, 7, 8);
               }},
        VuCase{"count 2, one whole entry and nine bytes of the next",
               Windows(2, {Entry(2, 0x01, 5, 6, 7, 8), Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0}}),
               [](Records &r) {
                   // Of 20 bytes, 19 follow the count; 19 / 10 leaves one whole entry, and window
                   // 3 stays zero though nine of its ten bytes are there.
                   r.windows = MotionWindowInfo{};
                   SetWindow(r.windows, 1, 0, 1, 5, 6, 7, 8);
               }},
        VuCase{"count 255 without entries", {0x11, 0x01, 0xFF}, [](Records &r) { r.windows = MotionWindowInfo{}; }},
        // Length 0 has no count byte: the block is left as it is.
        VuCase{"tag 17, extended length 0", {0x11, 0xC0}, Unchanged},
        VuCase{"tag 17, plain length 0, next element not taken as the count", {0x11, 0x00, 0xE1},
               [](Records &r) { r.info.tag0Value = 0x10001; }}));

// --- arguments ----------------------------------------------------------

TEST(VuExtArguments, MissingRecordOrWindowsIsAnErrorAndNothingIsWritten) {
    // Holds a tag-0 element and a tag-17 element with count 0, both of which would write something
    // if the walk began before the arguments were checked.
    GuardedBuffer area(Bytes{0xE1, 0x11, 0x01, 0x00});
    EXPECT_EQ(Zorvel_ParseVUExt(area.data(), area.size32(), nullptr), ZORVEL_ERROR);

    Records records;
    // The record itself is there and just its windows are missing, yet even the tag-0 value must
    // not be written.
    records.info.motionWindows = nullptr;
    const VuExtInfo before = records.info;
    EXPECT_EQ(Zorvel_ParseVUExt(area.data(), area.size32(), &records.info), ZORVEL_ERROR);
    EXPECT_EQ(std::memcmp(&records.info, &before, sizeof before), 0);
}

// A null area is accepted when its length is 0. The window pointer stays set here, and both copies
// hold the same address, so they compare equal.
TEST(VuExtArguments, EmptyAreaIsNotRead) {
    Records records;
    const Records before = records;
    EXPECT_EQ(Zorvel_ParseVUExt(nullptr, 0, &records.info), ZORVEL_OK);
    EXPECT_EQ(std::memcmp(&records.info, &before.info, sizeof before.info), 0);
    EXPECT_EQ(std::memcmp(&records.windows, &before.windows, sizeof before.windows), 0);
}

}  // namespace
}  // namespace zorvel::test
