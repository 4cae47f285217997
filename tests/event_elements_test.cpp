// Zorvel_ParseTemperatureAlert, Zorvel_ParseDO and Zorvel_ParseUpdatePreroll
// through the exported interface. Every TLV area lies in a buffer of exactly
// its length against an unreadable page, after it and, in a second run,
// before it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;
constexpr Guard kGuards[] = {Guard::After, Guard::Before};
// Differs from every value the decoders are expected to store, so a word that was left alone
// cannot be mistaken for a decoded one. As all four bytes are nonzero, it also shows that a result
// of 0 or 1 replaces the whole word.
constexpr uint32_t kUntouched = 0xA5A5A5A5;

const char *GuardName(Guard guard) { return guard == Guard::After ? "guard after" : "guard before"; }

// --- temperature alert and digital outputs -------------------------------

using WordDecoder = int32_t (*)(const uint8_t *, uint32_t, uint32_t *);

struct WordCase {
    const char *what;
    Bytes area;
    uint32_t expected;  // kUntouched: the word keeps its value
};

// GoogleTest finds this operator through the namespace of the type and prints the case by its
// label. Without it a failure would show the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const WordCase &c) { return out << c.what; }

// Shared by both decoders, which have the same signature. ZORVEL_OK is expected for every case,
// including those without a matching element or with a malformed one, so callers can tell "nothing
// found" only by the word keeping the value they put in.
void ExpectWord(WordDecoder decode, const WordCase &c) {
    for (Guard guard : kGuards) {
        SCOPED_TRACE(GuardName(guard));
        GuardedBuffer area(c.area, guard);
        uint32_t word = kUntouched;
        EXPECT_EQ(decode(area.data(), area.size32(), &word), ZORVEL_OK);
        EXPECT_EQ(word, c.expected);
        EXPECT_EQ(area.bytes(), c.area) << "the decoder only reads the area";
    }
}

class TemperatureAlert : public ::testing::TestWithParam<WordCase> {};

TEST_P(TemperatureAlert, DecodesTheLastTagOneElement) { ExpectWord(Zorvel_ParseTemperatureAlert, GetParam()); }

// In each encoding the alert is bit 0 of the value after its shift: 0xE3 gives 1 and 0xE2 gives 0,
// and 0x02 under shift 1 becomes 1. In the two-byte form 0x61 splits into 3 in the top three bits,
// the shift, and 1 in the low five, the value. The last case announces three value bytes with one
// left, which stops the walk but keeps the 1 already decoded from 0xE3.
INSTANTIATE_TEST_SUITE_P(
    Elements, TemperatureAlert,
    ::testing::Values(
        WordCase{"one-byte form, bit 1", {0xE3}, 1},
        WordCase{"one-byte form, bit 0", {0xE2}, 0},
        WordCase{"plain length: bit 0 of the value byte", {0x01, 0x01, 0x01}, 1},
        WordCase{"plain length: bit 1 alone is no alert", {0x01, 0x01, 0x02}, 0},
        WordCase{"extended length with shift 1", {0x01, 0xC5, 0x02}, 1},
        WordCase{"two-byte form, bit 0 of the whole byte", {0xD1, 0xFE}, 0},
        WordCase{"two-byte form, five bits under shift 3", {0xC1, 0x61}, 1},
        WordCase{"multi-byte tag field", {0x81, 0x01, 0x01, 0x01}, 1},
        WordCase{"the last element decides", {0xE3, 0x01, 0x01, 0x00}, 0},
        WordCase{"no tag-1 element", Concat({{0xE1}, TlvElementBytes(18, {0, 1}), TlvElementBytes(104, {1})}),
                 kUntouched},
        // Length 0: null value, or a value pointer at the next element's byte.
        WordCase{"extended length 0", {0x01, 0xE0}, kUntouched},
        WordCase{"plain length 0, the next byte is not its value", {0x01, 0x00, 0x01}, kUntouched},
        WordCase{"a malformed element ends the walk, earlier values stay", {0xE3, 0x01, 0x03, 0x00}, 1}));

