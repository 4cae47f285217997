// zorvel::PacketReader on any bytes: the stream fed whole and fed in chunks
// of changing sizes gives the same events, and the events keep their
// promises:
//   - offsets never go back, and the events account for every byte exactly
//     once (a damaged or truncated event for a packet's offset replaces its
//     claim);
//   - a packet event's bytes are the stream's bytes at its offset, the whole
//     4 + L of them, or the first ZORVEL_PACKET_READ_LIMIT for a prefix, and
//     its framing is plausible;
//   - a truncated event ends at the end of the stream;
//   - the reader never holds more than twice max_packet_size, a chunk and a
//     small constant.
//
// Input: byte 0 seeds the chunk sizes (1 to 64 bytes, or 1 to 4096 when bit
// 7 is set); byte 1 sets max_packet_size to 1040 << (byte 1 % 8); then the
// stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "final_spans.h"
#include "harness.h"
#include "zorvel.hpp"

namespace zorvel::fuzz {
namespace {

struct Event {
    zorvel::StreamEvent::Kind kind;
    uint64_t offset, size, missing, claimed;
    bool prefix;
    std::vector<uint8_t> bytes;

    bool operator==(const Event &) const = default;
};

void Drain(zorvel::PacketReader &reader, std::vector<Event> &events) {
    while (auto e = reader.next()) {
        Event copy{e->kind, e->offset, e->size, e->missing, e->claimed, e->is_prefix(), {}};
        if (e->kind == zorvel::StreamEvent::Kind::packet) {
            copy.bytes.assign(e->packet.data(), e->packet.data() + e->packet.size());
        }
        events.push_back(std::move(copy));
    }
}

void CheckEvents(const std::vector<Event> &events, const uint8_t *stream, size_t size,
                 uint64_t maxPacketSize) {
    using Kind = zorvel::StreamEvent::Kind;
    uint64_t lastOffset = 0;
    for (const Event &e : events) {
        FUZZ_CHECK(e.offset >= lastOffset);
        lastOffset = e.offset;
        switch (e.kind) {
        case Kind::skipped:
            FUZZ_CHECK(e.size > 0);
            break;
        case Kind::packet: {
            FUZZ_CHECK(e.size >= 20 && e.size == uint64_t{4} + BigEndian(stream + e.offset, 4));
            const uint64_t held = e.prefix ? ZORVEL_PACKET_READ_LIMIT : e.size;
            FUZZ_CHECK(e.prefix == (e.size > maxPacketSize));
            FUZZ_CHECK(e.bytes.size() == held && e.offset + held <= size);
            FUZZ_CHECK(std::equal(e.bytes.begin(), e.bytes.end(), stream + e.offset));
            uint64_t startSize = 0;
            const int32_t start =
                Zorvel_CheckPacketStart(e.bytes.data(), e.bytes.size(), UINT64_MAX, &startSize);
            FUZZ_CHECK((start == ZORVEL_START_PACKET || start == ZORVEL_START_UNKNOWN_CODEC) &&
                       startSize == e.size);
            break;
        }
        case Kind::truncated:
            FUZZ_CHECK(e.offset + e.size == size && e.missing > 0);
            break;
        case Kind::damaged:
            FUZZ_CHECK(e.size > 0 && e.size < e.claimed);
            FUZZ_CHECK(e.claimed == uint64_t{4} + BigEndian(stream + e.offset, 4));
            break;
        }
    }
    const auto kindOf = [](const Event &e) {
        return static_cast<uint32_t>(e.kind) + ZORVEL_EVENT_PACKET;
    };
    FUZZ_CHECK(Partitions(FinalSpans(events, kindOf), size));
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input input(data, size);
    const uint8_t chunking = input.Byte();
    zorvel::ReaderOptions options;
    options.max_packet_size = uint64_t{ZORVEL_PACKET_READ_LIMIT} << (input.Byte() % 8);
    const uint8_t *stream = input.data();
    const size_t length = input.size();

    std::vector<Event> whole;
    {
        zorvel::PacketReader reader(options);
        reader.feed(stream, length);
        Drain(reader, whole);
        reader.finish();
        Drain(reader, whole);
    }
    CheckEvents(whole, stream, length, options.max_packet_size);

    std::vector<Event> chunked;
    zorvel::PacketReader reader(options);
    const size_t largest = chunking & 0x80 ? 4096 : 64;
    uint32_t state = chunking | 1u;
    for (size_t at = 0; at < length;) {
        state = state * 1103515245u + 12345u;
        const size_t n = std::min(length - at, 1 + (state >> 8) % largest);
        reader.feed(stream + at, n);
        at += n;
        Drain(reader, chunked);
        FUZZ_CHECK(reader.buffered_size() <= 2 * options.max_packet_size + 20 + 2 * 65536 + n);
    }
    reader.finish();
    Drain(reader, chunked);
    FUZZ_CHECK(chunked == whole);
    return 0;
}
