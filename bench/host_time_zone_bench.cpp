// What the host time zone costs, in environments of 10 and of 60 variables
// with TZ as the last entry (the longest lookup) or unset (every entry
// looked at, then /etc/localtime as the zone):
//   - a UTC-timestamp parse against a local-time parse of the same packet
//     (the difference is the host time zone);
//   - the extended parse against the base parse of the same packet, both
//     taking the host time zone, for a local-time and a UTC-timestamp packet;
//   - the per-call check itself against time(NULL) + getenv("TZ"), what any
//     sound check of TZ's value has to do at least.
// Arguments: /<variables>/<1: TZ last, 0: TZ unset>.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "guarded_buffer.h"
#include "packet_builder.h"
#include "platform/host_time_zone.h"
#include "zorvel.h"

namespace {

using zorvel::test::Bytes;
using zorvel::test::Concat;
using zorvel::test::GuardedBuffer;
using zorvel::test::PacketBuilder;
using zorvel::test::Window;

// Replaces the environment by `variables` entries of the usual shapes; with
// `tzLast` the last of them is TZ.
void UseEnvironment(const benchmark::State &state) {
    const auto variables = static_cast<int>(state.range(0));
    const bool tzLast = state.range(1) != 0;
    clearenv();
    const int others = tzLast ? variables - 1 : variables;
    for (int i = 0; i < others; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%d", i % 2 ? "XDG_VARIABLE" : "PATH_LIKE", i);
        setenv(name, std::string(20 + i % 30, 'v').c_str(), 1);
    }
    if (tzLast) {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    }
    tzset();
}

Bytes CameraPacket(bool utc) {
    return PacketBuilder()
        .UtcTimestamp(utc)
        .Window(0, Window{true, 40, {10, 20, 300, 400}})
        .Window(2, Window{false, 12, {0, 0, 1023, 767}})
        .Tlv(Concat({{0xE3}, {0x18, 0x01, 0x80}, {0x12, 0x02, 0x00, 0x05}}))
        .Payload(1400)
        .Build();
}

// Both parses restore header bytes 11 and 12 before each call, so that
// every extended parse takes the host time zone.
void ParseBase(benchmark::State &state, bool utc) {
    UseEnvironment(state);
    GuardedBuffer packet(CameraPacket(utc));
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
}

void BM_ParseLocalTime(benchmark::State &state) { ParseBase(state, false); }
void BM_ParseUtcTimestamp(benchmark::State &state) { ParseBase(state, true); }

void ParseExtended(benchmark::State &state, bool utc) {
    UseEnvironment(state);
    GuardedBuffer packet(CameraPacket(utc));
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
    if (record.timeZoneFromPacket != 0) {
        state.SkipWithError("the packet's own time zone was taken");
    }
}

// The host time zone settles the local-time packet's zone; the UTC-timestamp
// packet asks for it a second time, to convert the timestamp.
void BM_ParseExtendedLocalTime(benchmark::State &state) { ParseExtended(state, false); }
void BM_ParseExtendedUtcTimestamp(benchmark::State &state) { ParseExtended(state, true); }

void BM_HostTimeZoneCheck(benchmark::State &state) {
    UseEnvironment(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorvel::platform::CurrentHostTimeZone());
    }
}

void BM_TimeAndGetenv(benchmark::State &state) {
    UseEnvironment(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(time(nullptr));
        benchmark::DoNotOptimize(std::getenv("TZ"));
    }
}

void Environments(benchmark::internal::Benchmark *benchmark) {
    benchmark->ArgNames({"variables", "tz_last"});
    for (int64_t variables : {10, 60}) {
        for (int64_t tzLast : {1, 0}) {
            benchmark->Args({variables, tzLast});
        }
    }
}

BENCHMARK(BM_ParseLocalTime)->Apply(Environments);
BENCHMARK(BM_ParseUtcTimestamp)->Apply(Environments);
BENCHMARK(BM_ParseExtendedLocalTime)->Apply(Environments);
BENCHMARK(BM_ParseExtendedUtcTimestamp)->Apply(Environments);
BENCHMARK(BM_HostTimeZoneCheck)->Apply(Environments);
BENCHMARK(BM_TimeAndGetenv)->Apply(Environments);

}  // namespace

BENCHMARK_MAIN();