class DigitalOutputs : public ::testing::TestWithParam<WordCase> {};

TEST_P(DigitalOutputs, DecodesTheLastTagEighteenElement) { ExpectWord(Zorvel_ParseDO, GetParam()); }

// The mask starts at value byte 1. Length 3 with the value bytes 02 34 12 skips 02 and gives 0x34
// + (0x12 << 8) = 0x1234. A later element replaces the word and is not merged into it: 0xFFFF
// followed by 0x01 leaves 0x01. Unlike the temperature alert, an element of length 0 does write
// here, and stores 0.
INSTANTIATE_TEST_SUITE_P(
    Elements, DigitalOutputs,
    ::testing::Values(
        WordCase{"two mask bytes, least significant first", {0x12, 0x03, 0x02, 0x34, 0x12}, 0x1234},
        WordCase{"four mask bytes, value byte 0 unused", {0x12, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04}, 0x04030201},
        WordCase{"one mask byte", {0x12, 0x02, 0xFF, 0xAB}, 0xAB},
        WordCase{"no mask byte", {0x12, 0x01, 0xFF}, 0},
        WordCase{"extended length 0 gives 0 without a value", {0x12, 0xC0}, 0},
        WordCase{"plain length 0 gives 0, the next byte is not read as a mask", {0x12, 0x00, 0xD3, 0xFF}, 0},
        // Beyond the fourth mask byte nothing fits the 32-bit word.
        WordCase{"bytes past the fourth mask byte are ignored",
                 TlvElementBytes(18, {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}), 0x04030201},
        WordCase{"extended length with count byte, eight mask bytes",
                 {0x12, 0xE1, 0x09, 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}, 0x40302010},
        WordCase{"multi-byte tag field", {0x81, 0x12, 0x02, 0x00, 0x7F}, 0x7F},
        WordCase{"the last element decides",
                 Concat({TlvElementBytes(18, {0, 0xFF, 0xFF}), TlvElementBytes(18, {0, 0x01})}), 0x01},
        WordCase{"no tag-18 element", Concat({{0xE3}, TlvElementBytes(104, {1}), TlvElementBytes(16, Bytes(12))}),
                 kUntouched}));

TEST(EventElementArguments, MissingAreaOrResultIsAnErrorAndTheWordIsKept) {
    // Holds an element for each decoder, and both would store 1. The word staying untouched below
    // is therefore due to the rejected arguments and not to a missing element.
    GuardedBuffer area(Bytes{0xE3, 0x12, 0x02, 0x00, 0x01});
    for (WordDecoder decode : {Zorvel_ParseTemperatureAlert, Zorvel_ParseDO}) {
        uint32_t word = kUntouched;
        EXPECT_EQ(decode(nullptr, area.size32(), &word), ZORVEL_ERROR);
        // A size of 0 is an error even with a valid pointer. Zorvel_ParseUpdatePreroll differs: it
        // accepts an empty area, as one of its cases shows.
        EXPECT_EQ(decode(area.data(), 0, &word), ZORVEL_ERROR);
        EXPECT_EQ(word, kUntouched);
        EXPECT_EQ(decode(area.data(), area.size32(), nullptr), ZORVEL_ERROR);
    }
}

// --- pre-roll update ----------------------------------------------------

struct PrerollCase {
    const char *what;
    Bytes buffer;                     // the area, and room for the append
    std::optional<uint32_t> walked;   // bytes handed as the area; all by default
    // One past the last byte of an appended element, which fills position - 3 to position - 1. It
    // is independent of the walked length and the call is not told how large the buffer is, so the
    // caller must provide at least this many bytes.
    uint32_t position;
    // Any nonzero value means set, not only 1; one case passes -5.
    int32_t setPreroll;
    int32_t result;
    Bytes after;                      // the buffer after the call
};

std::ostream &operator<<(std::ostream &out, const PrerollCase &c) { return out << c.what; }

class Preroll : public ::testing::TestWithParam<PrerollCase> {};

