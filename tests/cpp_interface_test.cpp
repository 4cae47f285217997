// The C++ interface of zorvel.hpp: packet views, results, the TLV walk with
// a callable, polygons (owned block and fixed range), audio frame sizes and
// extra value, codec names and media classes.
#include "zorvel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "time_zone_scope.h"

namespace zorvel::test {
namespace {

using Guard = GuardedBuffer::Guard;

// Each packet view case runs with both placements of the guard, so that a stray read on either
// side of the buffer can show.
constexpr Guard kGuards[] = {Guard::After, Guard::Before};

// Builds one 18-byte polygon record: the id, a byte with the alert in bit 7 and the level in the
// low seven bits, then eight big-endian 16-bit points that count up from firstPoint. A first point
// of -2 gives FF FE, FF FF, 00 00 and so on up to 00 05.
Bytes PolygonRecord(uint8_t id, uint8_t alertAndLevel, int16_t firstPoint) {
    Bytes record{id, alertAndLevel};
    for (int j = 0; j < 8; ++j) {
        // The conversion to unsigned wraps a negative point to its two's complement pattern, so
        // the shift below works on plain bits: -2 becomes 0xFFFE.
        const auto point = static_cast<uint16_t>(firstPoint + j);
        record.push_back(static_cast<uint8_t>(point >> 8));
        record.push_back(static_cast<uint8_t>(point));
    }
    return record;
}

// A video packet whose TLV area holds a temperature alert, a digital output
// mask and a polygon motion element with two polygons.
Bytes VideoPacketWithElements() {
    // The leading 2 is the record count, so the element's value is 1 + 2 * 18 = 37 bytes. Many
    // tests below rely on these contents: ids 7 and 9, window level 5, temperature alert 1 and
    // output mask 5. Changing a number here means changing their expectations too.
    const Bytes polygons = Concat({{2}, PolygonRecord(7, 0xFF, -2), PolygonRecord(9, 0x05, 0x0102)});
    return PacketBuilder()
        .Window(0, {.alert = true, .level = 5, .rect = {1, 2, 3, 4}})
        .Tlv(Concat({TlvElementBytes(1, {0x01}), TlvElementBytes(18, {0x00, 0x05}),
                     TlvElementBytes(20, polygons)}))
        .Payload(8)
        .Build();
}

// ---------------------------------------------------------------------------
// PacketView

struct ViewCase {
    // Says which rule the row pins down. It is shown through SCOPED_TRACE when a check in that row
    // fails.
    const char *pins;
    Bytes buffer;
    zorvel::Status status;
    // Compared only when a view was given, so the 0 in the refused rows is a filler.
    size_t viewSize;  // when ok
};

TEST(CppPacketView, AcceptsOnlyBuffersHoldingTheAnnouncedPacket) {
    // The length word counts the bytes after itself, so the view's size is 4 + 20 = 24.
    const Bytes packet = PacketBuilder().Build();  // 24 bytes, L = 20
    Bytes withTail = packet;
    withTail.insert(withTail.end(), 6, 0xEE);
    // In the wrapping row, 4 + 0xFFFFFFFF is 3 in 32-bit arithmetic. That would fit into the 8
    // bytes given, so the sum has to be formed in a wider type or checked another way. The last
    // row shows that a view promises no more than the announced bytes: a packet of 4 bytes is
    // accepted although it has no room for a header.
    const ViewCase cases[] = {
        {"empty buffer", {}, zorvel::Status::short_buffer, 0},
        {"no room for the length word", {0, 0, 0}, zorvel::Status::short_buffer, 0},
        {"exactly 4 + L bytes", packet, zorvel::Status::ok, 24},
        {"bytes after the packet stay out of the view", withTail, zorvel::Status::ok, 24},
        {"one byte short", Bytes(packet.begin(), packet.end() - 1), zorvel::Status::short_buffer, 0},
        {"4 + L wraps in 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, zorvel::Status::short_buffer, 0},
        {"length word 0 is a 4-byte packet", {0, 0, 0, 0}, zorvel::Status::ok, 4},
    };
    for (const ViewCase &c : cases) {
        for (Guard guard : kGuards) {
            SCOPED_TRACE(c.pins);
            GuardedBuffer buffer(c.buffer, guard);
            const auto view = zorvel::PacketView::from(buffer.data(), buffer.size());
            // A wrong status ends the test here, before the contents of a view are compared with
            // the filler of a refused row.
            ASSERT_EQ(view.status(), c.status);
            if (view) {
                // The view refers to the caller's bytes and copies nothing, so the buffer has to
                // outlive it.
                EXPECT_EQ(view->data(), buffer.data());
                EXPECT_EQ(view->size(), c.viewSize);
                EXPECT_EQ(view->length_word(), c.viewSize - 4);
            }
        }
    }
    // A null pointer with a size is a wrong call and not a short buffer, so it has a status of its
    // own.
    EXPECT_EQ(zorvel::PacketView::from(nullptr, 24).status(), zorvel::Status::bad_argument);
}

TEST(CppPacketView, NoPrefixOfAPacketReachesTheLibrary) {
    // The only way to a parse is a view, and no cut-off packet gives one: if
    // it did, the parse would read into the guard page.
    const Bytes packet = VideoPacketWithElements();
    // Runs from 0 to one byte less than the whole packet, so each possible cut is tried, including
    // those inside the length word and inside the TLV elements.
    for (size_t size = 0; size < packet.size(); ++size) {
        // Each prefix is given to a buffer of exactly its own size, so that the bytes cut off are
        // not still lying behind it.
        GuardedBuffer cut(std::span<const uint8_t>(packet.data(), size));
        ASSERT_EQ(zorvel::PacketView::from(cut.data(), cut.size()).status(),
                  zorvel::Status::short_buffer)
            << size;
    }
    // The counterpart to the loop: the complete packet gives a view and parses both ways, so the
    // refusals above come from the cut and not from the contents.
    GuardedBuffer whole(packet);
    const auto view = zorvel::PacketView::from(whole.data(), whole.size());
    ASSERT_TRUE(view);
    EXPECT_TRUE(zorvel::parse(*view));
    EXPECT_TRUE(zorvel::parse_extended(*view));
}

TEST(CppPacketView, RangesGiveTheSameViewAsPointerAndSize) {
    Bytes bytes = PacketBuilder().Payload(3).Build();
    // One byte beyond the packet, so that the size of the view (the packet) and the size of the
    // range (the buffer) differ by 1 in the checks below.
    bytes.push_back(0xEE);
    GuardedBuffer guarded(bytes);
    std::span<uint8_t> span(guarded.data(), guarded.size());
    const auto fromVector = zorvel::PacketView::from(bytes);
    const auto fromGuarded = zorvel::PacketView::from(guarded);
    const auto fromSpan = zorvel::PacketView::from(span);
    // The range is the packet plus 1 byte. Taking 2 off leaves it one byte short of the packet.
    const auto fromSubspan = zorvel::PacketView::from(span.first(guarded.size() - 2));
    ASSERT_TRUE(fromVector && fromGuarded && fromSpan);
    EXPECT_EQ(fromVector->size(), bytes.size() - 1);
    EXPECT_EQ(fromGuarded->data(), guarded.data());
    EXPECT_EQ(fromGuarded->size(), bytes.size() - 1);
    EXPECT_EQ(fromSpan->size(), bytes.size() - 1);
    EXPECT_EQ(fromSubspan.status(), zorvel::Status::short_buffer);
}

// ---------------------------------------------------------------------------
// Results

TEST(CppResult, CarriesAValueOrAStatus) {
    // Written as copy initialisation on purpose: it compiles only while values and statuses
    // convert implicitly, which is what lets a function return either of them directly.
    const zorvel::Result<int> value = 5;
    const zorvel::Result<int> failure = zorvel::Status::over_capacity;
    EXPECT_TRUE(value.ok());
    EXPECT_EQ(value.status(), zorvel::Status::ok);
    EXPECT_EQ(*value, 5);
    EXPECT_FALSE(failure);
    // A failure keeps the exact status it was made from, so callers can tell the reasons apart.
    EXPECT_EQ(failure.status(), zorvel::Status::over_capacity);
}

TEST(CppResult, ValueOrGivesTheFallbackOnlyForAFailure) {
    const zorvel::Result<int> value = 5;
    // The fallback differs from the value, so that mixing up the two cannot go unnoticed.
    EXPECT_EQ(value.value_or(7), 5);
    EXPECT_EQ(zorvel::Result<int>(zorvel::Status::error).value_or(7), 7);
    // A move-only value leaves an rvalue result.
    auto owned = zorvel::Result<std::unique_ptr<int>>(std::make_unique<int>(3)).value_or(nullptr);
    // Asserted, because the next line reads through the pointer.
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(*owned, 3);
    // Made through the named function instead of the conversion from a status. The fallback has to
    // be handed out for move-only types as well.
    EXPECT_EQ(zorvel::Result<std::unique_ptr<int>>::failure(zorvel::Status::error).value_or(nullptr),
              nullptr);
}

// The value of a temporary result is handed out by value, never as a
// reference into the temporary.
static_assert(std::is_same_v<decltype(*std::declval<zorvel::Result<int>>()), int>);
// value() has to follow the same rule as the dereference operator, or the dangling reference would
// come back through it.
static_assert(std::is_same_v<decltype(std::declval<zorvel::Result<int>>().value()), int>);
// A named result gives a reference, so its value can be changed or moved from in place.
static_assert(std::is_same_v<decltype(*std::declval<zorvel::Result<int> &>()), int &>);

TEST(CppResult, ValuesOfTemporaryResultsOutliveTheResult) {
    // Both lines read a dead temporary when the value was a reference into
    // it (AddressSanitizer: stack-use-after-scope; optimised builds saw an
    // empty loop).
    GuardedBuffer packet(VideoPacketWithElements());
    const zorvel::PacketView view = *zorvel::PacketView::from(packet);
    std::vector<uint8_t> ids;
    // The loop keeps what the dereference returns alive, but before C++23 not the temporary result
    // it came from. The block must therefore be moved out of the result, or its entries would be
    // released before the first pass.
    for (auto &entry : *zorvel::PolygonBlock::from_packet(view)) {
        ids.push_back(entry.polygonId);
    }
    EXPECT_EQ(ids, (std::vector<uint8_t>{7, 9}));

    // Binding the returned record to a const reference extends its life to the end of the test.
    const PacketInfoV3 &info = *zorvel::parse_extended(view);
    EXPECT_EQ(info.base.codecType, uint32_t{CodecH264});
    EXPECT_EQ(info.temperatureAlert, 1u);
    EXPECT_EQ(info.base.ioStatus, 5u);
    // The record has left the result it was parsed into, so its inner pointer must have been aimed
    // at the motion data of its new place.
    EXPECT_EQ(info.vuExt.motionWindows, &info.base.motion);
    EXPECT_EQ(info.base.motion.windowLevel[0], 5);
}

// A Result copies and moves as its value does: trivially for trivial values,
// not at all where the value cannot.
static_assert(std::is_trivially_copyable_v<zorvel::Result<int>>);
// Views can be passed around as plain bytes, since they own nothing.
static_assert(std::is_trivially_copyable_v<zorvel::Result<zorvel::PacketView>>);
// A block must be released exactly once, and a copyable result would offer a way to get two owners
// of it.
static_assert(!std::is_copy_constructible_v<zorvel::Result<zorvel::PolygonBlock>>);
static_assert(!std::is_copy_assignable_v<zorvel::Result<zorvel::PolygonBlock>>);
// Moves that cannot throw let a growing vector shift its elements without the risk of stopping
// halfway.
static_assert(std::is_nothrow_move_constructible_v<zorvel::Result<zorvel::PolygonBlock>>);
static_assert(std::is_nothrow_move_assignable_v<zorvel::Result<zorvel::PolygonBlock>>);

// Counts the values alive, so that a value made or destroyed once too often
// or too rarely shows.
struct Counted {
    // One counter shared by all objects. The test compares absolute numbers, so it relies on
    // starting from 0, and its last check confirms that it went back there.
    static inline int alive = 0;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    // Declaring this constructor leaves the type without a move constructor, so moving a Counted
    // copies it and is counted the same way.
    Counted(const Counted &other) : value(other.value) { ++alive; }
    // Assignment changes a value but not the number of objects, so it leaves the counter alone.
    Counted &operator=(const Counted &) = default;
    ~Counted() { --alive; }
};

TEST(CppResult, AssignmentsBetweenValuesAndFailuresKeepEveryValueOnce) {
    {
        // The temporary Counted(1) is gone by the end of the line and only the copy inside the
        // result stays. The failure on the next line holds no value, hence a count of 1.
        zorvel::Result<Counted> a = Counted(1);
        zorvel::Result<Counted> b = zorvel::Status::error;
        EXPECT_EQ(Counted::alive, 1);
        // There is no object in b to assign to, so one has to be constructed: the count goes from
        // 1 to 2.
        b = a;  // failure takes a value
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(b->value, 1);
        // Both sides hold a value. Whether the old one is assigned over or replaced, the count
        // must be back at 2 once the temporaries are gone.
        a = zorvel::Result<Counted>(Counted(2));  // value takes a value
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(a->value, 2);
        // The value in a has to be destroyed when the status takes its place, which leaves the one
        // in b.
        a = zorvel::Result<Counted>::failure(zorvel::Status::over_capacity);  // value takes a failure
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_EQ(a.status(), zorvel::Status::over_capacity);
        zorvel::Result<Counted> c = a;  // a failure copied
        EXPECT_EQ(c.status(), zorvel::Status::over_capacity);
        EXPECT_EQ(Counted::alive, 1);
        // The count is not checked after this move, as b may still hold a value of its own. The
        // check after the scope covers both objects.
        zorvel::Result<Counted> d = std::move(b);
        EXPECT_EQ(d->value, 1);
    }
    // All four results have gone out of scope. A positive count would mean a value not destroyed,
    // a negative one a value destroyed twice.
    EXPECT_EQ(Counted::alive, 0);

    // A record copied inside a result still points into itself.
    GuardedBuffer packet(VideoPacketWithElements());
    // Checks both ways into a result: the copy constructor first, then assignment to a result that
    // was made a failure beforehand, where the record has to be constructed anew. Each must aim
    // the inner pointer at its own motion data.
    const auto parsed = zorvel::parse_extended(*zorvel::PacketView::from(packet));
    auto copied = parsed;
    EXPECT_EQ(copied->vuExt.motionWindows, &copied->base.motion);
    copied = zorvel::Result<zorvel::ExtendedPacketInfo>::failure(zorvel::Status::error);
    copied = parsed;
    EXPECT_EQ(copied->vuExt.motionWindows, &copied->base.motion);
}

TEST(CppResultDeathTest, ReadingAMissingValueEndsTheProcess) {
    const zorvel::Result<int> failure = zorvel::Status::error;
    // The empty pattern accepts any message. The test is that the process ends instead of reading
    // a value that is not there.
    EXPECT_DEATH((void)*failure, "");
    // Compile-time constants are checked while compiling (C++20); a status
    // known at run time cannot be.
    volatile int32_t fromLibrary = ZORVEL_OK;
    // A failure must not carry the status ok, or it would claim a value it does not have. Reading
    // the status through a volatile variable keeps it out of the compile-time check.
    EXPECT_DEATH((void)zorvel::Result<int>::failure(static_cast<zorvel::Status>(fromLibrary)), "");
}

// ---------------------------------------------------------------------------
// parse and parse_extended

TEST(CppParse, FillsTheBaseRecordOrReportsTheLibrarysError) {
    GuardedBuffer video(PacketBuilder().Payload(8).Build());
    const auto info = zorvel::parse(*zorvel::PacketView::from(video));
    ASSERT_TRUE(info);
    // The record points into the caller's packet, so the packet has to stay alive as long as the
    // record is used.
    EXPECT_EQ(info->data, video.data());
    EXPECT_EQ(info->codecType, uint32_t{CodecH264});
    EXPECT_EQ(info->payloadLength, 8u);

    // A view does not look at the codec, so it is given here, and the error comes from the parse.
    GuardedBuffer unknown(PacketBuilder().Codec("xxxx").Build());
    EXPECT_EQ(zorvel::parse(*zorvel::PacketView::from(unknown)).status(), zorvel::Status::error);
}

TEST(CppParseExtended, FillsAFullRecordFromTheTlvArea) {
    GuardedBuffer packet(VideoPacketWithElements());
    const auto info = zorvel::parse_extended(*zorvel::PacketView::from(packet));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->structSize, ZORVEL_PACKETINFOV3_SIZE);
    EXPECT_EQ(info->base.data, packet.data());
    EXPECT_EQ(info->base.codecType, uint32_t{CodecH264});
    EXPECT_EQ(info->temperatureAlert, 1u);
    EXPECT_EQ(info->base.ioStatus, 5u);
    ASSERT_NE(info->tlvData, nullptr);
    // The TLV area is a range inside the packet and not a copy. It starts behind the packet's
    // first byte and ends no later than the packet does.
    EXPECT_GT(info->tlvData, packet.data());
    EXPECT_LE(info->tlvData + info->tlvLength, packet.data() + packet.size());
    // The packet holds two polygons, but parsing does not decode them: the count stays 0 and the
    // pointer null. Callers get them through PolygonBlock or polygons().
    EXPECT_EQ(info->polygonCount, 0);
    EXPECT_EQ(info->polygons, nullptr);
}

TEST(CppParseExtended, RecordPointsIntoItselfAfterEveryCopy) {
    // The library points vuExt.motionWindows at the record's own motion; a
    // record that is returned or copied must not keep pointing at the old one.
    GuardedBuffer packet(VideoPacketWithElements());
    // Not const, so that the record can be moved out of the result further down.
    auto result = zorvel::parse_extended(*zorvel::PacketView::from(packet));
    ASSERT_TRUE(result);
    const zorvel::ExtendedPacketInfo &inResult = *result;
    EXPECT_EQ(inResult.vuExt.motionWindows, &inResult.base.motion);
    EXPECT_EQ(inResult.base.motion.windowLevel[0], 5);

    // From here on each way to make another record is tried in turn: copy construction, copy
    // assignment and move. A copy of the plain fields would pass the value checks and still point
    // at the source.
    zorvel::ExtendedPacketInfo copy = inResult;
    EXPECT_EQ(copy.vuExt.motionWindows, &copy.base.motion);
    zorvel::ExtendedPacketInfo assigned;
    assigned = copy;
    EXPECT_EQ(assigned.vuExt.motionWindows, &assigned.base.motion);
    // Reads through the pointer, which shows that it leads to filled motion data and not just to
    // the right address.
    EXPECT_EQ(assigned.vuExt.motionWindows->windowLevel[0], 5);
    const zorvel::ExtendedPacketInfo moved = std::move(*result);
    EXPECT_EQ(moved.vuExt.motionWindows, &moved.base.motion);

    // A pointer the caller aimed elsewhere is kept as it is.
    MotionWindowInfo elsewhere{};
    copy.vuExt.motionWindows = &elsewhere;
    // Only a pointer to the source's own motion data is re-aimed. One that leads elsewhere belongs
    // to the caller and must be copied unchanged.
    const zorvel::ExtendedPacketInfo copyOfCopy = copy;
    EXPECT_EQ(copyOfCopy.vuExt.motionWindows, &elsewhere);
}

TEST(CppParseExtended, ChoosesTheExportByTimeZonePolicy) {
    // Byte 11 carries UTC+8 (index 80) but byte 12 has not marked it settled.
    struct Row {
        zorvel::PacketTimeZone policy;
        uint32_t fromPacket;
    };
    // The same packet under both policies: when_settled ignores the unsettled zone, always takes
    // it.
    for (const Row row : {Row{zorvel::PacketTimeZone::when_settled, 0},
                          Row{zorvel::PacketTimeZone::always, 1}}) {
        GuardedBuffer packet(PacketBuilder().Byte11(0x15).Byte12(0x00).Build());
        const auto info = zorvel::parse_extended(*zorvel::PacketView::from(packet), row.policy);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->timeZoneFromPacket, row.fromPacket);
        // The offset is 8 * 3600 = 28800 seconds. It is checked only when it comes from the
        // packet, as otherwise it depends on the zone of the machine running the test.
        if (row.fromPacket) {
            EXPECT_EQ(info->utcOffset, 28800);
        }
    }
}

TEST(CppParseExtended, ZoneRuleChoosesTheExport) {
    // UTC+8 in byte 11, unsettled; a July UTC timestamp read in New York.
    const Bytes bytes =
        PacketBuilder().Byte11(0x15).Byte12(0x00).UtcTimestamp().Timestamp(1721044800).Build();
    // A POSIX zone rule: five hours behind UTC, with daylight time from the second Sunday in March
    // to the first Sunday in November. It has to be set before the parses, which read the local
    // zone.
    TimeZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
    struct Row {
        zorvel::ZoneRule rule;
        uint32_t fromPacket;
        int32_t utcOffset;
        // Whether the call changes bytes of the packet itself. Callers that share a packet or keep
        // it for later need to know this.
        bool packetWritten;
    };
    // The offsets are -5 * 3600 = -18000 and 8 * 3600 = 28800 seconds. The local offset stays at
    // -18000 even in July, since the daylight hour is reported apart from it in dstBias.
    for (const Row row : {Row{zorvel::ZoneRule::now, 0, -18000, true},
                          Row{zorvel::ZoneRule::packet_date, 0, -18000, false},
                          Row{zorvel::ZoneRule::packet, 1, 28800, true}}) {
        // A fresh copy for each rule, because two of the three rules write into the packet and
        // would spoil the comparison for the next row.
        GuardedBuffer packet(bytes);
        const auto info = zorvel::parse_extended(*zorvel::PacketView::from(packet), row.rule);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->timeZoneFromPacket, row.fromPacket);
        EXPECT_EQ(info->utcOffset, row.utcOffset);
        EXPECT_EQ(packet.bytes() != bytes, row.packetWritten);
        // For packet_date the daylight shift follows from the packet's own timestamp, so it can be
        // pinned to a fixed value.
        if (row.rule == zorvel::ZoneRule::packet_date) {
            EXPECT_EQ(info->dstBias, -3600);  // July, whenever the test runs
            EXPECT_EQ(info->utcTimestamp, 1721044800u);
        }
    }
    // The default is the call-time rule, as before.
    GuardedBuffer packet(bytes);
    ASSERT_TRUE(zorvel::parse_extended(*zorvel::PacketView::from(packet)));
    // The changed bytes show that the default is not packet_date, the one rule that leaves the
    // packet as it was.
    EXPECT_NE(packet.bytes(), bytes);
}

