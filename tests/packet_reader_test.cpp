// zorvel::PacketReader over recordings of generated packets, intact and
// damaged: every packet no damage touched comes out at its offset, nothing
// else is handed out as a packet, the events do not depend on chunking, and
// the reader's memory stays bounded whatever the input.
#include "zorvel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "packet_builder.h"
#include "final_spans.h"
#include "reader_model.h"
#include "recording.h"

namespace zorvel::test {
namespace {

using Kind = zorvel::StreamEvent::Kind;

struct Event {
    Kind kind;
    uint64_t offset, size, missing, claimed;
    bool prefix;
    Bytes bytes;  // packet events: the bytes in the view

    bool operator==(const Event &) const = default;
};

std::string Describe(const Event &e) {
    const char *names[] = {"packet", "skipped", "truncated", "damaged"};
    return std::string(names[static_cast<int>(e.kind)]) + " at " + std::to_string(e.offset) + " size " +
           std::to_string(e.size) + (e.prefix ? " (prefix)" : "") +
           (e.missing ? " missing " + std::to_string(e.missing) : "") +
           (e.claimed ? " claimed " + std::to_string(e.claimed) : "");
}

Event Copy(const zorvel::StreamEvent &e) {
    Event out{e.kind, e.offset, e.size, e.missing, e.claimed, e.is_prefix(), {}};
    if (e.kind == Kind::packet) {
        out.bytes.assign(e.packet.data(), e.packet.data() + e.packet.size());
    }
    return out;
}

void Drain(zorvel::PacketReader &reader, std::vector<Event> &events, size_t *peak) {
    while (auto event = reader.next()) {
        events.push_back(Copy(*event));
    }
    if (peak != nullptr) *peak = std::max(*peak, reader.buffered_size());
}

// Chunk sizes: 0 feeds everything at once, otherwise chunks of 1 to `chunk`
// bytes (exactly `chunk` when random is false).
struct Chunking {
    size_t chunk = 0;
    bool random = false;
};

std::vector<Event> ReadAll(const Bytes &stream, Chunking chunking = {},
                           zorvel::ReaderOptions options = {}, size_t *peak = nullptr) {
    zorvel::PacketReader reader(options);
    std::vector<Event> events;
    std::mt19937 random(7);
    size_t at = 0;
    while (at < stream.size()) {
        size_t n = stream.size() - at;
        if (chunking.chunk != 0) {
            const size_t want = chunking.random ? 1 + random() % chunking.chunk : chunking.chunk;
            n = std::min(n, want);
        }
        reader.feed(stream.data() + at, n);
        at += n;
        Drain(reader, events, peak);
    }
    reader.finish();
    Drain(reader, events, peak);
    return events;
}

// Through the C calls, each chunk of 1 to `chunk` bytes fed in place from a
// copy of its own that is overwritten once the next feed has returned.
std::vector<Event> ReadInPlace(const Bytes &stream, size_t chunk, zorvel::ReaderOptions options = {}) {
    ZorvelReaderOptions c{};
    c.structSize = sizeof c;
    c.searchInsidePackets = options.search_inside_packets ? 1 : 0;
    c.maxPacketSize = options.max_packet_size;
    ZorvelReader *reader = nullptr;
    EXPECT_EQ(Zorvel_ReaderCreate(&c, &reader), ZORVEL_OK);
    std::vector<Event> events;
    auto drain = [&] {
        ZorvelStreamEvent e;
        e.structSize = sizeof e;
        while (Zorvel_ReaderNext(reader, &e) == 1) {
            Event out{static_cast<Kind>(e.kind - ZORVEL_EVENT_PACKET), e.offset, e.size, e.missing, e.claimed,
                      e.isPrefix != 0, {}};
            if (e.kind == ZORVEL_EVENT_PACKET) out.bytes.assign(e.packet, e.packet + e.packetBytes);
            events.push_back(std::move(out));
        }
    };
    std::mt19937 random(11);
    Bytes held;
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min(stream.size() - at, 1 + random() % chunk);
        Bytes fresh(stream.begin() + static_cast<ptrdiff_t>(at), stream.begin() + static_cast<ptrdiff_t>(at + n));
        EXPECT_EQ(Zorvel_ReaderFeedInPlace(reader, fresh.data(), n), ZORVEL_OK);
        std::fill(held.begin(), held.end(), 0xEE);
        held.swap(fresh);
        at += n;
        drain();
    }
    Zorvel_ReaderFinish(reader);
    drain();
    Zorvel_ReaderDestroy(reader);
    return events;
}

// ---------------------------------------------------------------------------
// Damaged recordings: a list of pieces, packets (touched by damage or not) and
// inserted garbage.

struct Piece {
    Bytes bytes;
    bool packet;
    bool touched;
};

struct Damaged {
    Bytes stream;
    std::map<uint64_t, Bytes> untouched;  // offset -> the packet's bytes
    std::set<uint64_t> starts;            // offsets of every packet, damaged or not
};

Damaged Assemble(const std::vector<Piece> &pieces) {
    Damaged d;
    for (const auto &piece : pieces) {
        if (piece.packet && !piece.bytes.empty()) {
            d.starts.insert(d.stream.size());
            if (!piece.touched) d.untouched[d.stream.size()] = piece.bytes;
        }
        d.stream.insert(d.stream.end(), piece.bytes.begin(), piece.bytes.end());
    }
    return d;
}

std::vector<Piece> Pieces(const std::vector<Bytes> &packets) {
    std::vector<Piece> pieces;
    for (const auto &p : packets) pieces.push_back({p, true, false});
    return pieces;
}

Bytes RandomBytes(std::mt19937 &random, size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; i += 4) {
        const uint32_t word = static_cast<uint32_t>(random());
        for (size_t k = 0; k < 4 && i + k < count; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    return bytes;
}

void SetLengthWord(Bytes &p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// One kind of damage applied to the packet piece at index (it may insert a
// piece after it).
using Damage = std::function<void(std::vector<Piece> &, size_t, std::mt19937 &)>;

void DropInside(std::vector<Piece> &pieces, size_t i, std::mt19937 &random) {
    Bytes &p = pieces[i].bytes;
    const size_t count = 1 + random() % 8;
    const size_t at = 1 + random() % (p.size() - count - 1);
    p.erase(p.begin() + static_cast<ptrdiff_t>(at), p.begin() + static_cast<ptrdiff_t>(at + count));
    pieces[i].touched = true;
}

void InsertRandom(std::vector<Piece> &pieces, size_t i, std::mt19937 &random) {
    Bytes garbage = RandomBytes(random, 1 + random() % 300);
    if (random() % 2) {  // between this packet and the next
        pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(i + 1), Piece{garbage, false, false});
    } else {  // inside this packet
        Bytes &p = pieces[i].bytes;
        const size_t at = 1 + random() % (p.size() - 1);
        p.insert(p.begin() + static_cast<ptrdiff_t>(at), garbage.begin(), garbage.end());
        pieces[i].touched = true;
    }
}

void LengthHuge(std::vector<Piece> &pieces, size_t i, std::mt19937 &random) {
    SetLengthWord(pieces[i].bytes, 0x08000000u + static_cast<uint32_t>(random() % 0xF7FFFFFFu));
    pieces[i].touched = true;
}

// A plausible length word that leads exactly to a later packet's start
// cannot be told from a real one (nothing but the framing says where packets
// start), so the values here lead anywhere else.
void LengthPlausible(std::vector<Piece> &pieces, size_t i, std::mt19937 &random) {
    Bytes &p = pieces[i].bytes;
    std::set<uint64_t> later;  // starts of the following packets, from p's start
    uint64_t at = 0;
    for (size_t k = i; k < pieces.size(); ++k) {
        if (pieces[k].packet) later.insert(at);
        at += pieces[k].bytes.size();
    }
    uint32_t value;
    do {
        value = 16 + 4 * p[19] + static_cast<uint32_t>(random() % 20000);
    } while (later.count(uint64_t{4} + value));
    SetLengthWord(p, value);
    pieces[i].touched = true;
}

void FlipHeaderBit(std::vector<Piece> &pieces, size_t i, std::mt19937 &random) {
    const uint32_t bit = random() % 160;
    pieces[i].bytes[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    pieces[i].touched = true;
}

void LoseTail(std::vector<Piece> &pieces, size_t i, std::mt19937 &random) {
    Bytes &p = pieces[i].bytes;
    p.resize(p.size() - 1 - random() % std::min<size_t>(p.size() - 1, 60));
    pieces[i].touched = true;
}

struct DamageCase {
    const char *what;
    Damage damage;
    size_t every;  // damage about one packet in `every`
};

// Picks the damaged packets (never two in a row, so that every packet between
// them is followed by an intact header or by the damage that is the point of
// the row) and applies the damage, from the last one backwards.
Damaged ApplyDamage(const std::vector<Bytes> &packets, const DamageCase &row, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Piece> pieces = Pieces(packets);
    std::vector<size_t> sites;
    for (size_t i = 1; i + 1 < packets.size(); ++i) {
        if (random() % row.every == 0) {
            sites.push_back(i);
            ++i;
        }
    }
    for (auto it = sites.rbegin(); it != sites.rend(); ++it) row.damage(pieces, *it, random);
    return Assemble(pieces);
}

// The spans the events finally account for must partition the stream.
void ExpectPartition(const std::vector<Event> &events, uint64_t streamSize) {
    const auto kindOf = [](const Event &e) {
        return static_cast<uint32_t>(e.kind) + ZORVEL_EVENT_PACKET;
    };
    uint64_t at = 0;
    for (const auto &span : zorvel::fuzz::FinalSpans(events, kindOf)) {
        EXPECT_EQ(span.offset, at) << "bytes before " << span.offset << " in no event, or in two";
        EXPECT_GT(span.size, 0u);
        at = span.offset + span.size;
    }
    EXPECT_EQ(at, streamSize) << "the end of the stream is in no event";
}

// What every test over a damaged stream demands of its events; returns the
// number of undamaged packets that did not come out.
size_t CheckRecovery(const Damaged &d, const std::vector<Event> &events) {
    std::set<uint64_t> out;
    for (const auto &e : events) {
        SCOPED_TRACE(Describe(e));
        switch (e.kind) {
        case Kind::skipped:
            break;
        case Kind::packet:
            EXPECT_TRUE(d.starts.count(e.offset)) << "a packet where none starts";
            if (auto it = d.untouched.find(e.offset); it != d.untouched.end()) {
                const Bytes &whole = it->second;
                EXPECT_EQ(e.bytes, e.prefix ? Bytes(whole.begin(), whole.begin() + ZORVEL_PACKET_READ_LIMIT) : whole)
                    << "an undamaged packet with other bytes";
            }
            out.insert(e.offset);
            break;
        case Kind::truncated:
            EXPECT_EQ(e.offset + e.size, d.stream.size()) << "truncated before the end";
            EXPECT_GT(e.missing, 0u);
            break;
        case Kind::damaged:
            EXPECT_FALSE(d.untouched.count(e.offset)) << "an undamaged packet called damaged";
            EXPECT_GT(e.claimed, e.size);
            break;
        }
    }
    ExpectPartition(events, d.stream.size());
    size_t lost = 0;
    for (const auto &[offset, bytes] : d.untouched) {
        lost += out.count(offset) == 0;
    }
    return lost;
}

void ExpectRecovery(const Damaged &d, const std::vector<Event> &events) {
    EXPECT_EQ(CheckRecovery(d, events), 0u) << "undamaged packets did not come out";
}

void PrintTo(const DamageCase &row, std::ostream *os) { *os << row.what; }

class DamagedRecording : public testing::TestWithParam<DamageCase> {};

const std::vector<Bytes> &TwoThousandPackets() {
    static const std::vector<Bytes> packets = MixedPackets(2000, 11);
    return packets;
}

TEST_P(DamagedRecording, EveryUndamagedPacketComesOutAndNothingElse) {
    const auto &packets = TwoThousandPackets();
    const Damaged d = ApplyDamage(packets, GetParam(), 5);
    ASSERT_GT(d.untouched.size(), d.starts.size() / 3);
    const auto events = ReadAll(d.stream);
    ExpectRecovery(d, events);
    EXPECT_EQ(ReadAll(d.stream, {.chunk = 3000, .random = true}), events);
    EXPECT_EQ(ReadAll(d.stream, {.chunk = 1}), events) << "byte by byte";
    EXPECT_EQ(ReadInPlace(d.stream, 3000), events) << "in place";
}

const DamageCase kDamage[] = {
    {"bytes dropped inside packets", DropInside, 40},
    {"random bytes inserted", InsertRandom, 40},
    {"length words overwritten huge", LengthHuge, 40},
    {"length words overwritten plausible", LengthPlausible, 40},
    {"bits flipped in headers", FlipHeaderBit, 20},
    {"tails of packets lost", LoseTail, 40},
    {"damage on every other packet", DropInside, 1},
};

INSTANTIATE_TEST_SUITE_P(PacketReader, DamagedRecording, testing::ValuesIn(kDamage), CaseName());

TEST(PacketReader, IntactRecordingIsEveryPacketInStep) {
    const auto packets = MixedPackets(500, 3);
    const Damaged d = Assemble(Pieces(packets));
    const auto events = ReadAll(d.stream);
    ASSERT_EQ(events.size(), packets.size());
    ExpectRecovery(d, events);
}

TEST(PacketReader, RecordingThatStartsAndEndsInsidePackets) {
    const auto packets = MixedPackets(300, 4);
    std::vector<Piece> pieces = Pieces(packets);
    Bytes &first = pieces.front().bytes;
    first.erase(first.begin(), first.begin() + static_cast<ptrdiff_t>(first.size() / 2));
    pieces.front().touched = true;
    pieces.back().bytes.resize(pieces.back().bytes.size() - 5);
    pieces.back().touched = true;
    const Damaged d = Assemble(pieces);
    const auto events = ReadAll(d.stream);
    ExpectRecovery(d, events);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().kind, Kind::skipped);
    EXPECT_EQ(events.front().offset, 0u);
    EXPECT_EQ(events.back().kind, Kind::truncated);
    EXPECT_EQ(events.back().missing, 5u);
}

TEST(PacketReader, RandomDamageOfEveryKind) {
    const Damage kinds[] = {DropInside, InsertRandom, LengthHuge, LengthPlausible, FlipHeaderBit, LoseTail};
    for (uint32_t seed = 100; seed < 106; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<Piece> pieces = Pieces(MixedPackets(800, seed));
        // Sites may be neighbours here, the damage of one reaching into the next.
        for (size_t i = pieces.size() - 2; i >= 1; --i) {
            if (random() % 25 == 0) kinds[random() % std::size(kinds)](pieces, i, random);
        }
        const Damaged d = Assemble(pieces);
        const auto events = ReadAll(d.stream, {.chunk = 700, .random = true});
        ExpectRecovery(d, events);
        EXPECT_EQ(ReadAll(d.stream), events) << "whole";
        EXPECT_EQ(ReadAll(d.stream, {.chunk = 1}), events) << "byte by byte";
        EXPECT_EQ(ReadInPlace(d.stream, 700), events) << "in place";
    }
}

// ---------------------------------------------------------------------------
// Faults the damage tests found, each pinned on a small stream

// A length word damaged into one that leads exactly to a later packet's
// start: the claim looks sound at both ends.
std::vector<Piece> ClaimUpToPacket(size_t from, size_t to) {
    std::vector<Piece> pieces = Pieces(MixedPackets(12, 31));
    uint64_t claim = 0;
    for (size_t k = from; k < to; ++k) claim += pieces[k].bytes.size();
    SetLengthWord(pieces[from].bytes, static_cast<uint32_t>(claim - 4));
    pieces[from].touched = true;
    return pieces;
}

TEST(PacketReader, ClaimLeadingExactlyToALaterPacketKeepsThePacketsBetween) {
    const Damaged d = Assemble(ClaimUpToPacket(3, 8));
    ExpectRecovery(d, ReadAll(d.stream));
    // Without the search inside packets the claim takes them with it.
    zorvel::ReaderOptions fast;
    fast.search_inside_packets = false;
    EXPECT_EQ(ReadAll(d.stream, {}, fast).size(), 12u - 4u);
}

TEST(PacketReader, UndamagedPacketBeforeGarbageInsideAClaimComesOut) {
    std::vector<Piece> pieces = ClaimUpToPacket(3, 8);
    pieces.insert(pieces.begin() + 5, Piece{Bytes(45, 0xEE), false, false});  // after packet 4
    const Damaged d = Assemble(pieces);
    ExpectRecovery(d, ReadAll(d.stream));
}

TEST(PacketReader, UndamagedPacketsBetweenDamageAfterDamageComeOut) {
    // Out of step after garbage: A claims past B into C, and garbage follows
    // B, so neither A nor B is confirmed, while C is (D follows it).
    const auto p = MixedPackets(6, 33);
    std::vector<Piece> pieces = Pieces(p);  // p0 p1 A B C D
    SetLengthWord(pieces[2].bytes, static_cast<uint32_t>(p[2].size() + p[3].size() + 30 + 10 - 4));
    pieces[2].touched = true;
    pieces.insert(pieces.begin() + 4, Piece{Bytes(30, 0xEE), false, false});  // after B
    pieces.insert(pieces.begin() + 2, Piece{Bytes(20, 0xEE), false, false});  // before A
    const Damaged d = Assemble(pieces);
    ExpectRecovery(d, ReadAll(d.stream));
}

TEST(PacketReader, HeaderReadFromTheWrongPlaceIsNoUnknownCodecPacket) {
    // The previous packet lost 8 bytes: its claim ends at byte 8 of the next
    // header, whose bytes 8 to 11 (00 00 20 00) frame like a packet of 8196
    // bytes with the code 00 65 53 f1; a packet starts where that one would
    // end.
    const Bytes next = PacketBuilder().Codec("metx").Payload(100).Build();
    ASSERT_EQ(next[10], 0x20);
    const Bytes filler = PacketBuilder().Codec("metx").Payload(8204 - next.size() - 20).Build();
    std::vector<Piece> pieces = Pieces({PacketBuilder().Payload(50).Build(), next, filler,
                                        PacketBuilder().Payload(30).Build(), PacketBuilder().Build()});
    pieces[0].bytes.resize(pieces[0].bytes.size() - 8);
    pieces[0].touched = true;
    const Damaged d = Assemble(pieces);
    ExpectRecovery(d, ReadAll(d.stream));
}

// ---------------------------------------------------------------------------
// Chunking, live input

TEST(PacketReader, ChunkingNeverChangesTheEvents) {
    std::vector<Piece> pieces = Pieces(MixedPackets(150, 21));
    std::mt19937 random(21);
    DropInside(pieces, 30, random);
    InsertRandom(pieces, 60, random);
    LengthHuge(pieces, 90, random);
    LoseTail(pieces, 120, random);
    pieces.back().bytes.resize(10);
    pieces.back().touched = true;
    const Damaged d = Assemble(pieces);
    const auto whole = ReadAll(d.stream);
    ExpectRecovery(d, whole);
    EXPECT_EQ(ReadAll(d.stream, {.chunk = 1}), whole);
    EXPECT_EQ(ReadAll(d.stream, {.chunk = 19}), whole);
    EXPECT_EQ(ReadAll(d.stream, {.chunk = 500, .random = true}), whole);
}

TEST(PacketReader, LargePacketsFedInChunksComeOutWhole) {
    // Packets of up to a megabyte, each arriving over many chunks while the
    // reader's buffer fills, moves its kept bytes to the front and grows:
    // every one comes out holding exactly its own bytes.
    std::mt19937 random(23);
    std::vector<Bytes> packets;
    for (const size_t payload : {900000, 70000, 1040000, 300000, 1000, 1048000, 650000, 20}) {
        packets.push_back(PacketBuilder().Payload(RandomBytes(random, payload)).Build());
    }
    const Bytes stream = Concatenate(packets);
    for (const Chunking chunking : {Chunking{64 * 1024}, Chunking{100000, true}}) {
        const auto events = ReadAll(stream, chunking);
        ASSERT_EQ(events.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(events[i].kind, Kind::packet);
            EXPECT_EQ(events[i].bytes, packets[i]) << "packet " << i;
        }
    }
}

TEST(PacketReader, PacketComesOutWhenItsLastByteArrives) {
    const Bytes a = PacketBuilder().Payload(100).Build();
    const Bytes b = PacketBuilder().Codec("metx").Payload(40).Build();
    zorvel::PacketReader reader;
    reader.feed(a.data(), a.size() - 1);
    EXPECT_FALSE(reader.next());
    reader.feed(&a.back(), 1);
    auto event = reader.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::packet);
    EXPECT_EQ(event->offset, 0u);
    EXPECT_EQ(event->size, a.size());
    EXPECT_FALSE(reader.next());
    reader.feed(b.data(), b.size());
    event = reader.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->offset, a.size());
    EXPECT_TRUE(zorvel::parse(event->packet).ok());
    reader.finish();
    EXPECT_FALSE(reader.next());
}

