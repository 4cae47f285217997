// The library's stream reader against the whole-stream model of its rules
// (R1 to R9 of zorvel.h; reader_model.h), event for event: kinds, offsets, sizes, missing and
// claimed bytes, reasons, and the packet bytes handed out. The reader is
// fed in chunks the input chooses, by copy or in place; the model's events
// must also partition the stream.
//
// Input: byte 0 seeds the chunk sizes (1 to 64 bytes, or 1 to 4096 when
// bit 7 is set; bit 6: every other chunk fed in place); byte 1 sets the
// maximum packet size to 1040 << (byte 1 % 8), and its bit 3 turns the
// search inside packets off; then the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "final_spans.h"
#include "harness.h"
#include "reader_model.h"
#include "zorvel.h"

namespace zorvel::fuzz {
namespace {

void Drain(ZorvelReader *reader, std::vector<ModelEvent> &events, const uint8_t *stream,
           size_t size) {
    ZorvelStreamEvent e;
    e.structSize = sizeof e;
    int32_t status;
    while ((status = Zorvel_ReaderNext(reader, &e)) == 1) {
        events.push_back({e.kind, e.offset, e.size, e.missing, e.claimed, e.packetBytes, e.reason});
        if (e.kind == ZORVEL_EVENT_PACKET) {
            FUZZ_CHECK(e.packet != nullptr && e.offset + e.packetBytes <= size);
            FUZZ_CHECK(std::memcmp(e.packet, stream + e.offset, e.packetBytes) == 0);
            FUZZ_CHECK(e.isPrefix == (e.packetBytes < e.size ? 1u : 0u));
            // What a parse writes into the packet goes back before the
            // reader looks into it again (R9).
            if (e.packetBytes > 12) {
                e.packet[11] ^= 0xFF;
                e.packet[12] ^= 0xFF;
            }
        } else {
            FUZZ_CHECK(e.packet == nullptr && e.packetBytes == 0);
        }
    }
    FUZZ_CHECK(status == 0);
}

}  // namespace
}  // namespace zorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zorvel::fuzz;
    Input input(data, size);
    const uint8_t chunking = input.Byte();
    const uint8_t settings = input.Byte();
    const uint64_t maxPacketSize = uint64_t{ZORVEL_PACKET_READ_LIMIT} << (settings % 8);
    const bool searchInside = (settings & 0x08) == 0;
    // The stream in a block of its own, so a read past it is caught.
    std::vector<uint8_t> stream(input.data(), input.data() + input.size());
    const size_t length = stream.size();

    const std::vector<ModelEvent> expected =
        ReaderModel(stream.data(), length, maxPacketSize, searchInside).Run();
    const auto spans = FinalSpans(expected, [](const ModelEvent &e) { return e.kind; });
    FUZZ_CHECK(Partitions(spans, length));
    FUZZ_CHECK(std::all_of(spans.begin(), spans.end(),
                           [](const FinalSpan &span) { return span.size > 0; }));

    ZorvelReaderOptions options{};
    options.structSize = sizeof options;
    options.searchInsidePackets = searchInside ? 1 : 0;
    options.maxPacketSize = maxPacketSize;
    ZorvelReader *reader = nullptr;
    FUZZ_CHECK(Zorvel_ReaderCreate(&options, &reader) == ZORVEL_OK);
    std::vector<ModelEvent> events;
    const size_t largest = chunking & 0x80 ? 4096 : 64;
    const bool inPlace = (chunking & 0x40) != 0;
    uint32_t state = chunking | 1u;
    // An in-place chunk lives in a block of its own until the next feed has
    // returned; then it is overwritten.
    std::vector<uint8_t> held;
    for (size_t at = 0, index = 0; at < length; ++index) {
        state = state * 1103515245u + 12345u;
        const size_t n = std::min(length - at, 1 + (state >> 8) % largest);
        std::vector<uint8_t> fresh;
        if (inPlace && index % 2 == 1) {
            fresh.assign(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + n));
            FUZZ_CHECK(Zorvel_ReaderFeedInPlace(reader, fresh.data(), n) == ZORVEL_OK);
        } else {
            FUZZ_CHECK(Zorvel_ReaderFeed(reader, stream.data() + at, n) == ZORVEL_OK);
        }
        std::fill(held.begin(), held.end(), 0xEE);
        held.swap(fresh);
        at += n;
        Drain(reader, events, stream.data(), length);
        // The memory bound (R8).
        FUZZ_CHECK(Zorvel_ReaderBufferedSize(reader) <= 2 * maxPacketSize + 20 + 2 * 65536 + n);
    }
    FUZZ_CHECK(Zorvel_ReaderFinish(reader) == ZORVEL_OK);
    Drain(reader, events, stream.data(), length);
    Zorvel_ReaderDestroy(reader);
    FUZZ_CHECK(events == expected);
    return 0;
}
