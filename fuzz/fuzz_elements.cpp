// The element decoders (Zorvel_ParseVUExt, Zorvel_ParseTemperatureAlert,
// Zorvel_ParseDO, Zorvel_ParseUpdatePreroll) on an area of exactly its
// length, against what a plain walk of the same area lists. Result records
// start as a sentinel, so "not written" can be told from 0.
//
// Input: bytes 0 and 1 the pre-roll position (modulo the buffer size + 1),
// byte 2 bit 0 setPreroll, bits 3..1 the buffer bytes after the area; then
// the area.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "harness.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

// The word is the sentinel byte repeated four times, so a 32-bit field inside a record filled with
// kSentinelByte reads as kSentinel. Change the two together.
constexpr uint32_t kSentinel = 0x5A5A5A5Au;
constexpr uint8_t kSentinelByte = 0x5A;

// Where the tag-104 values lie (offsets of their first value bytes), and the
// values of the last tag-16 element long enough to decode and of the last
// tag-17 element with a value.
struct Listing {
    // Points into the copy that ListArea walks and is good only during that walk. That is why
    // positions are kept as offsets and values as copies.
    const uint8_t *area = nullptr;
    std::vector<size_t> preroll;
    bool tag16 = false, tag17 = false;
    std::vector<uint8_t> lastTag16, lastTag17;
};

// Gathers every tag-104 position, but for tags 16 and 17 a later element replaces an earlier one.
int32_t List(void *userData, TlvElement *e) {
    Listing &listing = *static_cast<Listing *>(userData);
    // Without a value there is no first byte to point at or copy, so such elements must not reach
    // the cases below.
    if (e->length == 0) {
        return 0;
    }
    switch (e->tag) {
    case 104:
        listing.preroll.push_back(static_cast<size_t>(e->value - listing.area));
        break;
    case 17:
        listing.tag17 = true;
        listing.lastTag17.assign(e->value, e->value + e->length);
        break;
    case 16:
        // Six 16-bit values need 12 bytes. A shorter element leaves the earlier listing standing:
        // lengths 12 then 5 keep the first.
        if (e->length >= 12) {
            listing.tag16 = true;
            listing.lastTag16.assign(e->value, e->value + 12);
        }
        break;
    default:
        break;
    }
    return 0;
}

Listing ListArea(const uint8_t *bytes, size_t n) {
    HeapBytes area(bytes, n);
    Listing listing;
    listing.area = area.data();
    Zorvel_ParseLoop(area.data(), area.size32(), List, &listing);
    return listing;
}

void CheckVuExt(const uint8_t *bytes, size_t n, const Listing &listing) {
    HeapBytes area(bytes, n);
    auto info = std::make_unique<VuExtInfo>();
    auto windows = std::make_unique<MotionWindowInfo>();
    std::memset(info.get(), kSentinelByte, sizeof *info);
    std::memset(windows.get(), kSentinelByte, sizeof *windows);
    // Set after the fill, which also overwrote this pointer.
    info->motionWindows = windows.get();

    // ZORVEL_OK is expected for an empty area too, unlike the word decoders, which report an error
    // there.
    FUZZ_CHECK(Zorvel_ParseVUExt(area.data(), area.size32(), info.get()) == ZORVEL_OK);
    FUZZ_CHECK(area.Equals(bytes));
    FUZZ_CHECK(info->motionWindows == windows.get());
    FUZZ_CHECK(info->reserved == kSentinel);

    // Only the form is checked here: unwritten, or the marker with a value in the low byte.
    // CheckVuExtValues compares the exact value.
    FUZZ_CHECK(info->tag0Value == kSentinel ||
               (info->tag0Value & ~0xFFu) == ZORVEL_PRESENT_MARKER);
    FUZZ_CHECK(info->tag24Value == kSentinel || info->tag24Value == ZORVEL_PRESENT_MARKER ||
               info->tag24Value == (ZORVEL_PRESENT_MARKER | 1u));
    if (!listing.tag16) {
        FUZZ_CHECK(info->tag16Present == kSentinel);
    } else {
        FUZZ_CHECK(info->tag16Present == 1);
        for (unsigned k = 0; k < 6; ++k) {
            FUZZ_CHECK(info->tag16Values[k] == BigEndian(listing.lastTag16.data() + 2 * k, 2));
        }
    }

    const MotionWindowInfo &w = *windows;
    if (!listing.tag17) {
        // With no tag-17 value the window record must not even be cleared, so its raw bytes are
        // checked, padding included.
        const auto *raw = reinterpret_cast<const uint8_t *>(windows.get());
        for (size_t i = 0; i < sizeof w; ++i) {
            FUZZ_CHECK(raw[i] == kSentinelByte);
        }
        return;
    }
    // Cleared, then filled by the whole 10-byte entries naming window 1 to 3.
    MotionWindowInfo want;
    // Clears padding as well, since the whole record is compared with memcmp below.
    std::memset(&want, 0, sizeof want);
    const std::vector<uint8_t> &value = listing.lastTag17;
    // The first byte claims a number of entries and the bytes after it limit that. A 25-byte value
    // claiming 5 gives min(5, 24 / 10) = 2, and the last 4 bytes are ignored. List keeps only
    // non-empty values, so value[0] exists.
    const size_t entries = std::min<size_t>(value[0], (value.size() - 1) / 10);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t *entry = value.data() + 1 + 10 * i;
        // A skipped entry still uses up one of the counted entries. When a window is named twice,
        // the later entry wins.
        if (entry[0] < 1 || entry[0] > 3) {
            continue;
        }
        const unsigned k = entry[0] - 1u;
        want.windowEnabled[k] = 1;
        // The top bit is the alert and the low seven bits are the level: 0x85 gives alert 1, level
        // 5.
        want.windowAlert[k] = entry[1] >> 7;
        want.windowLevel[k] = entry[1] & 0x7Fu;
        for (unsigned c = 0; c < 4; ++c) {
            // Coordinates are signed, so the bytes FF FE become -2.
            want.windowRect[k][c] = static_cast<int16_t>(BigEndian(entry + 2 + 2 * c, 2));
        }
    }
    FUZZ_CHECK(std::memcmp(&w, &want, sizeof want) == 0);
    for (unsigned k = 0; k < 3; ++k) {
        FUZZ_CHECK(w.windowEnabled[k] == 0 || w.windowEnabled[k] == 1);
        FUZZ_CHECK(w.windowAlert[k] == 0 || w.windowAlert[k] == 1);
        FUZZ_CHECK(w.windowLevel[k] <= 127);
        if (w.windowEnabled[k] == 0) {
            FUZZ_CHECK(w.windowAlert[k] == 0 && w.windowLevel[k] == 0);
            for (int16_t c : w.windowRect[k]) {
                FUZZ_CHECK(c == 0);
            }
        }
    }
}

