// Header decoding and TLV walking against loops that only read the same
// bytes. Ratios to look at: BM_Parse/<packet> against BM_SumParsedBytes/
// <packet> (goal: within 4x; the sum is vectorised, see sum_bytes.h), and
// UTC-timestamp parse / local-time parse.
#include <benchmark/benchmark.h>

#include <cstring>

#include "goal_packets.h"
#include "packet_builder.h"
#include "sum_bytes.h"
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

// The three packets of the comparison with the byte-reading floor.
Bytes VideoThreeWindowsTlv() { return zorvel::bench::VideoThreeWindowsTlv(); }
Bytes VideoNoWindows() { return PacketBuilder().Codec("h264").Payload(1400).Build(); }
Bytes AudioRateBlock() {
    return PacketBuilder().Codec("aac ").Frames({300, 310, 320}).RateBlock(48000, 2).Payload(930).Build();
}

// How many bytes from the start Zorvel_Parse reads of these packets: the
// fixed header and the motion block, then the zero bytes in front of a TLV
// area and its first byte; or the audio block up to its channel byte.
size_t ParsedBytes(const Bytes &packet) {
    if (std::memcmp(&packet[4], "aac ", 4) == 0) {
        const size_t frames = packet[21];
        const size_t sizesEnd = (packet[20] & 0x80u) == 0 && frames >= 2 ? 22 + 2 * frames : 24;
        return sizesEnd + ((packet[20] & 0x40u) ? 4 : 0);
    }
    size_t at = 20;
    for (unsigned k = 0; k < 3; ++k) {
        at += ((packet[at] >> (7 - k)) & 1u) ? 6 : 0;
    }
    size_t end = at + 1;
    const size_t headerEnd = 20 + 4 * size_t{packet[19]};
    if (packet[12] & 0x08u) {
        while (end < headerEnd && packet[end] == 0) {
            ++end;
        }
        end += end < headerEnd ? 1 : 0;
    }
    return end;
}

void BM_SumParsedBytes(benchmark::State &state, Bytes packet) {
    const size_t count = ParsedBytes(packet);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorvel::bench::SumBytes(packet.data(), count));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(count);
}

void BM_Parse(benchmark::State &state, Bytes packet) {
    PacketInfo info{};
    for (auto _ : state) {
        info.data = packet.data();
        benchmark::DoNotOptimize(Zorvel_Parse(&info));
        benchmark::ClobberMemory();
    }
    if (Zorvel_Parse(&info) != 0) {
        state.SkipWithError("the packet did not decode");
    }
}

BENCHMARK_CAPTURE(BM_SumParsedBytes, video_three_windows_tlv, VideoThreeWindowsTlv());
BENCHMARK_CAPTURE(BM_Parse, video_three_windows_tlv, VideoThreeWindowsTlv());
BENCHMARK_CAPTURE(BM_SumParsedBytes, video_no_windows, VideoNoWindows());
BENCHMARK_CAPTURE(BM_Parse, video_no_windows, VideoNoWindows());
BENCHMARK_CAPTURE(BM_SumParsedBytes, audio_rate_block, AudioRateBlock());
BENCHMARK_CAPTURE(BM_Parse, audio_rate_block, AudioRateBlock());

BENCHMARK(BM_ReadHeaderBytesOnly);
BENCHMARK(BM_ParseVideoLocalTime);
BENCHMARK(BM_ParseVideoUtcTimestamp);
BENCHMARK(BM_ParseAudioWithRateBlock);
BENCHMARK(BM_ParseLoop200MixedBytes);

}  // namespace

BENCHMARK_MAIN();
