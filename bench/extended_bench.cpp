// The extended parse against the base parse of the same packet, and the
// extended parse from several threads at once (each with its own packet and
// record). Both parses restore header bytes 11 and 12 before each call, so
// every extended parse takes the host time zone. Scaling: run the
// threads:(1|8) cases pinned to 8 cores and threads:(1|2) pinned to 2 (see
// docs/performance.md).
#include <benchmark/benchmark.h>

#include <cstring>

#include "goal_packets.h"
#include "guarded_buffer.h"
#include "packet_builder.h"
#include "zorvel.h"

namespace {

using zorvel::test::Bytes;
using zorvel::test::Concat;
using zorvel::test::GuardedBuffer;
using zorvel::test::PacketBuilder;
using zorvel::test::Window;

// A video frame as cameras send it: UTC timestamp, two legacy windows, a
// TLV area with a temperature alert, a VU value, motion windows and the
// digital outputs.
Bytes CameraPacket() {
    return PacketBuilder()
        .UtcTimestamp()
        .Window(0, Window{true, 40, {10, 20, 300, 400}})
        .Window(2, Window{false, 12, {0, 0, 1023, 767}})
        .Tlv(Concat({{0xE3},
                     {0x18, 0x01, 0x80},
                     {0x11, 0x15, 0x02, 0x01, 0x85, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00,
                      0xF0, 0x03, 0x07, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x80},
                     {0x12, 0x02, 0x00, 0x05}}))
        .Payload(1400)
        .Build();
}

void BM_Parse(benchmark::State &state) {
    GuardedBuffer packet(CameraPacket());
    const uint8_t byte11 = packet[11], byte12 = packet[12];
    PacketInfo info;
    std::memset(&info, 0, sizeof info);
    for (auto _ : state) {
        packet[11] = byte11;
        packet[12] = byte12;
        info.data = packet.data();
        benchmark::DoNotOptimize(Zorvel_Parse(&info));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
// From 8 threads too: what the machine gives a parse without the extended
// part, against which the scaling of the extended parse can be read.
BENCHMARK(BM_Parse)->Threads(1)->Threads(8)->UseRealTime();

void BM_ParseV3(benchmark::State &state) {
    GuardedBuffer packet(CameraPacket());
    const uint8_t byte11 = packet[11], byte12 = packet[12];
    PacketInfoV3 record;
    std::memset(&record, 0, sizeof record);
    record.structSize = sizeof record;
    for (auto _ : state) {
        packet[11] = byte11;
        packet[12] = byte12;
        record.base.data = packet.data();
        benchmark::DoNotOptimize(Zorvel_ParseV3(&record));
        benchmark::ClobberMemory();
    }
    if (record.tlvLength == 0 || record.base.ioStatus != 5) {
        state.SkipWithError("the packet was not walked");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseV3)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// The ratio of the extended parse to the base parse, on the packet of the
// header benchmarks (video, three windows, five TLV elements) with either
// kind of timestamp. A local-time packet costs the base parse no host time
// zone; the extended parse takes it for the packet's zone all the same.
void BM_BaseParseOf(benchmark::State &state, bool utc) {
    GuardedBuffer packet(zorvel::bench::VideoThreeWindowsTlv(utc));
    PacketInfo info;
    std::memset(&info, 0, sizeof info);
    for (auto _ : state) {
        info.data = packet.data();
        benchmark::DoNotOptimize(Zorvel_Parse(&info));
        benchmark::ClobberMemory();
    }
    if (Zorvel_Parse(&info) != 0) {
        state.SkipWithError("the packet did not decode");
    }
}

void BM_ExtendedParseOf(benchmark::State &state, bool utc) {
    GuardedBuffer packet(zorvel::bench::VideoThreeWindowsTlv(utc));
    const uint8_t byte11 = packet[11], byte12 = packet[12];
    PacketInfoV3 record;
    std::memset(&record, 0, sizeof record);
    record.structSize = sizeof record;
    for (auto _ : state) {
        packet[11] = byte11;  // unsettled again: every call settles the zone
        packet[12] = byte12;
        record.base.data = packet.data();
        benchmark::DoNotOptimize(Zorvel_ParseV3(&record));
        benchmark::ClobberMemory();
    }
    if (record.tlvLength == 0 || record.vuExt.tag24Value == 0 || record.base.ioStatus != 5) {
        state.SkipWithError("the packet was not walked");
    }
}

BENCHMARK_CAPTURE(BM_BaseParseOf, goal_packet_local_time, false);
BENCHMARK_CAPTURE(BM_ExtendedParseOf, goal_packet_local_time, false);
BENCHMARK_CAPTURE(BM_BaseParseOf, goal_packet_utc_timestamp, true);
BENCHMARK_CAPTURE(BM_ExtendedParseOf, goal_packet_utc_timestamp, true);

}  // namespace

BENCHMARK_MAIN();