TEST(CppParseExtended, ReportsTheLibrarysErrors) {
    const Bytes cases[] = {
        PacketBuilder().Codec("xxxx").Build(),  // codec not in the table
        PacketBuilder().Tlv({}).Build(),        // video announcing an empty TLV area
    };
    for (const Bytes &bytes : cases) {
        // Both packets are complete and give a view, so the error comes from parse_extended. A
        // missing view would have ended the process at the dereference.
        GuardedBuffer packet(bytes);
        EXPECT_EQ(zorvel::parse_extended(*zorvel::PacketView::from(packet)).status(),
                  zorvel::Status::error);
    }
}

// ---------------------------------------------------------------------------
// for_each_element

const Bytes kThreeElements =
    Concat({TlvElementBytes(1, {0x01}), TlvElementBytes(18, {0x00, 0x05}), TlvElementBytes(0x90, {0xAA})});

TEST(CppForEachElement, VisitsEveryElementInAreaOrder) {
    GuardedBuffer area(kThreeElements);
    std::vector<uint32_t> tags;
    const zorvel::Status status =
        zorvel::for_each_element(area.data(), area.size(), [&](const TlvElement &element) {
            // This holds for elements with a plain length, whose value points into the area. The
            // short forms that pack their value bits into the first bytes keep the value inside
            // the element record, so such an element would not pass here.
            EXPECT_GE(element.value, area.data());
            EXPECT_LE(element.value + element.length, area.data() + area.size());
            tags.push_back(element.tag);
            // true asks for the next element, the opposite of the C callback, where 0 goes on.
            return true;
        });
    EXPECT_EQ(status, zorvel::Status::ok);
    // Tag 0x90 lies above the single-byte range, which ends at 0x7F, so the walk also has to
    // decode a tag field of several bytes.
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 18, 0x90}));
}

