// The stream reader over a recording in memory against a memcpy of the same
// bytes. Ratios to look at: BM_ReadStream/<recording>/<chunk>/<search>/
// <in place> against BM_Memcpy/<recording>, for MB-sized video packets and
// for 200-byte audio packets (goals, search inside on, fed in place: at
// most 1.05x and 1.2x; fed by copy in 64 KiB chunks, 200-byte packets:
// 1.2x, through BM_ReadStreamBatch). Chunks of 64 KiB are what a read() on a socket or a
// file hands over; chunk 0 feeds the whole recording at once (a mapped
// file, in place; copied, the reader then allocates and faults in a buffer
// of 32 MiB on every iteration, which the memcpy's reused destination does
// not). The third argument 0 turns off the search inside packets
// (ReaderOptions::search_inside_packets); the fourth 1 feeds in place
// (PacketReader::feed_in_place), 0 by copy. BM_ReadStreamBatch takes the
// events 64 a call (Zorvel_ReaderNextBatch) in place of one by one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "recording.h"
#include "zorvel.hpp"

namespace {

using zorvel::test::Bytes;

enum Recording { kVideo, kAudio };

// 32 MiB either way: 32 video packets of 1 MiB, or audio packets of 200
// bytes (20-byte header, 4-byte audio block, 176 bytes of payload).
const Bytes &RecordingBytes(int which) {
    static const Bytes video =
        zorvel::test::Concatenate(zorvel::test::UniformPackets(32, "h264", (1 << 20) - 20, 1));
    static const Bytes audio = [] {
        auto packets = zorvel::test::UniformPackets((32 << 20) / 200, "G711", 180, 2);
        return zorvel::test::Concatenate(packets);
    }();
    return which == kVideo ? video : audio;
}

const char *Name(int which) { return which == kVideo ? "video_1MiB" : "audio_200B"; }

void BM_Memcpy(benchmark::State &state) {
    const Bytes &recording = RecordingBytes(static_cast<int>(state.range(0)));
    state.SetLabel(Name(static_cast<int>(state.range(0))));
    std::vector<uint8_t> copy(recording.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), recording.data(), recording.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recording.size()));
}
BENCHMARK(BM_Memcpy)->Arg(kVideo)->Arg(kAudio)->Unit(benchmark::kMillisecond);

// The part of a copied feed no reader can avoid: the recording copied in
// 64 KiB chunks into one buffer of twice that, reused as the reader's is.
// Its ratio to BM_Memcpy is the floor of BM_ReadStream/<recording>/65536/
// <search>/0; what is above it is the framing, the search and the events.
void BM_MemcpyChunks(benchmark::State &state) {
    const Bytes &recording = RecordingBytes(static_cast<int>(state.range(0)));
    state.SetLabel(Name(static_cast<int>(state.range(0))));
    constexpr size_t kChunk = 64 << 10;
    std::vector<uint8_t> buffer(2 * kChunk);
    for (auto _ : state) {
        for (size_t at = 0; at < recording.size(); at += kChunk) {
            std::memcpy(buffer.data(), recording.data() + at, std::min(kChunk, recording.size() - at));
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recording.size()));
}
BENCHMARK(BM_MemcpyChunks)->Arg(kVideo)->Arg(kAudio)->Unit(benchmark::kMillisecond);

// What both reader benchmarks take from their arguments (recording, chunk,
// search inside, in place), and their feed loop.
struct ReadRun {
    explicit ReadRun(benchmark::State &state)
        : recording(RecordingBytes(static_cast<int>(state.range(0)))),
          chunk(state.range(1) == 0 ? recording.size() : static_cast<size_t>(state.range(1))),
          search(state.range(2) != 0),
          inPlace(state.range(3) != 0),
          writable(recording) {  // an in-place feed takes writable bytes
        state.SetLabel(Name(static_cast<int>(state.range(0))));
    }

    // Every chunk through feed(bytes, n) or, in place, feedInPlace(bytes, n),
    // each followed by drain().
    template <typename Feed, typename FeedInPlace, typename Drain>
    void FeedChunks(Feed feed, FeedInPlace feedInPlace, Drain drain) {
        for (size_t at = 0; at < recording.size(); at += chunk) {
            const size_t n = std::min(chunk, recording.size() - at);
            if (inPlace) {
                feedInPlace(writable.data() + at, n);
            } else {
                feed(recording.data() + at, n);
            }
            drain();
        }
    }

    void Report(benchmark::State &state, size_t packets) const {
        state.counters["packets"] = static_cast<double>(packets);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recording.size()));
    }

    const Bytes &recording;
    size_t chunk;
    bool search, inPlace;
    Bytes writable;
};

void BM_ReadStream(benchmark::State &state) {
    ReadRun run(state);
    zorvel::ReaderOptions options;
    options.search_inside_packets = run.search;
    size_t packets = 0;
    for (auto _ : state) {
        zorvel::PacketReader reader(options);
        packets = 0;
        auto drain = [&] {
            while (auto event = reader.next()) {
                packets += event->kind == zorvel::StreamEvent::Kind::packet;
                benchmark::DoNotOptimize(event->packet.data());
            }
        };
        run.FeedChunks([&](const uint8_t *bytes, size_t n) { (void)reader.feed(bytes, n); },
                       [&](uint8_t *bytes, size_t n) { (void)reader.feed_in_place(bytes, n); }, drain);
        reader.finish();
        drain();
        benchmark::DoNotOptimize(packets);
    }
    run.Report(state, packets);
}
BENCHMARK(BM_ReadStream)
    ->Args({kVideo, 0, 1, 1})
    ->Args({kVideo, 0, 0, 1})
    ->Args({kVideo, 64 << 10, 1, 1})
    ->Args({kVideo, 64 << 10, 1, 0})
    ->Args({kVideo, 64 << 10, 0, 0})
    ->Args({kVideo, 0, 1, 0})
    ->Args({kAudio, 0, 1, 1})
    ->Args({kAudio, 0, 0, 1})
    ->Args({kAudio, 64 << 10, 1, 1})
    ->Args({kAudio, 64 << 10, 1, 0})
    ->Args({kAudio, 64 << 10, 0, 0})
    ->Args({kAudio, 64 << 10, 0, 1})  // neither copy nor search: the framing and the events
    ->Args({kAudio, 0, 1, 0})
    ->Unit(benchmark::kMillisecond);