// ---------------------------------------------------------------------------
// Framing that the codec table does not decide

TEST(PacketReader, UnknownCodecWithSoundFramingIsAPacket) {
    const Bytes before = PacketBuilder().Payload(30).Build();
    const Bytes unknown = PacketBuilder().Codec("xyzw").Payload(50).Build();
    const Bytes after = PacketBuilder().Codec("G711").Frames({160}).Payload(160).Build();
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "last in the stream" : "followed by a packet");
        const Bytes stream = last ? Concat({before, unknown}) : Concat({before, unknown, after});
        zorvel::PacketReader reader;
        reader.feed(stream.data(), stream.size());
        reader.finish();
        std::vector<uint64_t> offsets;
        while (auto event = reader.next()) {
            ASSERT_EQ(event->kind, Kind::packet);
            offsets.push_back(event->offset);
            if (event->offset == before.size()) {
                EXPECT_EQ(zorvel::parse(event->packet).status(), zorvel::Status::error);
                EXPECT_EQ(Zorvel_DiagnosePacket(event->packet.data(), event->packet.size()),
                          ZORVEL_REASON_UNKNOWN_CODEC);
            }
        }
        std::vector<uint64_t> expected{0, before.size()};
        if (!last) expected.push_back(before.size() + unknown.size());
        EXPECT_EQ(offsets, expected);
    }
}