TEST(CppForEachElement, StopsAfterTheElementThatReturnsFalse) {
    GuardedBuffer area(kThreeElements, Guard::Before);
    std::vector<uint32_t> tags;
    auto untilTag18 = [&tags](const TlvElement &element) {
        tags.push_back(element.tag);
        // Returns false for tag 18 after recording it, so the stopping element is still part of
        // the list.
        return element.tag != 18;
    };
    // Stopping early is the visitor's choice and not an error, so the status stays ok.
    EXPECT_EQ(zorvel::for_each_element(area, untilTag18), zorvel::Status::ok);
    EXPECT_EQ(tags, (std::vector<uint32_t>{1, 18}));
}

TEST(CppForEachElement, AThrowingVisitorStopsTheWalkAndTheExceptionReachesTheCaller) {
    GuardedBuffer area(kThreeElements);
    int calls = 0;
    // The return type is spelled out as bool, which is the type that a visitor has to return.
    auto throwAtSecond = [&calls](const TlvElement &element) -> bool {
        ++calls;
        if (element.tag == 18) {
            throw std::runtime_error("visitor failed");
        }
        return true;
    };
    // The result is cast away because the call is expected to throw and so returns none.
    EXPECT_THROW((void)zorvel::for_each_element(std::span<uint8_t>(area.data(), area.size()),
                                                throwAtSecond),
                 std::runtime_error);
    // The third element is not visited once the second call has thrown.
    EXPECT_EQ(calls, 2);

    calls = 0;  // nothing of the failed walk is left behind
    // ++calls > 0 is true on each call, so this visitor counts and goes through the whole area.
    EXPECT_EQ(zorvel::for_each_element(area, [&calls](const TlvElement &) { return ++calls > 0; }),
              zorvel::Status::ok);
    EXPECT_EQ(calls, 3);
}

