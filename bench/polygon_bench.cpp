// Polygon motion: the library's entry block (allocate, decode, release) and
// the array decode of Zorvel_ParsePolygonMotionEx, for 8 and 255 polygons.
// The plain malloc/free pair of the same size shows what the release's
// header probe adds on top of the heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "packet_builder.h"
#include "zorvel.h"

namespace {

using zorvel::test::Bytes;
using zorvel::test::PacketBuilder;
using zorvel::test::TlvElementBytes;

// An "h264" packet whose TLV area holds one polygon element of n records.
// 255 records need more header than byte 19 can announce; the calls take
// the header length they are given.
Bytes PolygonPacket(unsigned n) {
    Bytes value{static_cast<uint8_t>(n)};
    for (unsigned i = 0; i < n; ++i) {
        const Bytes record{static_cast<uint8_t>(i), 0xC5, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                           0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFF, 0xFE};
        value.insert(value.end(), record.begin(), record.end());
    }
    return PacketBuilder().ExtensionWords(1).Tlv(TlvElementBytes(20, value)).Build();
}

void BM_AllocateAndFree(benchmark::State &state) {
    Bytes packet = PolygonPacket(static_cast<unsigned>(state.range(0)));
    const auto headerLength = static_cast<uint32_t>(packet.size());
    for (auto _ : state) {
        PolygonMotionEntry *entries = nullptr;
        uint32_t count = 0;
        Zorvel_AllocatePolygonMotion(packet.data(), headerLength, &entries, &count);
        benchmark::DoNotOptimize(entries);
        Zorvel_Free(entries);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AllocateAndFree)->Arg(8)->Arg(255);

void BM_ParsePolygonMotionEx(benchmark::State &state) {
    Bytes packet = PolygonPacket(static_cast<unsigned>(state.range(0)));
    PacketInfoV3 record{};
    record.base.data = packet.data();
    record.base.headerLength = static_cast<uint32_t>(packet.size());
    record.base.codecType = CodecH264;
    record.structSize = ZORVEL_PACKETINFOV3_SIZE;
    std::vector<PolygonMotionEntry> array(255);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Zorvel_ParsePolygonMotionEx(&record, array.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParsePolygonMotionEx)->Arg(8)->Arg(255);

void BM_HeapBlockOfSameSize(benchmark::State &state) {
    const size_t size = sizeof(PolygonBlockHeader) + sizeof(PolygonMotionEntry) * static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void *block = std::malloc(size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_HeapBlockOfSameSize)->Arg(8)->Arg(255);

}  // namespace

BENCHMARK_MAIN();
