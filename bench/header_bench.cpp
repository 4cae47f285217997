// Header decoding and TLV walking against a loop that only reads the same
// header bytes. Ratios to look at: video parse / header read (goal: within
// 4x) and UTC-timestamp parse / local-time parse (goal: within 2x).
#include <benchmark/benchmark.h>

#include <cstring>

#include "packet_builder.h"
#include "zorvel.h"

namespace {

using zorvel::test::Bytes;
using zorvel::test::Concat;
using zorvel::test::PacketBuilder;
using zorvel::test::TlvElementBytes;
using zorvel::test::Window;

Bytes MixedArea(size_t size) {
    Bytes area;
    while (area.size() < size) {
        const Bytes chunk = Concat({
            {0xE3},                                   // one-byte short form
            {0xD2, 0x5A},                             // two-byte short form
            {0xC3, 0xBF},                             // shifted short form
            TlvElementBytes(18, {0x00, 0x05, 0x01}),  // plain length
            {0x00, 0xE5, 0x01, 0x09},                 // extended length
            {0x81, 0x68, 0x01, 0x01},                 // multi-byte tag
            TlvElementBytes(16, Bytes(12, 0x21)),
        });
        area.insert(area.end(), chunk.begin(), chunk.end());
    }
    area.resize(size);
    return area;
}

Bytes VideoPacket(bool utc) {
    PacketBuilder builder;
    builder.Codec("h264").UtcTimestamp(utc).Payload(64);
    for (unsigned k = 0; k < 3; ++k) {
        builder.Window(k, Window{true, 40, {10, 20, 300, 400}});
    }
    builder.Tlv(Concat({{0xE3}, TlvElementBytes(18, {0x00, 0x05})}));
    return builder.Build();
}

void Parse(benchmark::State &state, Bytes packet) {
    PacketInfo info{};
    for (auto _ : state) {
        info.data = packet.data();
        benchmark::DoNotOptimize(Zorvel_Parse(&info));
        benchmark::ClobberMemory();
    }
}

void BM_ParseVideoLocalTime(benchmark::State &state) { Parse(state, VideoPacket(false)); }
void BM_ParseVideoUtcTimestamp(benchmark::State &state) { Parse(state, VideoPacket(true)); }
void BM_ParseAudioWithRateBlock(benchmark::State &state) {
    Parse(state, PacketBuilder().Codec("aac ").Frames({300, 310, 320}).RateBlock(48000, 2).Payload(930).Build());
}

// The floor: read the same header bytes the decoder reads, and nothing else.
void BM_ReadHeaderBytesOnly(benchmark::State &state) {
    const Bytes packet = VideoPacket(false);
    const size_t headerLength = 20 + 4 * size_t{packet[19]};
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet.data());
        uint32_t sum = 0;
        for (size_t i = 0; i < headerLength; ++i) {
            sum += packet[i];
        }
        benchmark::DoNotOptimize(sum);
    }
}

int32_t ReadEveryValueByte(void *sum, TlvElement *element) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < element->length; ++i) {
        total += element->value[i];
    }
    *static_cast<uint32_t *>(sum) += total + element->tag;
    return 0;
}

void BM_ParseLoop200MixedBytes(benchmark::State &state) {
    Bytes area = MixedArea(200);
    for (auto _ : state) {
        uint32_t sum = 0;
        Zorvel_ParseLoop(area.data(), static_cast<uint32_t>(area.size()), ReadEveryValueByte, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200);
}

BENCHMARK(BM_ReadHeaderBytesOnly);
BENCHMARK(BM_ParseVideoLocalTime);
BENCHMARK(BM_ParseVideoUtcTimestamp);
BENCHMARK(BM_ParseAudioWithRateBlock);
BENCHMARK(BM_ParseLoop200MixedBytes);

}  // namespace

BENCHMARK_MAIN();