TEST(PacketReader, UnknownCodecThatLeadsNowhereIsPassedOver) {
    // Plausible framing, but what follows its claimed end is no header.
    const Bytes before = PacketBuilder().Payload(30).Build();
    const Bytes unknown = PacketBuilder().Codec("xyzw").Payload(50).Build();
    const Bytes garbage(37, 0xFF);
    const Bytes after = PacketBuilder().Payload(10).Build();
    const Bytes stream = Concat({before, unknown, garbage, after, after});
    const auto events = ReadAll(stream);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].kind, Kind::skipped);
    EXPECT_EQ(events[1].offset, before.size());
    EXPECT_EQ(events[1].size, unknown.size() + garbage.size());
    EXPECT_EQ(events[2].offset, stream.size() - 2 * after.size());
}

// ---------------------------------------------------------------------------
// Packets above max_packet_size, bounded memory

TEST(PacketReader, OversizedPacketIsAPrefixAndItsRestIsPassedOver) {
    const zorvel::ReaderOptions options{.max_packet_size = 4096};
    const auto small = MixedPackets(20, 8);
    const Bytes big = PacketBuilder().Window(1, {.level = 3}).Payload(20000, 0x5A).Build();
    std::vector<Bytes> packets = small;
    packets.insert(packets.begin() + 10, big);
    const Damaged d = Assemble(Pieces(packets));
    size_t peak = 0;
    const auto events = ReadAll(d.stream, {.chunk = 512}, options, &peak);
    ASSERT_EQ(events.size(), packets.size());
    const Event &prefix = events[10];
    EXPECT_EQ(prefix.kind, Kind::packet);
    EXPECT_TRUE(prefix.prefix);
    EXPECT_EQ(prefix.size, big.size());
    EXPECT_EQ(prefix.bytes, Bytes(big.begin(), big.begin() + ZORVEL_PACKET_READ_LIMIT));
    EXPECT_LT(peak, big.size());
    for (size_t i = 0; i < events.size(); ++i) {
        if (i != 10) {
            EXPECT_EQ(events[i].bytes, packets[i]) << i;
        }
    }
}