TEST(CppForEachElement, RefusesAreasTheLibraryCannotBeGiven) {
    int calls = 0;
    auto count = [&calls](const TlvElement &) { return ++calls > 0; };
    GuardedBuffer one({0x01});
    // A null area is refused only together with a length. Null with length 0 is an empty area and
    // is accepted below.
    EXPECT_EQ(zorvel::for_each_element(nullptr, 3, count), zorvel::Status::bad_argument);
    // Where size_t has 32 bits, no such size can be given. Where it is wider, 1 << 32 cut to 32
    // bits would be 0, and the call would report success for an area it had not walked.
    if constexpr (sizeof(size_t) > 4) {
        // Would be cut to a 32-bit length; checked before anything is read.
        EXPECT_EQ(zorvel::for_each_element(one.data(), size_t{1} << 32, count),
                  zorvel::Status::bad_argument);
    }
    EXPECT_EQ(zorvel::for_each_element(nullptr, 0, count), zorvel::Status::ok);
    // An empty vector may hand out a null pointer, so a range without elements must not count as a
    // bad argument.
    std::vector<uint8_t> empty;
    EXPECT_EQ(zorvel::for_each_element(empty, count), zorvel::Status::ok);
    // The visitor ran in none of these calls, neither for the refused areas nor for the empty
    // ones.
    EXPECT_EQ(calls, 0);
}

