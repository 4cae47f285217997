// What --summary and --timeline add to decoding: the library's own loop of
// Zorvel_ParseV3 over packets in memory, side by side with the same loop that
// also takes each packet's facts and adds them to the totals. The packets are
// the sample recording's (small video frames with alerts, audio, metadata,
// some malformed), repeated, and each is parsed in place as the inspector
// parses its copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "packet_facts.h"
#include "sample_streams.h"
#include "stream_summary.h"
#include "timeline.h"
#include "zorvel.h"

namespace {

struct Packets {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, size_t>> spans;  // offset, size
};

const Packets &RecordingPackets() {
    static const Packets packets = [] {
        const zorvel::samples::Recording recording = zorvel::samples::SampleRecording();
        Packets out;
        for (int copy = 0; copy < 10; ++copy) {
            for (const zorvel::samples::RecordedPacket &packet : recording.packets) {
                out.spans.emplace_back(out.bytes.size(), packet.size);
                out.bytes.insert(out.bytes.end(), recording.bytes.begin() + static_cast<long>(packet.offset),
                                 recording.bytes.begin() + static_cast<long>(packet.offset + packet.size));
            }
        }
        return out;
    }();
    return packets;
}

// Both loops clear the record the same way, with the C library's memset: a
// clear the compiler inlines (rep stos) costs several times as much and
// would weigh on whichever loop it lands in.
void *(*volatile clearBytes)(void *, int, size_t) = std::memset;

void Reset(PacketInfoV3 &record, uint8_t *packet) {
    clearBytes(&record, 0, sizeof record);
    record.base.data = packet;
    record.structSize = ZORVEL_PACKETINFOV3_SIZE;
}

void BM_ParseV3Loop(benchmark::State &state) {
    Packets packets = RecordingPackets();
    PacketInfoV3 record;
    for (auto _ : state) {
        for (const auto &[offset, size] : packets.spans) {
            Reset(record, packets.bytes.data() + offset);
            benchmark::DoNotOptimize(Zorvel_ParseV3(&record));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(packets.spans.size()));
}
BENCHMARK(BM_ParseV3Loop);

void TotalsLoop(benchmark::State &state, bool timeline) {
    Packets packets = RecordingPackets();
    PacketInfoV3 record;
    for (auto _ : state) {
        zorvel::inspect::StreamSummary summary(2000);
        zorvel::inspect::Timeline intervals(1000);
        summary.StartInput(0, "recording");
        for (const auto &[offset, size] : packets.spans) {
            uint8_t *packet = packets.bytes.data() + offset;
            Reset(record, packet);
            const int32_t status = Zorvel_ParseV3(&record);
            const zorvel::inspect::PacketFacts facts =
                zorvel::inspect::PacketFactsOf(offset, size, packet, size, status, record);
            summary.AddPacket(facts);
            if (timeline) {
                intervals.AddPacket(facts);
            }
        }
        benchmark::DoNotOptimize(summary);
        benchmark::DoNotOptimize(intervals);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(packets.spans.size()));
}

void BM_SummaryLoop(benchmark::State &state) { TotalsLoop(state, false); }
BENCHMARK(BM_SummaryLoop);

void BM_SummaryAndTimelineLoop(benchmark::State &state) { TotalsLoop(state, true); }
BENCHMARK(BM_SummaryAndTimelineLoop);

// The accumulation alone, over facts taken beforehand: what the totals cost
// a run whose input loop has decoded the packets for its own output anyway.
void BM_AccumulateOnly(benchmark::State &state) {
    Packets packets = RecordingPackets();
    std::vector<zorvel::inspect::PacketFacts> facts;
    PacketInfoV3 record;
    for (const auto &[offset, size] : packets.spans) {
        uint8_t *packet = packets.bytes.data() + offset;
        Reset(record, packet);
        facts.push_back(zorvel::inspect::PacketFactsOf(offset, size, packet, size, Zorvel_ParseV3(&record), record));
    }
    for (auto _ : state) {
        zorvel::inspect::StreamSummary summary(2000);
        zorvel::inspect::Timeline intervals(1000);
        summary.StartInput(0, "recording");
        for (const zorvel::inspect::PacketFacts &one : facts) {
            summary.AddPacket(one);
            intervals.AddPacket(one);
        }
        benchmark::DoNotOptimize(summary);
        benchmark::DoNotOptimize(intervals);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(facts.size()));
}
BENCHMARK(BM_AccumulateOnly);

}  // namespace

BENCHMARK_MAIN();
