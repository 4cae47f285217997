// One run of zorvel-export: reads the inputs as they come through the
// library's stream reader, has the plan (export_plan.h) decide what goes
// into the output and the writer (export_writer.h) put it there, and stops
// on a signal as at the end of its input (stop_signals.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output_forms.h"
#include "packet_decode.h"
#include "packet_filter.h"

namespace zorvel::exporter {

struct ExportOptions {
    std::vector<std::string> inputs;  // paths, "-" for standard input
    std::string output;               // empty: no media file (--documents only); with segments a pattern
    std::string documents;            // --documents DIR, empty: none
    choices::PacketFilter filter;     // --class, --codec, --since, --until
    ZoneRule rule = ZoneRule::packet_date;
    bool skipUnsupported = false;     // leave out codecs the form cannot hold
    AudioChoice audio = AudioChoice::automatic;  // --audio
    uint64_t maxPacket = uint64_t{64} << 20;  // the reader's largest packet kept whole
    bool follow = false;              // --follow: read a file on as it grows
    double idleSeconds = 0;           // --idle: end after this long without input; 0: never
    double segmentSeconds = 0;        // --segment-time, 0: one file
    bool fragmented = false;          // --fragmented: .mp4/.mov in fragments
};

// Exit statuses.
inline constexpr int kExportWhole = 0;
inline constexpr int kExportDamaged = 1;   // damage in the input, or frames refused
inline constexpr int kExportFailed = 2;    // usage, an input or output that fails, a codec the form refuses

// Runs the export; messages (damage, what was written) go to `messages`.
int RunExport(const ExportOptions &options, std::FILE *messages);

}  // namespace zorvel::exporter
