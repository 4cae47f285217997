// Streams on which the reader once lost an undamaged packet or hid damage,
// each with the events it must give, from the C calls (whole and byte by
// byte) and through zorvel::PacketReader.
#include "zorvel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "packet_builder.h"
#include "zorvel_reader.hpp"

namespace zorvel::test {
namespace {

// One reader event in the common form that ReadC and ReadWrapper both produce. Equality compares
// all five fields, so an event that reports no damage must carry claimed 0, and prefix must be
// false wherever a row doesn't ask for it.
struct Expected {
    uint32_t kind;
    uint64_t offset, size;
    uint64_t claimed = 0;  // damaged
    bool prefix = false;   // packet
    bool operator==(const Expected &) const = default;
};

void PrintTo(const Expected &e, std::ostream *os) {
    // Indexed by kind, so the order has to follow the numeric values of the event kinds. Anything
    // from 5 up prints as "?", which keeps a failure message from reading past the array.
    const char *names[] = {"?", "packet", "skipped", "truncated", "damaged"};
    *os << names[e.kind < 5 ? e.kind : 0] << " " << e.offset << "/" << e.size;
    if (e.claimed) *os << " claimed " << e.claimed;
    if (e.prefix) *os << " prefix";
}

struct Row {
    const char *what;
    Bytes stream;
    uint64_t maxPacketSize;
    std::vector<Expected> events;
    bool searchInside = true;
};

// GoogleTest picks this overload up by argument type, so a failing case shows its text and not a
// dump of the stream's bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.what; }

constexpr uint32_t kPacket = ZORVEL_EVENT_PACKET, kSkipped = ZORVEL_EVENT_SKIPPED,
                   kTruncated = ZORVEL_EVENT_TRUNCATED, kDamaged = ZORVEL_EVENT_DAMAGED;

// Overwrites the big-endian length word without resizing the packet, so claim and real size can
// differ. The word does not count its own 4 bytes: a claim of 1100 stores 1096, the bytes 00 00 04
// 48.
void SetLengthWord(Bytes &p, uint64_t packetSize) {
    const uint32_t value = static_cast<uint32_t>(packetSize - 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The result is payload + 24 bytes: a 20-byte header, then a motion block of 4 bits padded to one
// 4-byte word. The offsets in the rows below follow from this, for example 104 bytes for
// Video(80).
Bytes Video(size_t payload) { return PacketBuilder().Payload(payload, 0x11).Build(); }

std::vector<Expected> ReadC(const Row &row, size_t chunk) {
    ZorvelReaderOptions options{};
    options.structSize = sizeof options;
    options.searchInsidePackets = row.searchInside ? 1 : 0;
    options.maxPacketSize = row.maxPacketSize;
    ZorvelReader *reader = nullptr;
    EXPECT_EQ(Zorvel_ReaderCreate(&options, &reader), ZORVEL_OK);
    std::vector<Expected> events;
    ZorvelStreamEvent e;
    e.structSize = sizeof e;
    auto drain = [&] {
        while (Zorvel_ReaderNext(reader, &e) == 1) {
            events.push_back({e.kind, e.offset, e.size, e.claimed, e.isPrefix != 0});
        }
    };
    for (size_t at = 0; at < row.stream.size(); at += chunk) {
        Zorvel_ReaderFeed(reader, row.stream.data() + at, std::min(chunk, row.stream.size() - at));
        drain();
    }
    Zorvel_ReaderFinish(reader);
    drain();
    Zorvel_ReaderDestroy(reader);
    return events;
}

std::vector<Expected> ReadWrapper(const Row &row) {
    zorvel::PacketReader reader(
        zorvel::ReaderOptions{.max_packet_size = row.maxPacketSize, .search_inside_packets = row.searchInside});
    (void)reader.feed(row.stream);
    reader.finish();
    std::vector<Expected> events;
    while (auto e = reader.next()) {
        events.push_back({static_cast<uint32_t>(e->kind) + ZORVEL_EVENT_PACKET, e->offset, e->size, e->claimed,
                          e->is_prefix()});
    }
    return events;
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    {
        // A length word damaged into a claim above the maximum that ends
        // inside a later packet: the packets inside come out whatever the
        // maximum, and the claim is damaged at the first of them.
        Bytes a = Video(80), b = Video(180), c = Video(280), d = Video(600), e = Video(50);
        SetLengthWord(b, 1100);
        const Bytes stream = Concat({a, b, c, d, e});
        const uint64_t at = a.size(), cAt = at + b.size();
        for (const uint64_t max : {uint64_t{1040}, uint64_t{4096}}) {
            // Above the maximum its prefix comes out at once; within it, the
            // packet in step inside decides the claim before its end, and
            // the claim is never handed out.
            std::vector<Expected> events{{kPacket, 0, a.size()}};
            if (max == 1040) events.push_back({kPacket, at, 1100, 0, true});
            events.insert(events.end(), {{kDamaged, at, b.size(), 1100},
                                         {kPacket, cAt, c.size()},
                                         {kPacket, cAt + c.size(), d.size()},
                                         {kPacket, cAt + c.size() + d.size(), e.size()}});
            rows.push_back({max == 1040 ? "claim above the maximum ends inside a packet"
                                        : "the same claim within the maximum",
                            stream, max, events});
        }
    }
    {
        // The input ends inside a claim above the maximum, with fewer than 20
        // bytes of damage after a complete packet inside it.
        Bytes a = Video(1200), b = Video(130);
        SetLengthWord(a, 65536);
        const Bytes stream = Concat({a, b, Bytes(10, 0xEE)});
        rows.push_back({"end of input inside a claim above the maximum",
                        stream,
                        1040,
                        {{kPacket, 0, 65536, 0, true},
                         {kDamaged, 0, a.size(), 65536},
                         {kPacket, a.size(), b.size()},
                         {kTruncated, a.size() + b.size(), 10}}});
    }
    {
        // After garbage, a start whose claim the input ends inside holds a
        // complete packet.
        Bytes a = Video(80), b = Video(180);
        SetLengthWord(a, 3000);
        const Bytes stream = Concat({Bytes(30, 0xEE), a, b, Bytes(5, 0xEE)});
        rows.push_back({"held start cut short by the end of input",
                        stream,
                        4096,
                        {{kSkipped, 0, 30},
                         {kDamaged, 30, a.size(), 3000},
                         {kPacket, 30 + a.size(), b.size()},
                         {kTruncated, 30 + a.size() + b.size(), 5}}});
    }
    {
        // A packet that lost bytes claims into the last packet, up to a
        // point inside its last 19 bytes.
        const Bytes a = Video(20);
        const Bytes b = PacketBuilder().Codec("G711").Frames({}).Payload(16, 0x22).Build();
        const Bytes c = PacketBuilder().Codec("jpeg").Payload(4, 0x33).Build();
        Bytes damaged = b;
        SetLengthWord(damaged, b.size() + 14);
        const Bytes stream = Concat({a, damaged, c});
        rows.push_back({"last packet after a packet that lost bytes",
                        stream,
                        4096,
                        {{kPacket, 0, a.size()},
                         {kPacket, a.size(), b.size() + 14},
                         {kDamaged, a.size(), b.size(), b.size() + 14},
                         {kPacket, a.size() + b.size(), c.size()}}});
    }
    {
        // A length word of 2 GiB must not hide the garbage after it.
        std::vector<Bytes> packets;
        for (int i = 0; i < 10; ++i) packets.push_back(Video(100 + 10 * i));
        Bytes stream;
        std::vector<Expected> events;
        for (int i = 0; i < 10; ++i) {
            Bytes p = packets[static_cast<size_t>(i)];
            if (i == 2) SetLengthWord(p, uint64_t{1} << 31);
            const uint64_t at = stream.size();
            if (i == 2) {
                events.push_back({kPacket, at, uint64_t{1} << 31, 0, true});
                events.push_back({kDamaged, at, p.size(), uint64_t{1} << 31});
            } else {
                events.push_back({kPacket, at, p.size()});
            }
            stream.insert(stream.end(), p.begin(), p.end());
            if (i == 6) {
                events.push_back({kSkipped, stream.size(), 40});
                stream.insert(stream.end(), 40, 0xEE);
            }
        }
        rows.push_back({"a huge length word hides no damage", stream, uint64_t{64} << 20, events});
    }
    for (const bool unknownCode : {true, false}) {
        // A claim damaged into one that ends exactly where the next packet
        // ends, and that packet's successor damaged too: its code, or its
        // length word.
        Bytes a = Video(90), b = Video(120), c = Video(60);
        const Bytes d = Video(70);
        const uint64_t claim = a.size() + b.size();
        SetLengthWord(a, claim);
        if (unknownCode) {
            c[4] = 'x';
        } else {
            SetLengthWord(c, 16);
        }
        const Bytes stream = Concat({Video(30), a, b, c, d});
        const uint64_t at = Video(30).size();
        std::vector<Expected> events{{kPacket, 0, at},
                                     {kPacket, at, claim},
                                     {kDamaged, at, a.size(), claim},
                                     {kPacket, at + a.size(), b.size()}};
        const uint64_t cAt = at + claim;
        if (unknownCode) {
            events.push_back({kPacket, cAt, c.size()});
        } else {
            events.push_back({kSkipped, cAt, c.size()});
        }
        events.push_back({kPacket, cAt + c.size(), d.size()});
        rows.push_back({unknownCode ? "packet ends where a damaged claim ends, successor's code damaged"
                                    : "packet ends where a damaged claim ends, successor's length damaged",
                        stream, 4096, events});
    }
    {
        // A packet above the maximum right after garbage.
        const Bytes a = Video(80), big = Video(10000), c = Video(90);
        const Bytes stream = Concat({a, Bytes(50, 0xEE), big, c});
        const uint64_t bigAt = a.size() + 50;
        rows.push_back({"packet above the maximum after garbage",
                        stream,
                        4096,
                        {{kPacket, 0, a.size()},
                         {kSkipped, a.size(), 50},
                         {kPacket, bigAt, big.size(), 0, true},
                         {kPacket, bigAt + big.size(), c.size()}}});
    }
    {
        // Garbage, then a start above the maximum whose claim the input ends
        // inside, holding an intact packet followed by garbage: the packet
        // comes out, as it does when the same claim is met in step.
        Bytes big = Video(3000);
        SetLengthWord(big, 0x7FFFFFF4);
        const Bytes intact = Video(76);
        const Bytes stream = Concat({Bytes(12, 0xEE), big, intact, Bytes(30, 0xEE)});
        const uint64_t at = 12 + big.size();
        rows.push_back({"intact packet at the end of a claim above the maximum after garbage",
                        stream,
                        uint64_t{64} << 20,
                        {{kSkipped, 0, at}, {kPacket, at, intact.size()}, {kSkipped, at + intact.size(), 30}}});
    }
    // The last packet holds, in its payload, bytes that read as a header of
    // a packet within the maximum that the end of input would cut, and the
    // input ends 8 bytes into the next packet's header: the last packet
    // comes out and the 8 bytes are the truncated end, whatever its code,
    // its size or the search inside packets.
    for (const int form : {0, 1, 2, 3}) {
        static const char *const kForms[] = {"known code", "unknown code", "above the maximum",
                                             "search inside off"};
        Bytes fake = Video(10);
        SetLengthWord(fake, form == 2 ? 1000 : 0x00200000);
        Bytes last = Video(form == 2 ? 2000 : 200);
        if (form == 1) std::copy_n("QQQQ", 4, last.begin() + 4);
        std::copy(fake.begin(), fake.begin() + 20, last.end() - 100);
        const Bytes a = Video(90), b = Video(140), next = Video(50);
        const Bytes stream = Concat({a, b, last, Bytes(next.begin(), next.begin() + 8)});
        const uint64_t at = a.size() + b.size();
        Row row{nullptr,
                stream,
                form == 2 ? uint64_t{1040} : uint64_t{64} << 20,
                {{kPacket, 0, a.size()},
                 {kPacket, a.size(), b.size()},
                 {kPacket, at, last.size(), 0, form == 2},
                 {kTruncated, at + last.size(), 8}},
                form != 3};
        static std::string names[4];
        names[form] = std::string("last packet with a cut header in its payload, ") + kForms[form];
        row.what = names[form].c_str();
        rows.push_back(row);
    }
    return rows;
}

class ReaderRegression : public testing::TestWithParam<Row> {};

// The same list has to come out of all three readings, so events may depend neither on how the
// input is cut up nor on which interface reads it.
TEST_P(ReaderRegression, GivesTheseEvents) {
    const Row &row = GetParam();
    EXPECT_EQ(ReadC(row, row.stream.size()), row.events);
    EXPECT_EQ(ReadC(row, 1), row.events) << "byte by byte";
    EXPECT_EQ(ReadWrapper(row), row.events) << "through the wrapper";
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderRegression, testing::ValuesIn(Rows()), CaseName());

}  // namespace
}  // namespace zorvel::test
