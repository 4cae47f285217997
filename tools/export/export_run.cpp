/*
 * Runs one export from its options to its exit code. Bytes of each input go into a stream reader,
 * the reader's events go into the plan, and Pump carries out the steps the plan hands back,
 * through the writer and the documents folder. Pump runs after each event, at the end of each
 * input and once more after the plan's Finish, so steps are carried out as they arise. Two flags
 * are shared along the way: stopped_ ends the work early, while failed_ lets it go on and shows in
 * the exit code.
 */
#include "export_run.h"

#include <cstdio>
#include <memory>
#include <optional>

#include <zorvel.h>

#include "counted_nouns.h"
#include "document_files.h"
#include "export_abandon.h"
#include "export_plan.h"
#include "export_progress.h"
#include "export_writer.h"
#include "ffmpeg_muxer.h"
#include "live_input.h"
#include "output_file.h"
#include "output_forms.h"
#include "stop_signals.h"
#include "write_all.h"

namespace zorvel::exporter {
namespace {

// Bytes read from an input at a time.
constexpr size_t kChunk = size_t{256} << 10;

// Look-ahead: a live export keeps its frames within a second of packet
// time of their arrival; a file export may wait longer to interleave.
constexpr int64_t kLiveHeaderWait = 500, kLiveLookAhead = 400;
constexpr int64_t kFileHeaderWait = 4000, kFileLookAhead = 4000;

// One message line, "zorvel-export: TEXT". Written whole with plain writes
// where `to` has a descriptor: stdio's write fails on a stop signal (EINTR).
void Say(std::FILE *to, const std::string &text) {
    const std::string line = "zorvel-export: " + text + "\n";
    // Flushed first, so that text still in stdio's buffer comes out ahead of this line, which
    // bypasses the buffer.
    std::fflush(to);
    const int fd = ::fileno(to);
    // A stream without a descriptor, such as one in memory, can only be written through stdio.
    if (fd < 0) {
        std::fputs(line.c_str(), to);
        return;
    }
    (void)recording::WriteAll(fd, line.data(), line.size());  // a message that cannot be written is lost
}

// Frees the reader on every way out of ReadInput, the early returns included.
struct ReaderHandle {
    ZorvelReader *reader = nullptr;
    ~ReaderHandle() { Zorvel_ReaderDestroy(reader); }
};

// Holds the state of one run. writer_ is declared after progress_ and so is destroyed before it:
// the writer's message callback goes through Message, which uses progress_.
class Export {
public:
    // form_ is null both without an output and for an unknown extension; Run tells the two apart
    // by whether the output's name is empty.
    Export(const ExportOptions &options, std::FILE *messages)
        : options_(options), messages_(messages), progress_(messages),
          form_(options.output.empty() ? nullptr : FormOf(options.output)) {}

    int Run();

private:
    void Message(const std::string &name, const std::string &text) {
        progress_.Clear();
        Say(messages_, name + ": " + text);
    }
    // False exactly when stopped_ has been set; Run looks at that flag and not at the result.
    bool ReadInput(recording::LiveInput &input, const std::string &name);
    // Carries out the plan's steps so far; false once the export cannot go on.
    bool Pump();

