// Takes the plan's steps to FFmpeg's muxer: one file, or with segments a
// file a segment, each made under a temporary name and named once finished.
// A segment's name is the output pattern with its strftime fields filled
// from the UTC time of its first frame; a name already there gets -2, -3,
// ... before the extension, so nothing is ever overwritten.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export_plan.h"
#include "ffmpeg_muxer.h"
#include "output_file.h"
#include "output_forms.h"

namespace zorvel::exporter {

struct WriterSettings {
    const OutputForm *form = nullptr;
    std::string output;        // the path, or with segments its pattern
    bool segments = false;
    bool fragmented = false;   // .mp4/.mov in fragments
    bool live = false;         // flush every quarter second of packet time
};

class ExportWriter {
public:
    using Messages = std::function<void(const std::string &name, const std::string &text)>;
    ExportWriter(WriterSettings settings, Messages messages);
    ~ExportWriter();  // an open file is abandoned: nothing under its name

    void Start(std::vector<PlanTrack> tracks) { tracks_ = std::move(tracks); }
    // False with `error` (naming the output) when the file cannot be written.
    bool Write(const PlanFrame &frame, std::string &error);
    // Finishes and names the open file; the next frame opens another.
    bool Close(std::string &error);
    uint64_t FilesWritten() const { return files_; }

private:
    bool OpenFile(const PlanFrame &first, std::string &error);
    std::string NameOf(int64_t utcMilliseconds) const;

    WriterSettings settings_;
    Messages messages_;
    std::vector<PlanTrack> tracks_;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<FfmpegMuxer> muxer_;
    std::string name_;
    std::vector<int> streams_;
    std::vector<uint64_t> frames_;
    int64_t originMilliseconds_ = 0;
    std::vector<int64_t> originSample_;
    int64_t lastFlush_ = 0;
    uint64_t files_ = 0;
};

}  // namespace zorvel::exporter