// Comparing the whole buffer, not just the element, also proves that the bytes around the rewrite
// or the append stay as they were.
TEST_P(Preroll, RewritesOrAppendsOnlyThePrerollBytes) {
    const PrerollCase &c = GetParam();
    for (Guard guard : kGuards) {
        SCOPED_TRACE(GuardName(guard));
        GuardedBuffer buffer(c.buffer, guard);
        const uint32_t walked = c.walked.value_or(buffer.size32());
        EXPECT_EQ(Zorvel_ParseUpdatePreroll(buffer.data(), walked, c.position, c.setPreroll), c.result);
        EXPECT_EQ(buffer.bytes(), c.after);
    }
}

// Two tag-104 elements (0x68) with the values 0x03 and 0xFF. Clearing bit 0 gives 0x02 and 0xFE,
// which shows that the walk does not stop at the first match. Setting changes nothing, as bit 0 is
// already 1 in both.
const Bytes kTwoElements{0x68, 0x01, 0x03, 0x68, 0x01, 0xFF};
// A tag-1 element in the first three bytes, then exactly enough room for one appended element when
// position is 6.
const Bytes kAlertAndRoom{0x01, 0x01, 0x00, 0x00, 0x00, 0x00};

// The result tells the two ways of setting apart: ZORVEL_OK if a tag-104 element with a value byte
// was met, ZORVEL_PREROLL_APPENDED if 68 01 01 had to be written. Position 5 puts those into bytes
// 2 to 4, whether they lie inside the walked area or, with one byte walked, beyond it; in that
// case byte 1 stays as a gap. Clearing never appends.
INSTANTIATE_TEST_SUITE_P(
    Elements, Preroll,
    ::testing::Values(
        PrerollCase{"set", {0x68, 0x01, 0x00}, {}, 3, 1, ZORVEL_OK, {0x68, 0x01, 0x01}},
        PrerollCase{"clear keeps bits 7 to 1", {0x68, 0x01, 0xFF}, {}, 3, 0, ZORVEL_OK, {0x68, 0x01, 0xFE}},
        PrerollCase{"set keeps bits 7 to 1", {0x68, 0x01, 0xFE}, {}, 3, -5, ZORVEL_OK, {0x68, 0x01, 0xFF}},
        PrerollCase{"extended length field stays", {0x68, 0xC1, 0x00}, {}, 3, 1, ZORVEL_OK, {0x68, 0xC1, 0x01}},
        PrerollCase{"multi-byte tag field", {0x81, 0x68, 0x01, 0x04}, {}, 4, 1, ZORVEL_OK, {0x81, 0x68, 0x01, 0x05}},
        PrerollCase{"only the first value byte", {0x68, 0x02, 0x00, 0x00}, {}, 4, 1, ZORVEL_OK,
                    {0x68, 0x02, 0x01, 0x00}},
        PrerollCase{"every element is cleared, nothing appended", kTwoElements, {}, 6, 0, ZORVEL_OK,
                    {0x68, 0x01, 0x02, 0x68, 0x01, 0xFE}},
        PrerollCase{"every element is set, nothing appended", kTwoElements, {}, 6, 1, ZORVEL_OK,
                    {0x68, 0x01, 0x03, 0x68, 0x01, 0xFF}},
        PrerollCase{"an element before a malformed one counts as met", {0x68, 0x01, 0x00, 0x12, 0x03, 0x05}, {}, 6,
                    1, ZORVEL_OK, {0x68, 0x01, 0x01, 0x12, 0x03, 0x05}},

        // Appending: the three bytes before position, nothing else.
        PrerollCase{"appended behind a tag-1 element", kAlertAndRoom, {}, 6, 1, ZORVEL_PREROLL_APPENDED,
                    {0x01, 0x01, 0x00, 0x68, 0x01, 0x01}},
        PrerollCase{"nothing appended when clearing", kAlertAndRoom, {}, 6, 0, ZORVEL_OK, kAlertAndRoom},
        PrerollCase{"position inside the area overwrites its bytes", {0x01, 0x01, 0x00, 0xE1, 0xE1, 0xE1, 0xE1}, {},
                    5, 1, ZORVEL_PREROLL_APPENDED, {0x01, 0x01, 0x68, 0x01, 0x01, 0xE1, 0xE1}},
        PrerollCase{"empty area, position 3", {0xAA, 0xAA, 0xAA}, 0u, 3, 1, ZORVEL_PREROLL_APPENDED,
                    {0x68, 0x01, 0x01}},
        PrerollCase{"append beyond the walked area", {0xE3, 0x00, 0x00, 0x00, 0x00}, 1u, 5, 1,
                    ZORVEL_PREROLL_APPENDED, {0xE3, 0x00, 0x68, 0x01, 0x01}},

        // Length 0: no value byte of its own, so not written and not met.
        PrerollCase{"plain length 0: the next element's byte is kept", {0x68, 0x00, 0xE0, 0x00, 0x00, 0x00}, {}, 6,
                    1, ZORVEL_PREROLL_APPENDED, {0x68, 0x00, 0xE0, 0x68, 0x01, 0x01}},
        PrerollCase{"extended length 0, null value", {0x68, 0xC0, 0x00, 0x00, 0x00}, {}, 5, 1,
                    ZORVEL_PREROLL_APPENDED, {0x68, 0xC0, 0x68, 0x01, 0x01}},
        PrerollCase{"length 0 when clearing: nothing written", {0x68, 0x00, 0xE1}, {}, 3, 0, ZORVEL_OK,
                    {0x68, 0x00, 0xE1}},

        // Below 3 the append would start before the area: rejected before
        // the walk, so even the in-place rewrite does not happen.
        PrerollCase{"position 0", {0x68, 0x01, 0x00}, {}, 0, 1, ZORVEL_ERROR, {0x68, 0x01, 0x00}},
        PrerollCase{"position 2", {0x68, 0x01, 0x00}, {}, 2, 1, ZORVEL_ERROR, {0x68, 0x01, 0x00}},
        PrerollCase{"position 1 when clearing", {0x68, 0x01, 0x01}, {}, 1, 0, ZORVEL_ERROR, {0x68, 0x01, 0x01}},
        PrerollCase{"position 2 with nothing to rewrite", {0x00, 0x00, 0x00}, {}, 2, 1, ZORVEL_ERROR,
                    {0x00, 0x00, 0x00}}));

