// The library's stream reader against the whole-stream model of its rules
// (R1 to R9 of zorvel.h; reader_model.h), event for event: kinds, offsets, sizes, missing and
// claimed bytes, reasons, and the packet bytes handed out. The reader is
// fed in chunks the input chooses, by copy or in place; the model's events
// must also partition the stream.
//
// Input: byte 0 seeds the chunk sizes (1 to 64 bytes, or 1 to 4096 when
// bit 7 is set; bit 6: every other chunk fed in place); byte 1 sets the
// maximum packet size to 1040 << (byte 1 % 8), its bit 3 turns the
// search inside packets off, and its bits 4 and 5 drain the events in
// batches of 1, 3 or 64 (Zorvel_ReaderNextBatch) in place of one by one;
// then the stream.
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

// A packet event's bytes are those of the stream; then what a parse
// writes into it is written, which goes back before the reader looks into
// it again (R9).
void Take(const ZorvelStreamEvent &e, std::vector<ModelEvent> &events, const uint8_t *stream,
          size_t size) {
    events.push_back({e.kind, e.offset, e.size, e.missing, e.claimed, e.packetBytes, e.reason});
    if (e.kind == ZORVEL_EVENT_PACKET) {
        FUZZ_CHECK(e.packet != nullptr && e.offset + e.packetBytes <= size);
        FUZZ_CHECK(std::memcmp(e.packet, stream + e.offset, e.packetBytes) == 0);
        FUZZ_CHECK(e.isPrefix == (e.packetBytes < e.size ? 1u : 0u));
    } else {
        FUZZ_CHECK(e.packet == nullptr && e.packetBytes == 0);
    }
}

void Write(const ZorvelStreamEvent &e) {
    if (e.kind == ZORVEL_EVENT_PACKET && e.packetBytes > 12) {
        e.packet[11] ^= 0xFF;
        e.packet[12] ^= 0xFF;
    }
}

// batch 0: one event a call; else up to batch a call, every packet of a
// batch checked before any is written.
void Drain(ZorvelReader *reader, std::vector<ModelEvent> &events, const uint8_t *stream,
           size_t size, size_t batch) {
    if (batch == 0) {
        ZorvelStreamEvent e;
        e.structSize = sizeof e;
        int32_t status;
        while ((status = Zorvel_ReaderNext(reader, &e)) == 1) {
            Take(e, events, stream, size);
            Write(e);
        }
        FUZZ_CHECK(status == 0);
        return;
    }
    ZorvelStreamEvent records[64];
    for (;;) {
        records[0].structSize = sizeof records[0];
        size_t count = ~size_t{0};
        FUZZ_CHECK(Zorvel_ReaderNextBatch(reader, records, batch, &count) == ZORVEL_OK);
        FUZZ_CHECK(count <= batch);
        if (count == 0) {
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            FUZZ_CHECK(records[i].structSize == sizeof records[i]);
            Take(records[i], events, stream, size);
        }
        for (size_t i = 0; i < count; ++i) {
            Write(records[i]);
        }
    }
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
    constexpr size_t kBatches[] = {0, 1, 3, 64};
    const size_t batch = kBatches[(settings >> 4) & 3];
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
        Drain(reader, events, stream.data(), length, batch);
        FUZZ_CHECK(Zorvel_ReaderBufferedSize(reader) <= 2 * maxPacketSize + 20 + 2 * 65536 + n);
    }
    FUZZ_CHECK(Zorvel_ReaderFinish(reader) == ZORVEL_OK);
    Drain(reader, events, stream.data(), length, batch);
    Zorvel_ReaderDestroy(reader);
    FUZZ_CHECK(events == expected);
    return 0;
}
