// One run of zorvel-export: reads the inputs through the library's stream
// reader, decides packet by packet what goes into the output (the
// inspector's choices, the tracks the output's form can hold, key frames,
// times), then has FFmpeg's muxer write the frames in time order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output_forms.h"
#include "packet_filter.h"
#include "packet_report.h"

namespace zorvel::exporter {

struct ExportOptions {
    std::vector<std::string> inputs;  // paths, "-" for standard input
    std::string output;               // empty: no media file (--documents only)
    std::string documents;            // --documents DIR, empty: none
    inspect::PacketFilter filter;     // --class, --codec, --since, --until
    inspect::TimeRule rule = inspect::TimeRule::PacketDate;
    bool skipUnsupported = false;     // leave out codecs the form cannot hold
    AudioChoice audio = AudioChoice::automatic;  // --audio
    uint64_t maxPacket = uint64_t{64} << 20;  // the reader's largest packet kept whole
};

// Exit statuses.
inline constexpr int kExportWhole = 0;
inline constexpr int kExportDamaged = 1;   // damage in the input, or frames refused
inline constexpr int kExportFailed = 2;    // usage, an input or output that fails, a codec the form refuses

// Runs the export; messages (damage, what was written) go to `messages`.
int RunExport(const ExportOptions &options, std::FILE *messages);

}  // namespace zorvel::exporter
