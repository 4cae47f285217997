// Zorvel_ParseVUExt against a walk of the same area with a callback that does
// nothing, so the ratio is the cost of decoding on top of walking (goal:
// within 2x).
#include <benchmark/benchmark.h>

#include "packet_builder.h"
#include "zorvel.h"

namespace {

using zorvel::test::Bytes;
using zorvel::test::Concat;
using zorvel::test::TlvElementBytes;

Bytes WindowEntry(uint8_t number) {
    return {number, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00, 0xF0};
}

// Tags 0, 16, 17 (three windows) and 24.
Bytes VuExtArea() {
    return Concat({
        TlvElementBytes(0, {0x5A}),
        TlvElementBytes(16, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 1, 0}),
        TlvElementBytes(17, Concat({{3}, WindowEntry(1), WindowEntry(2), WindowEntry(3)})),
        TlvElementBytes(24, {0x80}),
    });
}

int32_t Ignore(void *, TlvElement *element) {
    benchmark::DoNotOptimize(element);
    return 0;
}

void BM_ParseVUExt(benchmark::State &state) {
    Bytes area = VuExtArea();
    MotionWindowInfo windows{};
    VuExtInfo info{};
    info.motionWindows = &windows;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Zorvel_ParseVUExt(area.data(), static_cast<uint32_t>(area.size()), &info));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * area.size()));
}

void BM_ParseLoopDoingNothing(benchmark::State &state) {
    Bytes area = VuExtArea();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Zorvel_ParseLoop(area.data(), static_cast<uint32_t>(area.size()), Ignore, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * area.size()));
}

BENCHMARK(BM_ParseVUExt);
BENCHMARK(BM_ParseLoopDoingNothing);

}  // namespace

BENCHMARK_MAIN();