// The value the last element of tags 0, 24, 1 and 18 gives; -1 when there
// is none. Elements of length 0 are passed over, except by tag 18, where
// they give a mask of 0.
struct LastValued {
    int tag0 = -1, tag24 = -1, tag1 = -1;
    // 64 bits wide so that a full mask of 0xFFFFFFFF stays distinct from -1.
    int64_t tag18 = -1;
};

int32_t ListValued(void *userData, TlvElement *e) {
    LastValued &last = *static_cast<LastValued *>(userData);
    if (e->length == 0) {
        // An empty tag-18 element counts as the last one, so it resets a mask set by an earlier
        // element.
        if (e->tag == 18) {
            last.tag18 = 0;
        }
        return 0;
    }
    // Tags 0 and 1 use the byte shifted down by bitShift: 0xB4 with a shift of 4 gives 0x0B. Tags
    // 24 and 18 read the raw bytes instead.
    const uint8_t field = static_cast<uint8_t>(e->value[0] >> e->bitShift);
    switch (e->tag) {
    case 0: last.tag0 = field; break;
    case 24: last.tag24 = e->value[0] >> 7; break;
    case 1: last.tag1 = field & 1; break;
    case 18: {
        uint32_t mask = 0;
        // Byte 0 is left out, and up to four following bytes form the mask, lowest first: 05 01 02
        // gives 0x0201. A length of 1 gives 0.
        for (uint32_t k = 1; k < e->length && k <= 4; ++k) {
            mask |= uint32_t{e->value[k]} << (8 * (k - 1));
        }
        last.tag18 = mask;
        break;
    }
    default: break;
    }
    return 0;
}

LastValued ListValuedArea(const uint8_t *bytes, size_t n) {
    HeapBytes area(bytes, n);
    LastValued last;
    Zorvel_ParseLoop(area.data(), area.size32(), ListValued, &last);
    return last;
}

void CheckVuExtValues(const uint8_t *bytes, size_t n, const LastValued &last) {
    HeapBytes area(bytes, n);
    MotionWindowInfo windows;
    VuExtInfo info;
    std::memset(&info, kSentinelByte, sizeof info);
    info.motionWindows = &windows;
    Zorvel_ParseVUExt(area.data(), area.size32(), &info);
    FUZZ_CHECK(info.tag0Value ==
               (last.tag0 < 0 ? kSentinel : (uint32_t(last.tag0) | ZORVEL_PRESENT_MARKER)));
    FUZZ_CHECK(info.tag24Value ==
               (last.tag24 < 0 ? kSentinel : (uint32_t(last.tag24) | ZORVEL_PRESENT_MARKER)));
}