TEST(PacketReader, PrefixOfAnOversizedPacketParsesLikeTheWholePacket) {
    const Bytes big = PacketBuilder()
                          .Window(0, {.alert = true, .level = 7, .rect = {5, 6, 7, 8}})
                          .Tlv(TlvElementBytes(1, {0x01}))
                          .Payload(5000, 0x11)
                          .Build();
    zorvel::PacketReader reader(zorvel::ReaderOptions{.max_packet_size = 2048});
    reader.feed(big.data(), big.size());
    auto event = reader.next();
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->is_prefix());
    Bytes whole = big;
    auto view = zorvel::PacketView::from(whole);
    ASSERT_TRUE(view.ok());
    const auto expected = zorvel::parse_extended(*view);
    const auto got = zorvel::parse_extended(event->packet);
    ASSERT_TRUE(expected.ok());
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->base.payloadLength, expected->base.payloadLength);
    EXPECT_EQ(got->base.motion.windowRect[0][3], 8);
    EXPECT_EQ(got->temperatureAlert, expected->temperatureAlert);
}

TEST(PacketReader, HugeLengthWordFedInChunksNeverGrowsTheReader) {
    // A header claiming 4 GiB, then a recording inside the claim: the claim
    // is passed over without buffering, the packets in it come out, and the
    // first of them shows that the claim covered only the header's packet.
    Bytes head = PacketBuilder().Payload(2000).Build();
    SetLengthWord(head, 0xFFFFFFF0u);
    const auto inner = MixedPackets(2000, 9);
    const Bytes innerBytes = Concatenate(inner);
    const zorvel::ReaderOptions options{.max_packet_size = 1 << 20};
    zorvel::PacketReader reader(options);
    std::vector<Event> events;
    size_t peak = 0;
    reader.feed(head.data(), head.size());
    Drain(reader, events, &peak);
    for (size_t at = 0; at < innerBytes.size(); at += 4096) {
        reader.feed(innerBytes.data() + at, std::min<size_t>(4096, innerBytes.size() - at));
        Drain(reader, events, &peak);
    }
    reader.finish();
    Drain(reader, events, &peak);
    EXPECT_LT(peak, (size_t{2} << 20) + 128 * 1024);
    ASSERT_EQ(events.size(), 2 + inner.size());
    EXPECT_TRUE(events[0].prefix);
    EXPECT_EQ(events[0].size, uint64_t{0xFFFFFFF4u});
    EXPECT_EQ(events[1].kind, Kind::damaged);
    EXPECT_EQ(events[1].offset, 0u);
    EXPECT_EQ(events[1].size, head.size());
    EXPECT_EQ(events[1].claimed, uint64_t{0xFFFFFFF4u});
    uint64_t offset = head.size();
    for (size_t i = 0; i < inner.size(); ++i) {
        EXPECT_EQ(events[2 + i].offset, offset);
        offset += inner[i].size();
    }
}

