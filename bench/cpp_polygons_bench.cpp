// The C++ layer's two ways to a packet's polygons: zorvel::polygons (a range
// of fixed capacity filled by Zorvel_ParsePolygonMotionEx) and
// zorvel::PolygonBlock::from_packet (an owned block: allocation, decode and
// the release's probe), for 8 polygons and the 56 that the largest
// extension area holds.
#include <benchmark/benchmark.h>

#include "packet_builder.h"
#include "zorvel.hpp"

namespace {

using zorvel::test::Bytes;
using zorvel::test::PacketBuilder;
using zorvel::test::TlvElementBytes;

Bytes PolygonPacket(unsigned n) {
    Bytes value{static_cast<uint8_t>(n)};
    for (unsigned i = 0; i < n; ++i) {
        const Bytes record{static_cast<uint8_t>(i), 0xC5, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                           0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFF, 0xFE};
        value.insert(value.end(), record.begin(), record.end());
    }
    return PacketBuilder().Tlv(TlvElementBytes(20, value)).Build();
}

void BM_PolygonsRange(benchmark::State &state) {
    Bytes packet = PolygonPacket(static_cast<unsigned>(state.range(0)));
    const zorvel::PacketView view = *zorvel::PacketView::from(packet);
    for (auto _ : state) {
        const auto entries = zorvel::polygons(view);
        benchmark::DoNotOptimize(entries->size());
        benchmark::DoNotOptimize(entries->data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolygonsRange)->Arg(8)->Arg(56);

void BM_PolygonBlock(benchmark::State &state) {
    Bytes packet = PolygonPacket(static_cast<unsigned>(state.range(0)));
    const zorvel::PacketView view = *zorvel::PacketView::from(packet);
    for (auto _ : state) {
        const auto block = zorvel::PolygonBlock::from_packet(view);
        benchmark::DoNotOptimize(block->size());
        benchmark::DoNotOptimize(block->data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolygonBlock)->Arg(8)->Arg(56);

}  // namespace

BENCHMARK_MAIN();