TEST(CppForEachElement, ReadOnlyAreasOfEveryByteType) {
    // The walk only reads: const bytes, char and std::byte give the same walk.
    const GuardedBuffer area(kThreeElements);
    const uint8_t *bytes = area.data();
    const std::vector<uint8_t> constVector = kThreeElements;
    const std::string text(kThreeElements.begin(), kThreeElements.end());
    std::vector<std::byte> byteVector(area.size());
    std::memcpy(byteVector.data(), bytes, area.size());
    // Sized up front: each visitor below keeps a reference to its own list, and a vector that grew
    // would leave those references dangling.
    std::vector<std::vector<uint32_t>> walks(6);
    // Makes a visitor that appends the tags to the list it is given. The list is captured by
    // reference, so the tags can be compared after the walk.
    auto into = [](std::vector<uint32_t> &tags) {
        return [&tags](const TlvElement &element) {
            tags.push_back(element.tag);
            return true;
        };
    };
    EXPECT_EQ(zorvel::for_each_element(bytes, area.size(), into(walks[0])), zorvel::Status::ok);
    EXPECT_EQ(zorvel::for_each_element(constVector, into(walks[1])), zorvel::Status::ok);
    EXPECT_EQ(zorvel::for_each_element(text, into(walks[2])), zorvel::Status::ok);
    EXPECT_EQ(zorvel::for_each_element(text.data(), text.size(), into(walks[3])), zorvel::Status::ok);
    EXPECT_EQ(zorvel::for_each_element(byteVector, into(walks[4])), zorvel::Status::ok);
    EXPECT_EQ(zorvel::for_each_element(std::span<const std::byte>(byteVector), into(walks[5])),
              zorvel::Status::ok);
    // One list for each of the six calls. An area type read wrongly would give other tags, and a
    // walk that did not run an empty list.
    for (const auto &tags : walks) {
        EXPECT_EQ(tags, (std::vector<uint32_t>{1, 18, 0x90}));
    }
}

TEST(CppPacketStart, ReadOnlyBytesOfEveryType) {
    const Bytes packet = PacketBuilder().Build();  // 24 bytes
    const std::string text(packet.begin(), packet.end());
    std::vector<std::byte> bytes(packet.size());
    std::memcpy(bytes.data(), packet.data(), packet.size());
    // The first 10 of 24 bytes: enough for the length word, but not for the whole header.
    const GuardedBuffer first10(Bytes(packet.begin(), packet.begin() + 10));
    // The length word is 3, which no packet can have, so four bytes are enough to rule out a
    // start.
    const GuardedBuffer garbage(Bytes{0x00, 0x00, 0x00, 0x03});
    const Bytes unknown = PacketBuilder().Codec("abcd").Build();
    struct Row {
        const char *pins;
        zorvel::Result<zorvel::PacketStartCheck> check;
        zorvel::PacketStart start;
        uint64_t size;
    };
    const uint64_t max = uint64_t{1} << 20;
    // The check tells apart what a reader must do next. An incomplete header asks for more bytes,
    // while a length below 16 or above the maximum means that no packet starts here. An unknown
    // codec still reports the packet's size of 24, from which a reader could step over it. The
    // last row puts the maximum one byte below the packet.
    const Row rows[] = {
        {"const uint8_t", zorvel::check_packet_start(packet, max), zorvel::PacketStart::packet, 24},
        {"char", zorvel::check_packet_start(text, max), zorvel::PacketStart::packet, 24},
        {"std::byte", zorvel::check_packet_start(bytes.data(), bytes.size(), max),
         zorvel::PacketStart::packet, 24},
        {"header not all there", zorvel::check_packet_start(first10.data(), first10.size(), max),
         zorvel::PacketStart::need_more, 10},
        {"length word below 16", zorvel::check_packet_start(garbage.data(), garbage.size(), max),
         zorvel::PacketStart::none, 0},
        {"codec not in the table", zorvel::check_packet_start(unknown, max),
         zorvel::PacketStart::unknown_codec, 24},
        {"above the maximum", zorvel::check_packet_start(packet, 23), zorvel::PacketStart::none, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        // Checks that the call itself succeeded. Finding no packet is an answer in start and not a
        // failed result.
        ASSERT_TRUE(row.check);
        EXPECT_EQ(row.check->start, row.start);
        EXPECT_EQ(row.check->size, row.size);
    }
    // The cast gives the null pointer a byte type, without which the overload could not be chosen.
    EXPECT_EQ(zorvel::check_packet_start(static_cast<const uint8_t *>(nullptr), 4, max).status(),
              zorvel::Status::bad_argument);
}

TEST(CppPacketReader, FeedTakesCharAndByteBuffers) {
    const Bytes packet = PacketBuilder().Build();
    const std::string text(packet.begin(), packet.end());
    std::vector<std::byte> bytes(packet.size());
    std::memcpy(bytes.data(), packet.data(), packet.size());
    // Split in two, each half another way in.
    const size_t half = packet.size() / 2;
    // Feeds three packets of 24 bytes in four pieces. The first packet is cut at byte 12, and its
    // halves arrive as different types, so the reader has to join them across two calls.
    zorvel::PacketReader reader;
    reader.feed(text.data(), half);
    reader.feed(std::span<const std::byte>(bytes).subspan(half));
    reader.feed(std::string_view(text));
    reader.feed(bytes.data(), bytes.size());
    // Tells the reader that no more bytes will follow, before the events are collected.
    reader.finish();
    std::vector<uint64_t> offsets;
    // Ends when no event is left. An event of another kind, such as one for skipped bytes, would
    // fail the check.
    while (auto event = reader.next()) {
        EXPECT_EQ(event->kind, zorvel::StreamEvent::Kind::packet);
        offsets.push_back(event->offset);
    }
    // Offsets count from the start of the whole stream and not of the piece fed: 0, 24 and 48.
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, packet.size(), 2 * packet.size()}));
}