    const ExportOptions &options_;
    std::FILE *messages_;
    Progress progress_;
    const OutputForm *form_;
    std::unique_ptr<ExportPlan> plan_;
    std::unique_ptr<ExportWriter> writer_;
    DocumentFiles documents_;
    bool writeDocuments_ = false;
    bool failed_ = false;   // exit 2, the export goes on (documents)
    bool stopped_ = false;  // exit 2, the export cannot go on
    // Summed over all inputs: with files of 100 and 300 bytes, the progress stands at 25% once the
    // first is read.
    uint64_t read_ = 0, total_ = 0;
};

bool Export::Pump() {
    while (auto step = plan_->Next()) {
        switch (step->kind) {
            case PlanStep::Kind::Message: Message(step->name, step->text); break;
            case PlanStep::Kind::Refuse:
                Message(options_.output, step->text);
                stopped_ = true;
                return false;
            case PlanStep::Kind::Start: writer_->Start(std::move(step->tracks)); break;
            // A Cut closes the open file and a Frame is written to it; both can fail on the
            // output, so they share one error path that ends the export.
            case PlanStep::Kind::Cut:
            case PlanStep::Kind::Frame: {
                std::string error;
                const bool done = step->kind == PlanStep::Kind::Cut ? writer_->Close(error)
                                                                    : writer_->Write(step->frame, error);
                if (!done) {  // the error names the file (a segment's own name)
                    progress_.Clear();
                    std::fprintf(messages_, "zorvel-export: %s\n", error.c_str());
                    stopped_ = true;
                    return false;
                }
                break;
            }
            case PlanStep::Kind::Document:
                if (writeDocuments_) {
                    std::string error;
                    // The first failed write turns documents off: later Document steps are
                    // skipped, so the error is told once and the media still goes out.
                    if (!documents_.Write(step->codecType, step->utcMilliseconds, step->bytes, error)) {
                        Message("--documents", error);
                        failed_ = true;
                        writeDocuments_ = false;
                    }
                }
                break;
        }
    }
    return true;
}

bool Export::ReadInput(recording::LiveInput &input, const std::string &name) {
    ZorvelReaderOptions settings{sizeof settings, 1, options_.maxPacket};
    ReaderHandle reader;
    if (Zorvel_ReaderCreate(&settings, &reader.reader) != ZORVEL_OK) {
        Message(name, "out of memory");
        stopped_ = true;
        return false;
    }
    plan_->BeginInput(name);
    std::vector<uint8_t> chunk(kChunk);
    const std::string reading = "reading " + name;
    for (bool more = true; more;) {
        const recording::LiveInput::Result result = input.Read(chunk.data(), chunk.size());
        // Every result but bytes counts as zero, so a failed or cut short input takes the same way
        // out as one that ended: what was read before is still exported, and later inputs still
        // get their turn.
        const ssize_t got = result.kind == recording::LiveInput::Kind::bytes ? static_cast<ssize_t>(result.size) : 0;
        if (result.kind == recording::LiveInput::Kind::failed || result.kind == recording::LiveInput::Kind::cut_short) {
            progress_.Clear();
            Say(messages_, result.message);
            failed_ = true;
        }
        if (got <= 0) {
            // Finishing comes before the event loop below, so this last round still collects the
            // events the reader hands out at its end.
            Zorvel_ReaderFinish(reader.reader);
            more = false;
        } else if (Zorvel_ReaderFeed(reader.reader, chunk.data(), static_cast<size_t>(got)) != ZORVEL_OK) {
            Message(name, "out of memory");
            stopped_ = true;
            return false;
        }
        read_ += got > 0 ? static_cast<uint64_t>(got) : 0;
        ZorvelStreamEvent event{};
        event.structSize = sizeof event;
        while (Zorvel_ReaderNext(reader.reader, &event) == 1) {
            plan_->OnEvent(event.kind, event.offset, event.size, event.missing, event.claimed, event.reason,
                           event.packet, event.packetBytes, event.isPrefix != 0);
            // Pumped per event and not per chunk, so a refusal or a failed write stops the reading
            // at once.
            if (!Pump()) {
                return false;
            }
        }
        if (total_ > 0) {  // a share of files; a live input has none
            progress_.Update(reading, read_, total_);
        }
    }
    // The input's last packet has no following event to decide it; EndInput does, and the Pump
    // after it carries out the steps that result.
    plan_->EndInput();
    return Pump();
}

int Export::Run() {
    // An empty output is allowed and means that no media is written.
    if (!options_.output.empty() && form_ == nullptr) {
        std::string forms;
        for (const OutputForm &form : OutputForms()) {
            forms += " " + std::string(form.extension);
        }
        Message(options_.output, "no form of that extension; zorvel-export writes" + forms);
        return kExportFailed;
    }
    // The output's folder is tried before any input is read.
    if (!options_.output.empty()) {
        OutputFile probe;
        std::string error;
        if (!probe.Create(options_.output, error)) {
            Message(options_.output, "cannot write: " + error);
            return kExportFailed;
        }
    }
    if (!options_.documents.empty()) {
        std::string error;
        if (!documents_.Open(options_.documents, error)) {
            Message(options_.documents, "cannot write documents there: " + error);
            return kExportFailed;
        }
        writeDocuments_ = true;
    }
    InstallStopAndAbandon();
    recording::LiveInputOptions inputSettings;
    inputSettings.follow = options_.follow;
    inputSettings.idleSeconds = options_.idleSeconds;
    inputSettings.wakeDescriptor = recording::StopSignals::WakeDescriptor();
    inputSettings.stopRequested = [] { return recording::StopSignals::First() != 0; };
    inputSettings.notice = [this](const std::string &text) {
        progress_.Clear();
        Say(messages_, text);
    };
    // All inputs are opened before the first is read, so one that cannot be opened ends the run
    // before any frame is written.
    std::vector<std::unique_ptr<recording::LiveInput>> inputs;
    std::vector<std::string> names;
    bool live = false;
    for (const std::string &path : options_.inputs) {
        std::string error;
        names.push_back(path == "-" ? "standard input" : path);
        std::unique_ptr<recording::LiveInput> input = recording::LiveInput::Open(path, names.back(), inputSettings, error);
        if (!input) {
            progress_.Clear();
            Say(messages_, error);
            return kExportFailed;
        }
        // One live input makes the whole export live, with the short waits and fragmented output
        // for the files beside it too.
        live = live || !input->IsFile() || options_.follow;
        total_ += input->SizeAtOpen();
        inputs.push_back(std::move(input));
    }
    progress_.SetTotal(total_);

    PlanSettings plan;
    plan.form = form_;
    plan.filter = options_.filter;
    plan.rule = options_.rule;
    plan.output = options_.output;
    plan.skipUnsupported = options_.skipUnsupported;
    plan.audio = options_.audio;
    plan.documents = writeDocuments_;
    plan.headerWaitMilliseconds = live ? kLiveHeaderWait : kFileHeaderWait;
    plan.lookAheadMilliseconds = live ? kLiveLookAhead : kFileLookAhead;
    // Seconds become whole milliseconds: 10 gives 10000, and 0 stays 0, the plan's value for a
    // single file.
    plan.segmentMilliseconds = static_cast<int64_t>(options_.segmentSeconds * 1000);
    plan.startsTrack = [](uint32_t codecType, std::span<const uint8_t> keyFrame) {
        return FfmpegMuxer::PictureSizeKnown(codecType, keyFrame);
    };
    plan_ = std::make_unique<ExportPlan>(plan);
    WriterSettings writing;
    writing.form = form_;
    writing.output = options_.output;
    writing.segments = options_.segmentSeconds > 0;
    writing.fragmented = options_.fragmented || live;
    writing.live = live;
    writer_ = std::make_unique<ExportWriter>(
        writing, [this](const std::string &name, const std::string &text) { Message(name, text); });

    // A stop signal ends only the reading: inputs not yet begun are skipped, but the frames held
    // still go out and the file is closed below.
    for (size_t i = 0; i < inputs.size() && !stopped_ && recording::StopSignals::First() == 0; ++i) {
        ReadInput(*inputs[i], names[i]);
    }
    if (stopped_) {
        return kExportFailed;  // the writer abandons its open file
    }
    // Finish lets go of the frames held for interleaving; they must be pumped to the writer before
    // it is closed.
    plan_->Finish();
    if (!Pump()) {
        return kExportFailed;
    }
    if (form_ != nullptr) {
        std::string error;
        if (!writer_->Close(error)) {
            progress_.Clear();
            std::fprintf(messages_, "zorvel-export: %s\n", error.c_str());
            return kExportFailed;
        }
    }
    progress_.Clear();
    // Asked again here, so a signal that came after the last input was read is reported too.
    const int signal = recording::StopSignals::First();
    if (signal != 0) {
        Message(options_.output.empty() ? options_.documents : options_.output,
                std::string("stopped by ") + recording::StopSignals::Name(signal) +
                    ": the export ends with what came before it");
    }
    // The documents written are told whether or not any media went out.
    if (writeDocuments_ || !options_.documents.empty()) {
        Message(options_.documents, "wrote " + recording::Counted(documents_.Written(), "document"));
    }
    if (form_ != nullptr && writer_->FilesWritten() == 0) {
        const std::string leftOut = plan_->LeftOutText();
        Message(options_.output, "nothing to write: no video or audio frame to export" +
                                     (leftOut.empty() ? std::string() : " (left out: " + leftOut + ")"));
        return kExportDamaged;
    }
    const std::string leftOut = plan_->LeftOutText();
    if (!leftOut.empty()) {
        // An export of documents alone has no output name, so the first input's name stands in for
        // it.
        Message(options_.output.empty() ? names.front() : options_.output, "left out " + leftOut);
    }
    // A failure outranks damage: a failed document write in an export with damaged packets gives
    // kExportFailed.
    if (failed_) {
        return kExportFailed;
    }
    return plan_->Damaged() ? kExportDamaged : kExportWhole;
}

}  // namespace

// Export keeps a reference to the options, which holds because it lives no longer than this call.
int RunExport(const ExportOptions &options, std::FILE *messages) {
    Export run(options, messages);
    return run.Run();
}

}  // namespace zorvel::exporter