TEST(PacketReader, HugeLengthWordAloneEndsTruncatedWithBoundedMemory) {
    Bytes head = PacketBuilder().Payload(2000).Build();
    SetLengthWord(head, 0xFFFFFFF0u);
    zorvel::PacketReader reader(zorvel::ReaderOptions{.max_packet_size = 1 << 18});
    std::vector<Event> events;
    size_t peak = 0;
    reader.feed(head.data(), head.size());
    std::mt19937 random(5);
    const Bytes block = RandomBytes(random, 64 * 1024);
    for (int i = 0; i < 32; ++i) {  // 2 MiB, eight times the maximum
        reader.feed(block.data(), block.size());
        Drain(reader, events, &peak);
    }
    reader.finish();
    Drain(reader, events, &peak);
    EXPECT_LT(peak, size_t{128} * 1024);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].prefix);
    EXPECT_EQ(events[1].kind, Kind::truncated);
    EXPECT_EQ(events[1].offset, 0u);
    EXPECT_EQ(events[1].size, head.size() + 32 * block.size());
    EXPECT_EQ(events[1].size + events[1].missing, uint64_t{0xFFFFFFF4u});
}

TEST(PacketReader, EndlessGarbageNeverGrowsTheReader) {
    std::mt19937 random(6);
    // Random bytes, and now and then a header that claims the largest packet
    // allowed with no packet after it: held for its claim, then let go.
    Bytes decoy = PacketBuilder().Payload(10).Build();
    SetLengthWord(decoy, (1u << 18) - 4);
    zorvel::PacketReader reader(zorvel::ReaderOptions{.max_packet_size = 1 << 18});
    std::vector<Event> events;
    std::set<uint64_t> decoys;
    size_t peak = 0;
    uint64_t fed = 0;
    for (int i = 0; i < 64; ++i) {  // 2 MiB, eight times the maximum
        Bytes chunk = RandomBytes(random, 32 * 1024);
        if (i % 4 == 0) {
            std::copy(decoy.begin(), decoy.end(), chunk.begin() + 100);
            decoys.insert(fed + 100);
        }
        reader.feed(chunk.data(), chunk.size());
        fed += chunk.size();
        Drain(reader, events, &peak);
    }
    reader.finish();
    Drain(reader, events, &peak);
    EXPECT_LT(peak, (size_t{2} << 18) + 128 * 1024);
    uint64_t covered = 0;
    for (const auto &e : events) {
        SCOPED_TRACE(Describe(e));
        if (e.kind != Kind::skipped) {
            EXPECT_TRUE(decoys.count(e.offset)) << "a packet in random bytes";
        }
        covered = std::max(covered, e.offset + e.size);
    }
    EXPECT_EQ(covered, fed);
}