static_assert(zorvel::is_readable_byte_range_v<const std::vector<uint8_t> &>);
static_assert(zorvel::is_readable_byte_range_v<std::string_view>);
static_assert(zorvel::is_readable_byte_range_v<std::span<const std::byte>>);
// The length of a range counts elements, which equals the byte count only for types of one byte.
static_assert(!zorvel::is_readable_byte_range_v<std::vector<uint16_t>>);
// int8_t is a type of its own, apart from char, and is not taken as raw bytes.
static_assert(!zorvel::is_readable_byte_range_v<std::vector<int8_t>>);

// A C callback returns 0 to go on; a visitor returning int would invert that.
struct BoolVisitor { bool operator()(const TlvElement &) const; };
struct IntVisitor { int operator()(const TlvElement &) const; };
struct VoidVisitor { void operator()(const TlvElement &) const; };
// Takes a record it could change, while the walk hands out const ones.
struct MutableRecordVisitor { bool operator()(TlvElement &) const; };
static_assert(zorvel::is_element_visitor_v<BoolVisitor>);
static_assert(!zorvel::is_element_visitor_v<IntVisitor>);
// Without a return value there is nothing to say whether to go on.
static_assert(!zorvel::is_element_visitor_v<VoidVisitor>);
static_assert(!zorvel::is_element_visitor_v<MutableRecordVisitor>);
static_assert(!zorvel::is_element_visitor_v<int>);
// Parsing may write into the packet, as the zone rule test shows, so read-only ranges are turned
// away at compile time.
static_assert(!zorvel::is_byte_range_v<const std::vector<uint8_t> &>, "packets must be writable");

// ---------------------------------------------------------------------------
// PolygonBlock

static_assert(!std::is_copy_constructible_v<zorvel::PolygonBlock>);
// The block owns memory from the library. A copy would release it a second time, so ownership can
// only be moved.
static_assert(!std::is_copy_assignable_v<zorvel::PolygonBlock>);
static_assert(std::is_nothrow_move_constructible_v<zorvel::PolygonBlock>);
static_assert(std::is_nothrow_move_assignable_v<zorvel::PolygonBlock>);

// Decodes the polygons of a packet and hands over the block. A packet without a usable block fails
// the check and then ends the process at the dereference.
zorvel::PolygonBlock BlockOf(GuardedBuffer &packet) {
    auto block = zorvel::PolygonBlock::from_packet(*zorvel::PacketView::from(packet));
    EXPECT_TRUE(block);
    // The move has to be written out: the dereferenced value is part of a local result and not a
    // local variable itself, so returning it would otherwise ask for the deleted copy.
    return std::move(*block);
}

TEST(CppPolygonBlock, IteratesOverTheDecodedEntries) {
    GuardedBuffer packet(VideoPacketWithElements());
    const zorvel::PolygonBlock block = BlockOf(packet);
    ASSERT_EQ(block.size(), 2u);
    std::vector<uint8_t> ids;
    for (const PolygonMotionEntry &entry : block) {
        EXPECT_EQ(entry.valid, 1);
        ids.push_back(entry.polygonId);
    }
    EXPECT_EQ(ids, (std::vector<uint8_t>{7, 9}));
    // The second record byte splits into bit 7 for the alert and the low seven bits for the level:
    // 0xFF gives 1 and 127, 0x05 gives 0 and 5.
    EXPECT_EQ(block[0].alert, 1);
    EXPECT_EQ(block[0].level, 127);
    // Points are signed: the bytes FF FE come back as -2 and not as 65534.
    EXPECT_EQ(block[0].points[0], -2);
    EXPECT_EQ(block[1].alert, 0);
    EXPECT_EQ(block[1].level, 5);
    // The last of eight points counting up from 0x0102, so 0x0102 + 7. An error in byte order or
    // index would show here.
    EXPECT_EQ(block[1].points[7], 0x0109);
}

TEST(CppPolygonBlock, EveryBlockIsReleasedOnceWhateverTheMoves) {
    // A double Zorvel_Free or a lost block shows under AddressSanitizer.
    GuardedBuffer packet(VideoPacketWithElements());
    std::vector<zorvel::PolygonBlock> blocks;
    for (int i = 0; i < 9; ++i) {
        blocks.push_back(BlockOf(packet));  // growth moves the earlier blocks
    }
    // The source has to be left empty with equal iterators, so that looping over it or destroying
    // it does nothing.
    zorvel::PolygonBlock taken = std::move(blocks[0]);
    EXPECT_TRUE(blocks[0].empty());
    EXPECT_EQ(blocks[0].begin(), blocks[0].end());
    EXPECT_EQ(taken.size(), 2u);

    // Remembers the address, to show below that a move hands over the block itself and does not
    // copy its entries.
    const PolygonMotionEntry *second = blocks[1].data();
    taken = std::move(blocks[1]);  // releases the block taken held
    EXPECT_EQ(taken.data(), second);
    EXPECT_TRUE(blocks[1].empty());

    // The self-move goes through a reference, as compilers may warn about a direct one. A move
    // that released the old block first would lose the entries here.
    auto &self = taken;
    taken = std::move(self);
    EXPECT_EQ(taken.data(), second);

    // Assigning an empty block has to release the one held before.
    blocks[2] = zorvel::PolygonBlock();
    blocks[3].reset();
    // The second reset finds nothing to release and must not free the block again.
    blocks[3].reset();
    EXPECT_TRUE(blocks[2].empty() && blocks[3].empty());
}

