// What the report page draws beyond the totals of --summary, taken in one
// pass over the inputs, read with plain reads a block at a time: bit rate per class in bins of the time axis,
// runs of each kind of alert, the metadata documents, every damage event
// with its time, and the key frames pictures can be made from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inspect_options.h"
#include "live_input.h"

namespace zorvel::report {

// One input, open for the whole run: documents and pictures are read
// again from it after the pass. `length`: the bytes the totals pass took
// in, which the report reads (a file that grew since is read no further).
struct ReportInput {
    std::string name;
    std::unique_ptr<recording::LiveInput> file;  // null: not a regular file that could be opened (an empty input)
    uint64_t length = 0;
};

// Times are milliseconds since 1970 (UTC), as the summary's.
struct TimeRun {
    int64_t from = 0;
    int64_t to = 0;
};

struct AlertLane {
    std::string name;  // "window 1", "polygons", "temperature", "digital outputs"
    std::vector<TimeRun> runs;
    uint64_t packets = 0;
};

struct PacketPlace {
    uint32_t input = 0;
    uint64_t offset = 0;
    uint64_t size = 0;  // bytes the input holds of it
    int64_t time = 0;
    uint32_t codecType = 0;
    // h264, h265: the last packet before this key frame of its codec and
    // input that held NAL units but no slice (parameter sets sent apart from
    // the frames), which a decoder may need first; size 0 for none.
    uint64_t setsOffset = 0, setsSize = 0;
};

struct DamageEntry {
    uint32_t input = 0;
    uint64_t offset = 0;
    bool dated = false;  // dated by the last packet before it that had a time
    int64_t time = 0;
    std::string kind;    // "malformed", "damaged", "skipped", "truncated"
    std::string reason;  // in words
};

struct ReportPass {
    // The time axis: bins of `binMilliseconds` from `origin`; bytes per
    // class (index: ZORVEL_MEDIA_VIDEO, _AUDIO, _METADATA minus 1).
    int64_t origin = 0;
    int64_t binMilliseconds = 1;
    std::array<std::vector<uint64_t>, 3> binBytes;

    std::vector<AlertLane> lanes;        // windows 1 to 3, polygons, temperature, digital outputs
    std::vector<PacketPlace> documents;  // every chosen metadata packet, in stream order
    std::vector<PacketPlace> keyFrames;  // every chosen video frame a decoder can start at
    std::vector<DamageEntry> damage;     // in stream order
    uint64_t damageCount = 0;            // damage seen, listed or not (the list is capped)

    // Not empty when an input was cut shorter while it was read: the
    // message naming it and the offset where its bytes ended. The rest of
    // the pass is then not to be used.
    std::string cutShort;
};

// The most damage entries the page lists.
inline constexpr size_t kDamageListed = 5000;

// Reads every input once with the choices of `options`, over the time
// span [earliest, latest] the summary found (no packet lies outside it).
// Stops at the first input cut shorter while it is read (cutShort set).
ReportPass CollectReport(const std::vector<ReportInput> &inputs, const inspect::InspectOptions &options,
                         int64_t earliest, int64_t latest);

}  // namespace zorvel::report