// ---------------------------------------------------------------------------
// A sweep: random damage of every kind, packets below and above the maximum

// Packets of mixed kinds, about one in 30 above a maximum of 4096 bytes.
std::vector<Bytes> PacketsAroundTheMaximum(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> packets = MixedPackets(count, seed);
    for (auto &p : packets) {
        if (random() % 30 == 0) {
            p = PacketBuilder().Codec(random() % 2 ? "h264" : "metx").Payload(RandomBytes(random, 4100 + random() % 6000)).Build();
        }
    }
    return packets;
}

Damaged RandomlyDamaged(const std::vector<Bytes> &packets, uint32_t seed) {
    const Damage kinds[] = {DropInside, InsertRandom, LengthHuge, LengthPlausible, FlipHeaderBit, LoseTail};
    std::mt19937 random(seed);
    std::vector<Piece> pieces = Pieces(packets);
    for (size_t i = pieces.size() - 2; i >= 1; --i) {
        if (random() % 25 == 0) kinds[random() % std::size(kinds)](pieces, i, random);
    }
    return Assemble(pieces);
}

TEST(PacketReader, RandomDamageAroundTheMaximumLosesAlmostNothingAndInventsNothing) {
    const zorvel::ReaderOptions options{.max_packet_size = 4096};
    size_t untouched = 0, lost = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Damaged d = RandomlyDamaged(PacketsAroundTheMaximum(1000, seed), seed);
        const auto events = ReadAll(d.stream, {.chunk = 3000, .random = true}, options);
        untouched += d.untouched.size();
        lost += CheckRecovery(d, events);
        EXPECT_EQ(ReadAll(d.stream, {}, options), events) << "chunking changed the events";
        // Packets within a maximum do not depend on it.
        auto within = [](const std::vector<Event> &all) {
            std::vector<std::pair<uint64_t, uint64_t>> packets;
            for (const auto &e : all) {
                if (e.kind == Kind::packet && e.size <= 4096) packets.emplace_back(e.offset, e.size);
            }
            return packets;
        };
        EXPECT_EQ(within(ReadAll(d.stream, {}, {.max_packet_size = uint64_t{64} << 20})), within(events));
        // The same events as the whole-stream model of the rules.
        const auto model = zorvel::fuzz::ReaderModel(d.stream.data(), d.stream.size(), 4096, true).Run();
        ASSERT_EQ(model.size(), events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            const Event &e = events[i];
            EXPECT_EQ(model[i].kind, static_cast<uint32_t>(e.kind) + ZORVEL_EVENT_PACKET) << i;
            EXPECT_EQ(model[i].offset, e.offset) << i;
            EXPECT_EQ(model[i].size, e.size) << i;
        }
    }
    RecordProperty("undamaged_packets", std::to_string(untouched));
    RecordProperty("undamaged_packets_lost", std::to_string(lost));
    EXPECT_GT(untouched, 25000u);
    EXPECT_LE(lost * 10000, untouched) << lost << " of " << untouched << " undamaged packets lost";
}

