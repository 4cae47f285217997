// The packet-date extended parse against the call-time one, over a
// recording whose packets span a year (New York's zone: two daylight saving
// changes inside it), from one thread and from eight, each thread with its
// own copy of the recording. The call-time parse has header bytes 11 and 12
// restored before each call so that it takes the host zone, as it does for
// bytes that no parse has settled; the packet-date parse writes neither and
// gets the same restore, so both loops do the same work around the call.
// Arguments: /<1: UTC timestamps, 0: local times>/<1: 1400-byte payloads
// between the headers, 0: the headers alone, as copies of each packet's
// leading bytes (a recording of 4096 camera frames is 6 MiB a thread, so
// with payloads eight threads measure the memory as much as the parse)>.
// BM_PacketDateAudio: the same over a recording of 200-byte G.711 packets
// with local times, the packets of the audio recording the Python package's
// table is timed on (no TLV area, no windows: the parse's fixed cost).
// Goals: the packet-date
// parse at most 1.5 times the call-time one; eight threads at least six
// times one thread on eight cores (run pinned: taskset -c 0-7).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "goal_packets.h"
#include "zorvel.h"

namespace {

constexpr uint32_t kStart = 1704067200;  // 2024-01-01 00:00:00Z
constexpr uint32_t kYear = 366 * 86400;
constexpr size_t kPackets = 4096;

void UseNewYork() {
    struct stat info;
    const bool zoneFile = stat("/usr/share/zoneinfo/America/New_York", &info) == 0;
    setenv("TZ", zoneFile ? "America/New_York" : "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
}

// The recording: packets one after another, a year apart from first to last.
struct Recording {
    Recording(bool utc, bool withPayload) : Recording(zorvel::bench::VideoThreeWindowsTlv(utc), withPayload) {}
    Recording(zorvel::test::Bytes packet, bool withPayload) {
        if (!withPayload) {
            // The header alone, as a copy of each packet's first bytes holds it.
            const size_t payload = packet.size() - (20 + 4 * size_t{packet[19]});
            packet.resize(packet.size() - payload);
            const auto length = static_cast<uint32_t>(packet.size() - 4);
            for (int k = 0; k < 4; ++k) {
                packet[static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (24 - 8 * k));
            }
        }
        for (size_t i = 0; i < kPackets; ++i) {
            const uint32_t stamp = kStart + static_cast<uint32_t>(uint64_t{kYear} * i / kPackets);
            offsets.push_back(bytes.size());
            bytes.insert(bytes.end(), packet.begin(), packet.end());
            for (int k = 0; k < 4; ++k) {
                bytes[offsets.back() + 13 + k] = static_cast<uint8_t>(stamp >> (24 - 8 * k));
            }
        }
        byte11 = packet[11];
        byte12 = packet[12];
    }
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;
    uint8_t byte11, byte12;
};

// Before any benchmark starts its threads: the environment is not changed
// while they read it.
const bool kNewYork = (UseNewYork(), true);

void ParseRecording(benchmark::State &state, int32_t (*parse)(PacketInfoV3 *), Recording recording) {
    PacketInfoV3 record;
    std::memset(&record, 0, sizeof record);
    record.structSize = sizeof record;
    int64_t failures = 0;
    for (auto _ : state) {
        for (const size_t offset : recording.offsets) {
            uint8_t *packet = recording.bytes.data() + offset;
            packet[11] = recording.byte11;
            packet[12] = recording.byte12;
            record.base.data = packet;
            failures += parse(&record) != ZORVEL_OK;
            benchmark::ClobberMemory();
        }
    }
    if (failures != 0) {
        state.SkipWithError("a packet failed to parse");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPackets));
}

void BM_CallTimeRecording(benchmark::State &state) {
    ParseRecording(state, Zorvel_ParseV3, Recording(state.range(0) != 0, state.range(1) != 0));
}
void BM_PacketDateRecording(benchmark::State &state) {
    ParseRecording(state, Zorvel_ParseV3_AtPacketDate, Recording(state.range(0) != 0, state.range(1) != 0));
}

// 20 header bytes, a 4-byte audio block and 176 bytes of one G.711 frame.
void BM_PacketDateAudio(benchmark::State &state) {
    Recording recording(zorvel::test::PacketBuilder().Codec("G711").Frames({176}).Payload(176).Build(), true);
    ParseRecording(state, Zorvel_ParseV3_AtPacketDate, std::move(recording));
}

// What a thread's first packet in an interval costs: TZ alternates between
// two spellings of New York's zone, so every call finds its interval anew
// (tzset() and localtime_r() outward from the packet's time).
// Arguments: /<1: UTC timestamp, 0: local time>/<0: the packet's time in
// November's standard time, 1: in October, late in summer time, whose
// search looks further back for the standard time it was counted from>.
void BM_PacketDateIntervalSearch(benchmark::State &state) {
    UseNewYork();
    const char *zones[] = {std::getenv("TZ"), ":America/New_York"};
    const char *spellings[2] = {strdup(zones[0]), zones[1]};
    zorvel::test::Bytes packet = zorvel::bench::VideoThreeWindowsTlv(state.range(0) != 0);
    if (state.range(1) != 0) {
        constexpr uint32_t kLateSummer = 1728993600;  // 2024-10-15 12:00:00Z, 08:00 EDT
        for (int k = 0; k < 4; ++k) {
            packet[static_cast<size_t>(13 + k)] = static_cast<uint8_t>(kLateSummer >> (24 - 8 * k));
        }
    }
    PacketInfoV3 record;
    std::memset(&record, 0, sizeof record);
    record.structSize = sizeof record;
    size_t n = 0;
    for (auto _ : state) {
        setenv("TZ", spellings[n++ & 1], 1);
        record.base.data = packet.data();
        benchmark::DoNotOptimize(Zorvel_ParseV3_AtPacketDate(&record));
        benchmark::ClobberMemory();
    }
    UseNewYork();
    free(const_cast<char *>(spellings[0]));
}
BENCHMARK(BM_PacketDateIntervalSearch)->ArgsProduct({{0, 1}, {0, 1}});

BENCHMARK(BM_CallTimeRecording)->ArgsProduct({{0, 1}, {1, 0}})->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PacketDateRecording)->ArgsProduct({{0, 1}, {1, 0}})->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PacketDateAudio)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
