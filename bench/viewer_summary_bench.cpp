// What zorvel-inspect --summary costs beside the library's own decode: a
// loop of Zorvel_ParseV3 over the packets of a recording in memory, and the
// inspector's whole path over the same bytes (the stream reader, the decode
// of a copy of each packet with polygons and the time rule, the totals), on
// one thread and with --jobs. Recordings: a camera's mix (video frames of 2 to
// 60 KiB, audio, metadata), 200-byte audio packets, and those audio packets
// with every other length word damaged (the summary's cost of damage).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "event_handler.h"
#include "sample_streams.h"
#include "stream_input.h"
#include "zorvel.h"
#include "zorvel.hpp"

namespace {

using zorvel::samples::Bytes;

struct Recording {
    Bytes bytes;
    std::vector<std::pair<size_t, size_t>> spans;  // offset, size of each packet
};

Recording Make(bool (*write)(std::FILE *, uint64_t), uint64_t size) {
    Recording recording;
    std::FILE *file = std::tmpfile();
    if (file == nullptr || !write(file, size)) {
        return recording;
    }
    recording.bytes.resize(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    if (std::fread(recording.bytes.data(), 1, recording.bytes.size(), file) != recording.bytes.size()) {
        recording.bytes.clear();
    }
    std::fclose(file);
    for (size_t at = 0; at + 4 <= recording.bytes.size();) {
        const uint8_t *word = recording.bytes.data() + at;
        const size_t size = 4 + ((size_t{word[0]} << 24) | (size_t{word[1]} << 16) | (size_t{word[2]} << 8) | word[3]);
        recording.spans.emplace_back(at, size);
        at += size;
    }
    return recording;
}

const Recording &Mixed() {
    static const Recording recording = Make(zorvel::samples::WriteMixedStream, uint64_t{64} << 20);
    return recording;
}

const Recording &Audio() {
    static const Recording recording = Make(zorvel::samples::WriteAudioStream, uint64_t{32} << 20);
    return recording;
}

// The audio recording with every other packet's length word claiming one
// byte more: a damaged packet, and its message, every 400 bytes.
const Recording &DamagedAudio() {
    static const Recording recording = [] {
        Recording damaged = Audio();
        for (size_t i = 0; i < damaged.spans.size(); i += 2) {
            uint8_t *word = damaged.bytes.data() + damaged.spans[i].first;
            const uint32_t claimed = ((uint32_t{word[0]} << 24) | (uint32_t{word[1]} << 16) | (uint32_t{word[2]} << 8) | word[3]) + 1;
            for (int k = 0; k < 4; ++k) {
                word[k] = static_cast<uint8_t>(claimed >> (24 - 8 * k));
            }
        }
        return damaged;
    }();
    return recording;
}

const Recording &Of(const benchmark::State &state) {
    return state.range(0) == 0 ? Mixed() : state.range(0) == 1 ? Audio() : DamagedAudio();
}

void BM_ParseV3Loop(benchmark::State &state) {
    Recording recording = Of(state);
    PacketInfoV3 record;
    for (auto _ : state) {
        for (const auto &[offset, size] : recording.spans) {
            std::memset(&record, 0, sizeof record);
            record.base.data = recording.bytes.data() + offset;
            record.structSize = ZORVEL_PACKETINFOV3_SIZE;
            benchmark::DoNotOptimize(Zorvel_ParseV3(&record));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(recording.bytes.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recording.spans.size()));
}
BENCHMARK(BM_ParseV3Loop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The library's own way through a stream: its reader, fed as the inspector
// feeds it, and Zorvel_ParseV3 of each packet handed out, in place.
void BM_ReaderParseV3Loop(benchmark::State &state) {
    const Recording &recording = Of(state);
    PacketInfoV3 record;
    for (auto _ : state) {
        zorvel::PacketReader reader;
        for (size_t at = 0; at < recording.bytes.size(); at += size_t{64} << 10) {
            reader.feed(recording.bytes.data() + at, std::min(size_t{64} << 10, recording.bytes.size() - at));
            while (auto event = reader.next()) {
                std::memset(&record, 0, sizeof record);
                record.base.data = event->packet.data();
                record.structSize = ZORVEL_PACKETINFOV3_SIZE;
                benchmark::DoNotOptimize(Zorvel_ParseV3(&record));
            }
        }
        reader.finish();
        while (auto event = reader.next()) {
            benchmark::DoNotOptimize(event);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(recording.bytes.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recording.spans.size()));
}
BENCHMARK(BM_ReaderParseV3Loop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_InspectSummary(benchmark::State &state) {
    const Recording &recording = Of(state);
    zorvel::inspect::InspectOptions options;
    options.summary = true;
    options.jobs = static_cast<unsigned>(state.range(1));
    const zorvel::inspect::InputName name{0, "recording", nullptr};
    // A file, read as the inspector reads one (from the page cache here).
    std::string path = (std::filesystem::temp_directory_path() / "zorvel-bench-XXXXXX").string();
    const int file = ::mkstemp(path.data());
    if (file < 0 || ::write(file, recording.bytes.data(), recording.bytes.size()) !=
                        static_cast<ssize_t>(recording.bytes.size())) {
        state.SkipWithError("cannot write a temporary file");
        return;
    }
    ::close(file);
    // The damage messages are written, to nowhere.
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
        ::close(nowhere);
    }
    for (auto _ : state) {
        zorvel::inspect::Totals totals(options);
        std::string error;
        const auto input = zorvel::recording::LiveInput::Open(path, name.name, {}, error);
        bool stopped = false;
        benchmark::DoNotOptimize(
            options.jobs > 1 ? zorvel::inspect::InspectFileInPieces(*input, name, options, totals, stopped)
                             : zorvel::inspect::InspectStream(*input, name, options, totals, stopped));
        benchmark::DoNotOptimize(totals);
    }
    ::unlink(path.c_str());
    std::fflush(stderr);
    if (savedError >= 0) {
        ::dup2(savedError, STDERR_FILENO);
        ::close(savedError);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(recording.bytes.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recording.spans.size()));
}
BENCHMARK(BM_InspectSummary)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