// Payloads dense with zero bytes before a code's first character (none a
// packet start) give the search inside packets thousands of positions to
// look at in a few dozen kilobytes; a damaged length word far into them
// still gives the model's events, fed whole, in place and in chunks.
TEST(PacketReader, PayloadsDenseWithNearStartsGiveTheModelsEvents) {
    Bytes payload;
    while (payload.size() < 176) {
        payload.insert(payload.end(), {0, 1, 2, 3, 'h', 'q', 'q', 'q'});
    }
    std::vector<Bytes> packets(400, PacketBuilder().Codec("G711").Payload(payload).Build());
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a length word damaged" : "intact");
        std::vector<Bytes> copy = packets;
        if (damaged) {
            SetLengthWord(copy[300], 4 * 200 - 4 + 96);  // ends inside the packet four on
        }
        const Bytes stream = Concatenate(copy);
        const auto events = ReadAll(stream);
        const auto model =
            zorvel::fuzz::ReaderModel(stream.data(), stream.size(), uint64_t{64} << 20, true).Run();
        ASSERT_EQ(model.size(), events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(model[i].kind, static_cast<uint32_t>(events[i].kind) + ZORVEL_EVENT_PACKET) << i;
            EXPECT_EQ(model[i].offset, events[i].offset) << i;
            EXPECT_EQ(model[i].size, events[i].size) << i;
        }
        // Damaged: the claim, decided by the packets in step inside it before
        // its end, is a damaged event in place of its packet; every other
        // packet comes out.
        EXPECT_EQ(events.size(), 400u);
        const auto isDamage = [](const Event &e) { return e.kind == Kind::damaged; };
        EXPECT_EQ(std::count_if(events.begin(), events.end(), isDamage), damaged ? 1 : 0);
        EXPECT_EQ(ReadAll(stream, {.chunk = 700, .random = true}), events);
        EXPECT_EQ(ReadAll(stream, {.chunk = 64 * 1024}), events);
    }
}