void CheckWordDecoders(const uint8_t *bytes, size_t n, const LastValued &last) {
    HeapBytes area(bytes, n);
    auto result = std::make_unique<uint32_t>(kSentinel);
    const int32_t alert = Zorvel_ParseTemperatureAlert(area.data(), area.size32(), result.get());
    FUZZ_CHECK(alert == (n == 0 ? ZORVEL_ERROR : ZORVEL_OK));
    // Without a tag-1 value a non-empty area still succeeds, but the result keeps the sentinel.
    FUZZ_CHECK(*result == (n == 0 || last.tag1 < 0 ? kSentinel : uint32_t(last.tag1)));

    *result = kSentinel;
    const int32_t outputs = Zorvel_ParseDO(area.data(), area.size32(), result.get());
    FUZZ_CHECK(outputs == (n == 0 ? ZORVEL_ERROR : ZORVEL_OK));
    FUZZ_CHECK(*result == (n == 0 || last.tag18 < 0 ? kSentinel : uint32_t(last.tag18)));
    FUZZ_CHECK(area.Equals(bytes));

    // Missing arguments: nothing read or written.
    FUZZ_CHECK(Zorvel_ParseTemperatureAlert(nullptr, area.size32(), result.get()) == ZORVEL_ERROR);
    FUZZ_CHECK(Zorvel_ParseTemperatureAlert(area.data(), area.size32(), nullptr) == ZORVEL_ERROR);
    FUZZ_CHECK(Zorvel_ParseDO(nullptr, area.size32(), result.get()) == ZORVEL_ERROR);
    FUZZ_CHECK(Zorvel_ParseDO(area.data(), area.size32(), nullptr) == ZORVEL_ERROR);
    // Its motionWindows is null, which the decoder must refuse like a missing record.
    VuExtInfo noWindows{};
    FUZZ_CHECK(Zorvel_ParseVUExt(area.data(), area.size32(), nullptr) == ZORVEL_ERROR);
    FUZZ_CHECK(Zorvel_ParseVUExt(area.data(), area.size32(), &noWindows) == ZORVEL_ERROR);
}

void CheckPreroll(const uint8_t *bytes, size_t n, size_t extra, uint32_t positionSeed,
                  bool set, const Listing &listing) {
    std::vector<uint8_t> original(bytes, bytes + n);
    // The decoder is told only n, yet position may lie in these extra bytes, so an appended
    // element can land beyond the area.
    original.resize(n + extra, 0xEE);
    HeapBytes buffer(original.data(), original.size());
    // The position is where an appended element ends, so the buffer size itself is allowed and
    // means the last three bytes.
    const uint32_t position = positionSeed % static_cast<uint32_t>(buffer.size() + 1);
    const int32_t status =
        Zorvel_ParseUpdatePreroll(buffer.data(), static_cast<uint32_t>(n), position, set);

    std::vector<uint8_t> expected = original;
    int32_t expectedStatus = ZORVEL_OK;
    // Three bytes must fit before the position. Below that the call fails and even existing
    // tag-104 values stay as they were.
    if (position < 3) {
        expectedStatus = ZORVEL_ERROR;
    } else {
        for (size_t at : listing.preroll) {
            // Only bit 0 changes: clearing turns 0x81 into 0x80.
            expected[at] = static_cast<uint8_t>((expected[at] & 0xFEu) | (set ? 1u : 0u));
        }
        // Appending happens only when setting and no tag-104 element has a value. Clearing with
        // none present succeeds and changes nothing.
        if (set && listing.preroll.empty()) {
            expectedStatus = ZORVEL_PREROLL_APPENDED;
            // Tag 104, length 1, value 1, written just before the position: position 3 fills bytes
            // 0 to 2.
            expected[position - 3] = 0x68;
            expected[position - 2] = 0x01;
            expected[position - 1] = 0x01;
        }
    }
    FUZZ_CHECK(status == expectedStatus);
    FUZZ_CHECK(buffer.Equals(expected.data()));
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input in(data, size);
    const uint32_t position = (uint32_t{in.Byte()} << 8) | in.Byte();
    const uint8_t flags = in.Byte();
    const uint8_t *area = in.data();
    const size_t n = in.size();

    // Both listings come from the unmodified input, and each check works on its own copy, so the
    // checks do not affect one another.
    const Listing listing = ListArea(area, n);
    const LastValued last = ListValuedArea(area, n);
    CheckVuExt(area, n, listing);
    CheckVuExtValues(area, n, last);
    CheckWordDecoders(area, n, last);
    // For flags 0x0B, setPreroll is true and (0x0B >> 1) & 7 gives 5 extra bytes.
    CheckPreroll(area, n, (flags >> 1) & 7u, position, flags & 1u, listing);
    return 0;
}