// The same through the C interface, one event record reused: what a C
// caller pays, without the C++ layer's per-event record.
void BM_ReadStreamC(benchmark::State &state) {
    ReadRun run(state);
    ZorvelReaderOptions options{};
    options.structSize = sizeof options;
    options.searchInsidePackets = run.search ? 1u : 0u;
    ZorvelStreamEvent event{};
    event.structSize = sizeof event;
    size_t packets = 0;
    for (auto _ : state) {
        ZorvelReader *reader = nullptr;
        if (Zorvel_ReaderCreate(&options, &reader) != ZORVEL_OK) {
            state.SkipWithError("no reader");
            return;
        }
        packets = 0;
        auto drain = [&] {
            while (Zorvel_ReaderNext(reader, &event) == 1) {
                packets += event.kind == ZORVEL_EVENT_PACKET;
                benchmark::DoNotOptimize(event.packet);
            }
        };
        run.FeedChunks([&](const uint8_t *bytes, size_t n) { (void)Zorvel_ReaderFeed(reader, bytes, n); },
                       [&](uint8_t *bytes, size_t n) { (void)Zorvel_ReaderFeedInPlace(reader, bytes, n); }, drain);
        (void)Zorvel_ReaderFinish(reader);
        drain();
        Zorvel_ReaderDestroy(reader);
        benchmark::DoNotOptimize(packets);
    }
    run.Report(state, packets);
}
BENCHMARK(BM_ReadStreamC)
    ->Args({kVideo, 0, 1, 1})
    ->Args({kAudio, 0, 1, 1})
    ->Args({kAudio, 64 << 10, 1, 0})
    ->Unit(benchmark::kMillisecond);

// The same as BM_ReadStreamC, the events taken 64 a call
// (Zorvel_ReaderNextBatch): the copied 64 KiB feed of 200-byte packets is
// the one held to 1.2x BM_Memcpy.
void BM_ReadStreamBatch(benchmark::State &state) {
    ReadRun run(state);
    ZorvelReaderOptions options{};
    options.structSize = sizeof options;
    options.searchInsidePackets = run.search ? 1u : 0u;
    ZorvelStreamEvent events[64];
    size_t packets = 0;
    for (auto _ : state) {
        ZorvelReader *reader = nullptr;
        if (Zorvel_ReaderCreate(&options, &reader) != ZORVEL_OK) {
            state.SkipWithError("no reader");
            return;
        }
        packets = 0;
        auto drain = [&] {
            for (;;) {
                events[0].structSize = sizeof events[0];
                size_t count = 0;
                (void)Zorvel_ReaderNextBatch(reader, events, 64, &count);
                if (count == 0) {
                    break;
                }
                for (size_t i = 0; i < count; ++i) {
                    packets += events[i].kind == ZORVEL_EVENT_PACKET;
                    benchmark::DoNotOptimize(events[i].packet);
                }
            }
        };
        run.FeedChunks([&](const uint8_t *bytes, size_t n) { (void)Zorvel_ReaderFeed(reader, bytes, n); },
                       [&](uint8_t *bytes, size_t n) { (void)Zorvel_ReaderFeedInPlace(reader, bytes, n); }, drain);
        (void)Zorvel_ReaderFinish(reader);
        drain();
        Zorvel_ReaderDestroy(reader);
        benchmark::DoNotOptimize(packets);
    }
    run.Report(state, packets);
}
BENCHMARK(BM_ReadStreamBatch)
    ->Args({kVideo, 64 << 10, 1, 0})
    ->Args({kAudio, 0, 1, 1})
    ->Args({kAudio, 64 << 10, 1, 1})
    ->Args({kAudio, 64 << 10, 1, 0})
    ->Args({kAudio, 64 << 10, 0, 0})
    ->Args({kAudio, 64 << 10, 0, 1})
    ->Unit(benchmark::kMillisecond);

// zorvel::PacketReader::next_batch: the C++ face of the batch.
void BM_ReadStreamBatchCpp(benchmark::State &state) {
    ReadRun run(state);
    zorvel::ReaderOptions options;
    options.search_inside_packets = run.search;
    size_t packets = 0;
    for (auto _ : state) {
        zorvel::PacketReader reader(options);
        packets = 0;
        auto visit = [&](const zorvel::StreamEvent &event) {
            packets += event.kind == zorvel::StreamEvent::Kind::packet;
            benchmark::DoNotOptimize(event.packet.data());
        };
        auto drain = [&] {
            while (reader.next_batch(visit) != 0) {
            }
        };
        run.FeedChunks([&](const uint8_t *bytes, size_t n) { (void)reader.feed(bytes, n); },
                       [&](uint8_t *bytes, size_t n) { (void)reader.feed_in_place(bytes, n); }, drain);
        reader.finish();
        drain();
        benchmark::DoNotOptimize(packets);
    }
    run.Report(state, packets);
}
BENCHMARK(BM_ReadStreamBatchCpp)
    ->Args({kAudio, 64 << 10, 1, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