// The appended element is a well-formed one that a later walk meets.
TEST(PrerollAppend, IsMetByTheNextWalk) {
    GuardedBuffer area(kAlertAndRoom);
    // Fatal on failure, because everything below examines the appended element.
    ASSERT_EQ(Zorvel_ParseUpdatePreroll(area.data(), area.size32(), 6, 1), ZORVEL_PREROLL_APPENDED);

    // Holds copies of the fields, so the checks after the walk do not depend on the element passed
    // to the callback.
    struct Seen {
        uint32_t tag;
        uint32_t length;
        uint8_t firstValueByte;
    };
    std::vector<Seen> seen;
    // The lambda captures nothing, so that it converts to a plain function pointer, and it reaches
    // the vector through the user argument. Returning 0 lets the walk go on to the second element.
    // Reading value[0] relies on both elements having a value byte, which holds for this area.
    Zorvel_ParseLoop(area.data(), area.size32(),
                     [](void *user, TlvElement *e) -> int32_t {
                         static_cast<std::vector<Seen> *>(user)->push_back({e->tag, e->length, e->value[0]});
                         return 0;
                     },
                     &seen);
    // Must be fatal, since the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].tag, 1u);
    EXPECT_EQ(seen[1].tag, 104u);
    EXPECT_EQ(seen[1].length, 1u);
    EXPECT_EQ(seen[1].firstValueByte, 0x01);

    // Met now: a second call rewrites in place and appends nothing.
    EXPECT_EQ(Zorvel_ParseUpdatePreroll(area.data(), area.size32(), 6, 1), ZORVEL_OK);
    EXPECT_EQ(area.bytes(), (Bytes{0x01, 0x01, 0x00, 0x68, 0x01, 0x01}));
}

}  // namespace
}  // namespace zorvel::test