// A caller may parse every packet handed out where it lies (the parse
// writes header bytes 11 and 12): the events stay those of a caller that
// parses nothing, with and without the search inside packets, fed whole
// and in chunks.
TEST(PacketReader, ParsingEveryPacketWhereItLiesNeverChangesTheEvents) {
    auto read = [](const Bytes &stream, zorvel::ReaderOptions options, size_t chunk, bool parse) {
        Bytes bytes = stream;  // fed in place, so that parses write into these
        zorvel::PacketReader reader(options);
        std::vector<std::pair<Kind, std::pair<uint64_t, uint64_t>>> events;
        auto drain = [&] {
            while (auto e = reader.next()) {
                events.push_back({e->kind, {e->offset, e->size}});
                if (parse && e->kind == Kind::packet) {
                    PacketInfoV3 record{};
                    record.structSize = sizeof record;
                    record.base.data = const_cast<uint8_t *>(e->packet.data());
                    (void)Zorvel_ParseV3(&record);
                }
            }
        };
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            (void)reader.feed_in_place(bytes.data() + at, std::min(chunk, bytes.size() - at));
            drain();
        }
        reader.finish();
        drain();
        return events;
    };
    // A packet whose parse makes a known start at its byte 9: zero bytes 9
    // and 10, then bytes 11 and 12 (zero, a length word below 16, until the
    // parse writes the settled zone there), the timestamp's "G711" as the
    // code, payload byte 8 as the extension's count. After it garbage, and
    // packets from exactly where that start's claim would end: a search
    // that looked into the parsed bytes would take it.
    Bytes parsed = PacketBuilder().Codec("metx").Timestamp(0x47373131).Payload(300, 0).Build();
    parsed[9] = parsed[10] = parsed[11] = parsed[12] = 0;
    parsed[28] = 0xFF;
    Bytes copy = parsed;
    PacketInfoV3 record{};
    record.structSize = sizeof record;
    record.base.data = copy.data();
    ASSERT_EQ(Zorvel_ParseV3(&record), ZORVEL_OK);
    const uint32_t word = (uint32_t{copy[11]} << 8) | copy[12];
    ASSERT_GE(word, 16u + 4 * 0xFF) << "the parse makes no plausible length word there";
    const size_t claimEnd = 9 + 4 + word;
    ASSERT_GT(claimEnd, parsed.size());
    Bytes crafted = parsed;
    crafted.resize(claimEnd, 0xEE);
    const Bytes after = PacketBuilder().Codec("h264").Payload(40).Build();
    crafted.insert(crafted.end(), after.begin(), after.end());
    crafted.insert(crafted.end(), after.begin(), after.end());
    for (const bool inside : {true, false}) {
        const zorvel::ReaderOptions options{.search_inside_packets = inside};
        for (const size_t chunk : {crafted.size(), size_t{7}, size_t{100}}) {
            EXPECT_EQ(read(crafted, options, chunk, true), read(crafted, options, chunk, false))
                << (inside ? "searching inside" : "not searching inside") << ", chunks of " << chunk;
        }
    }
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Damaged d = RandomlyDamaged(PacketsAroundTheMaximum(800, seed), seed);
        for (const bool inside : {true, false}) {
            const zorvel::ReaderOptions options{.max_packet_size = 4096, .search_inside_packets = inside};
            for (const size_t chunk : {d.stream.size(), size_t{1500}}) {
                EXPECT_EQ(read(d.stream, options, chunk, true), read(d.stream, options, chunk, false))
                    << (inside ? "searching inside" : "not searching inside") << ", chunks of " << chunk;
            }
        }
    }
}

// A moved reader keeps every state of the one it came from: a finished one
// still ignores bytes fed after the end.
TEST(PacketReader, MovedReaderKeepsItsEnd) {
    zorvel::PacketReader first;
    first.finish();
    zorvel::PacketReader moved(std::move(first));
    const uint8_t byte = 0;
    EXPECT_EQ(moved.feed(&byte, 1), zorvel::Status::ok);
    zorvel::PacketReader assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.feed(&byte, 1), zorvel::Status::ok);
    EXPECT_FALSE(assigned.next().has_value());
}

}  // namespace
}  // namespace zorvel::test