TEST(CppPolygonBlock, PacketsWithoutPolygonsOrWithAnImpossibleHeader) {
    struct Row {
        const char *pins;
        Bytes packet;
        zorvel::Status status;
    };
    // The two error rows still give a view, since the announced bytes are all there. Two extension
    // words put the header's end at 20 + 4 * 2 = 28, past the packet, and a length word of 8 makes
    // a packet of 12 bytes, below the 20 of the fixed header.
    const Row rows[] = {
        {"audio is not looked at", PacketBuilder().Codec("G711").Frames({160}).Build(), zorvel::Status::ok},
        {"video without a polygon element", PacketBuilder().Tlv(TlvElementBytes(1, {1})).Build(),
         zorvel::Status::ok},
        {"header length 20 + 4E past the packet", PacketBuilder().ExtensionWords(2).Build(),
         zorvel::Status::error},
        {"no room for the fixed header", PacketBuilder().LengthWord(8).Build(), zorvel::Status::error},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        GuardedBuffer packet(row.packet);
        const auto block = zorvel::PolygonBlock::from_packet(*zorvel::PacketView::from(packet));
        ASSERT_EQ(block.status(), row.status);
        // Having no polygons is a success with an empty block, so callers have to look at the size
        // and not just at the status.
        if (block) {
            EXPECT_TRUE(block->empty());
            EXPECT_EQ(block->data(), nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Codec names and media classes

TEST(CppCodecName, TheLibrarysSpellingAndClassForEveryCodec) {
    struct Row {
        const char *code;
        std::string_view name;
        zorvel::MediaClass mediaClass;
    };
    using MC = zorvel::MediaClass;
    // PCMU is again the one row whose name is not its code. The lookup works from the parsed
    // value, which no longer tells which of the two codes the packet carried.
    const Row rows[] = {
        {"jpeg", "jpeg", MC::video},    {"h263", "h263", MC::video},    {"mp4v", "mp4v", MC::video},
        {"h264", "h264", MC::video},    {"h265", "h265", MC::video},    {"DMYV", "DMYV", MC::video},
        {"7221", "7221", MC::audio},    {"729A", "729A", MC::audio},    {"aac ", "aac ", MC::audio},
        {"GAMR", "GAMR", MC::audio},    {"SAMR", "SAMR", MC::audio},    {"G711", "G711", MC::audio},
        {"PCMU", "G711", MC::audio},    {"PCMA", "PCMA", MC::audio},    {"G726", "G726", MC::audio},
        {"DMYA", "DMYA", MC::audio},    {"metx", "metx", MC::metadata}, {"metj", "metj", MC::metadata},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        GuardedBuffer packet(PacketBuilder().Codec(row.code).Build());
        const auto info = zorvel::parse(*zorvel::PacketView::from(packet));
        ASSERT_TRUE(info);
        EXPECT_EQ(zorvel::codec_name(info->codecType), row.name);
        EXPECT_EQ(zorvel::media_class(info->codecType), row.mediaClass);
    }
    EXPECT_EQ(zorvel::media_class_name(MC::video), "video");
    EXPECT_EQ(zorvel::media_class_name(MC::audio), "audio");
    EXPECT_EQ(zorvel::media_class_name(MC::metadata), "metadata");
    // The C++ layer gives an empty view for an unknown class, as the C function gives an empty
    // string.
    EXPECT_EQ(zorvel::media_class_name(MC::unknown), "");
    // Not codecs: nothing, two video bits, the bit between audio and metadata.
    for (uint32_t value : {0u, 0x3u, 0x10000u, 0x60000u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(zorvel::codec_name(value).empty()) << value;
        EXPECT_EQ(zorvel::media_class(value), MC::unknown) << value;
    }
}

TEST(CppNames, TheCodecTableListsEveryCodeOnceInTheLibrarysOrder) {
    const zorvel::CodecTable codes = zorvel::codec_table();
    std::vector<std::string> names;
    // Each row is taken as a copy, so the loop does not depend on the table handing out
    // references.
    for (const zorvel::CodecCode code : codes) {
        names.emplace_back(code.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"jpeg", "h263", "mp4v", "h264", "h265", "DMYV", "7221", "729A",
                                               "aac ", "GAMR", "SAMR", "G711", "PCMU", "PCMA", "G726", "DMYA",
                                               "metx", "metj"}));
    // Asserted before the fixed indexes 12 and 17 are used. 17 is the last row.
    ASSERT_EQ(codes.size(), 18u);
    EXPECT_EQ(codes[12].codecType, uint32_t{CodecG711}) << "PCMU shares G711's value";
    EXPECT_EQ(codes[12].mediaClass, zorvel::MediaClass::audio);
    EXPECT_EQ(codes[17].mediaClass, zorvel::MediaClass::metadata);
    EXPECT_EQ(zorvel::library_version(), "1.3.0");
}

// ---------------------------------------------------------------------------
// polygons

TEST(CppPolygons, TheSameEntriesAsAnOwnedBlockFromPacketOrRecord) {
    GuardedBuffer packet(VideoPacketWithElements());
    const zorvel::PacketView view = *zorvel::PacketView::from(packet);
    // The owned block serves as the reference for both fixed ranges. Its size is asserted first,
    // because the memcmp below reads two entries from it.
    const zorvel::PolygonBlock block = BlockOf(packet);
    ASSERT_EQ(block.size(), 2u);

    const auto fromPacket = zorvel::polygons(view);
    const auto info = zorvel::parse_extended(view);
    ASSERT_TRUE(fromPacket && info);
    const auto fromRecord = zorvel::polygons(*info);
    ASSERT_TRUE(fromRecord);
    // Dereferencing a named result gives a reference, so these pointers lead into fromPacket and
    // fromRecord, which outlive the loop.
    for (const zorvel::PolygonEntries *entries : {&*fromPacket, &*fromRecord}) {
        ASSERT_EQ(entries->size(), 2u);
        EXPECT_EQ(entries->end() - entries->begin(), 2);
        // Byte for byte, alignment bytes included.
        EXPECT_EQ(std::memcmp(entries->data(), block.data(), 2 * sizeof(PolygonMotionEntry)), 0);
        EXPECT_EQ((*entries)[1].polygonId, 9);
    }
    // The record is read, not written.
    EXPECT_EQ(info->polygonCount, 0);
    EXPECT_EQ(info->polygons, nullptr);
}

TEST(CppPolygons, PacketsWithoutPolygonsOrWithAnImpossibleHeader) {
    struct Row {
        const char *pins;
        Bytes packet;
        zorvel::Status status;
    };
    // The same packets as for the owned block, as both ways to the polygons have to agree on what
    // is empty and what is an error.
    const Row rows[] = {
        {"audio is not looked at", PacketBuilder().Codec("G711").Frames({160}).Build(), zorvel::Status::ok},
        {"video without a polygon element", PacketBuilder().Tlv(TlvElementBytes(1, {1})).Build(),
         zorvel::Status::ok},
        {"header length 20 + 4E past the packet", PacketBuilder().ExtensionWords(2).Build(),
         zorvel::Status::error},
        {"no room for the fixed header", PacketBuilder().LengthWord(8).Build(), zorvel::Status::error},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        GuardedBuffer packet(row.packet);
        const auto entries = zorvel::polygons(*zorvel::PacketView::from(packet));
        ASSERT_EQ(entries.status(), row.status);
        if (entries) {
            EXPECT_TRUE(entries->empty());
            // An empty range still has to give a valid pair of iterators, so that a loop over it
            // runs zero times.
            EXPECT_EQ(entries->begin(), entries->end());
        }
    }
    // A record that was never parsed has no packet behind it. That is a wrong call and gets
    // another status than a bad packet.
    EXPECT_EQ(zorvel::polygons(PacketInfoV3{}).status(), zorvel::Status::bad_argument);
}

// ---------------------------------------------------------------------------
// Audio frame sizes and extra value

TEST(CppAudio, FrameSizesOfEveryForm) {
    struct Row {
        const char *pins;
        Bytes packet;
        std::vector<uint32_t> sizes;
    };
    // In the second row the flag makes the first size hold for all frames, so 240 comes out three
    // times and the zeros are not used. In the third row the frame count is 0, and the 99 must not
    // come out as a size.
    const Row rows[] = {
        {"sizes one by one", PacketBuilder().Codec("G711").Frames({160, 320, 80}).Build(), {160, 320, 80}},
        {"all frames the first size", PacketBuilder().Codec("PCMA").Frames({240, 0, 0}, true).Build(),
         {240, 240, 240}},
        {"no frames", PacketBuilder().Codec("aac ").FrameCount(0, 99, false).Build(), {}},
        {"one frame", PacketBuilder().Codec("G726").Frames({12}).Build(), {12}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        GuardedBuffer packet(row.packet);
        const auto info = zorvel::parse(*zorvel::PacketView::from(packet));
        ASSERT_TRUE(info);
        const auto sizes = zorvel::audio_frame_sizes(*info);
        ASSERT_TRUE(sizes);
        // Copied into a vector so that number, order and values are compared at once.
        EXPECT_EQ(std::vector<uint32_t>(sizes->begin(), sizes->end()), row.sizes);
    }
    // The most frames a packet can announce.
    std::vector<uint16_t> many(255);
    for (size_t i = 0; i < many.size(); ++i) {
        // Each frame gets a size of its own, 1 to 255, so a repeated or shifted entry would show.
        many[i] = static_cast<uint16_t>(i + 1);
    }
    GuardedBuffer packet(PacketBuilder().Codec("G711").Frames(many).Build());
    // Uses the extended record this time, which audio_frame_sizes has to accept as well as the
    // base one.
    const auto info = zorvel::parse_extended(*zorvel::PacketView::from(packet));
    ASSERT_TRUE(info);
    const auto sizes = zorvel::audio_frame_sizes(*info);
    ASSERT_TRUE(sizes);
    ASSERT_EQ(sizes->size(), 255u);
    // The last index, 254, has to give 254 + 1 = 255.
    EXPECT_EQ((*sizes)[254], 255u);
}

TEST(CppAudio, FrameSizesOnlyOfAudioRecords) {
    GuardedBuffer video(PacketBuilder().Build());
    const auto info = zorvel::parse(*zorvel::PacketView::from(video));
    ASSERT_TRUE(info);
    // A parsed video packet is a proper record without frame sizes, hence error. The empty record
    // on the next line has no packet at all, hence bad_argument.
    EXPECT_EQ(zorvel::audio_frame_sizes(*info).status(), zorvel::Status::error);
    EXPECT_EQ(zorvel::audio_frame_sizes(PacketInfo{}).status(), zorvel::Status::bad_argument);
}

TEST(CppAudio, ExtraValueOnlyWhereThePacketCarriesOne) {
    struct Row {
        const char *pins;
        Bytes packet;
        // Optional, so that a carried value of 0 can be told from no value at all.
        std::optional<uint32_t> value;
    };
    const Row rows[] = {
        {"carried", PacketBuilder().Codec("G711").Frames({160}).ExtraValue(0x123456, true).Build(),
         0x123456},
        {"carried, value 0", PacketBuilder().Codec("G711").Frames({160}).ExtraValue(0, false).Build(), 0},
        {"after a rate block",
         PacketBuilder().Codec("7221").Frames({40, 40}).RateBlock(16000, 2).ExtraValue(0xABCDEF, true).Build(),
         0xABCDEF},
        {"not carried", PacketBuilder().Codec("G711").Frames({160}).Build(), std::nullopt},
        // Windows share the storage: their bytes are no extra value.
        {"video", PacketBuilder().Window(0, {.alert = true, .level = 5, .rect = {1, 2, 3, 4}}).Build(),
         std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pins);
        GuardedBuffer packet(row.packet);
        const auto info = zorvel::parse(*zorvel::PacketView::from(packet));
        ASSERT_TRUE(info);
        const std::optional<AudioExtInfo> extra = zorvel::audio_extra_value(*info);
        // Compares presence before content. After this, a value in extra means that the row has
        // one too, which the dereference below relies on.
        ASSERT_EQ(extra.has_value(), row.value.has_value());
        if (extra) {
            EXPECT_EQ(extra->audioExtValue, *row.value);
        }
    }
    // There is no status here: a record without a packet just gives no value.
    EXPECT_FALSE(zorvel::audio_extra_value(PacketInfo{}));
}

}  // namespace
}  // namespace zorvel::test
