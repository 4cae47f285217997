/*
 * Turns planned frames into finished files. The first Write, and the first after each Close, opens
 * a file: it works out the name, creates a temporary file, opens a muxer on it and adds a stream
 * for each track, so Start must have set the tracks before. Frames then have the file's origin
 * taken off their times and go to the muxer. Close finishes the muxer first and only then gives
 * the temporary file its final name, which leaves the writer ready for the next segment.
 */
#include "export_writer.h"
#include "counted_nouns.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace zorvel::exporter {
namespace {

// Whole seconds and the remainder are scaled apart, which keeps the products small; a fraction of
// a sample is dropped. 90500 ms at 44100 Hz gives 90 * 44100 + 500 * 44100 / 1000 = 3991050.
int64_t SampleAt(int64_t milliseconds, uint32_t sampleRate) {
    return milliseconds / 1000 * sampleRate + milliseconds % 1000 * sampleRate / 1000;
}

// Flushed this often in packet time: with the look-ahead a live frame is in
// the file within a second of packet time of its arrival.
constexpr int64_t kFlushMilliseconds = 250;

}  // namespace

ExportWriter::ExportWriter(WriterSettings settings, Messages messages)
    : settings_(std::move(settings)), messages_(messages) {}

ExportWriter::~ExportWriter() = default;

std::string ExportWriter::NameOf(int64_t utcMilliseconds) const {
    if (!settings_.segments) {
        return settings_.output;
    }
    const time_t seconds = static_cast<time_t>(utcMilliseconds / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    std::string name(settings_.output.size() + 256, '\0');
    // strftime returns 0 when the text does not fit the buffer; the pattern itself then serves as
    // the name.
    const size_t length = std::strftime(name.data(), name.size(), settings_.output.c_str(), &utc);
    name.resize(length);
    return length == 0 ? settings_.output : name;
}

bool ExportWriter::OpenFile(const PlanFrame &first, std::string &error) {
    name_ = NameOf(first.utcMilliseconds);
    file_ = std::make_unique<OutputFile>();
    if (!file_->Create(name_, error)) {
        error = name_ + ": cannot write: " + error;
        return false;
    }
    MuxerOptions options;
    options.fragmented = settings_.fragmented;
    muxer_ = FfmpegMuxer::Open(*settings_.form, file_->TemporaryPath(), options, error);
    if (!muxer_) {
        error = name_ + ": cannot write: " + error;
        return false;
    }
    streams_.clear();
    for (const PlanTrack &track : tracks_) {
        TrackSetup setup;
        setup.codecType = track.codecType;
        setup.video = track.video;
        setup.firstKeyFrame = track.firstKeyFrame;
        setup.sampleRate = track.sampleRate;
        setup.channels = track.channels;
        setup.aacConfig = track.aacConfig;
        setup.videoDelay = track.videoDelay;
        const int stream = muxer_->AddTrack(setup, error);
        if (stream < 0) {
            error = name_ + ": " + CodecText(track.codecType) + ": " + error;
            return false;
        }
        streams_.push_back(stream);
    }
    // Times from the file's first frame.
    originMilliseconds_ = first.order / 1000;
    // Video times count milliseconds and audio times count samples, so the one origin is kept in
    // both units. Tracks of either kind then count from the same instant.
    originSample_.clear();
    for (const PlanTrack &track : tracks_) {
        originSample_.push_back(track.video ? 0 : SampleAt(originMilliseconds_, track.sampleRate));
    }
    frames_.assign(tracks_.size(), 0);
    lastFlush_ = originMilliseconds_;
    if (!muxer_->Start(first.utcMilliseconds, error)) {
        error = name_ + ": cannot write: " + error;
        return false;
    }
    return true;
}

bool ExportWriter::Write(const PlanFrame &frame, std::string &error) {
    if (!muxer_ && !OpenFile(frame, error)) {
        return false;
    }
    const PlanTrack &track = tracks_[frame.track];
    const int64_t origin = track.video ? originMilliseconds_ : originSample_[frame.track];
    if (!muxer_->Write(streams_[frame.track], frame.Bytes(), frame.pts - origin, frame.dts - origin, frame.duration,
                       frame.key, error)) {
        error = name_ + ": cannot write: " + error;
        return false;
    }
    ++frames_[frame.track];
    // Measured in packet time, not wall time: after a flush at 10000 ms the next comes with the
    // first frame at 10250 ms or later.
    if (settings_.live && frame.order / 1000 >= lastFlush_ + kFlushMilliseconds) {
        lastFlush_ = frame.order / 1000;
        if (!muxer_->Flush(error)) {
            error = name_ + ": cannot write: " + error;
            return false;
        }
    }
    return true;
}

bool ExportWriter::Close(std::string &error) {
    // With no file open there is nothing to finish, and that counts as success.
    if (!muxer_) {
        return true;
    }
    if (!muxer_->Finish(error)) {
        error = name_ + ": cannot write: " + error;
        return false;
    }
    std::string named = name_;
    if (settings_.segments) {
        // A new name beside every file there: link fails on a name in use.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(file_->TemporaryPath().c_str(), 0666 & ~mask);
        const size_t slash = name_.rfind('/');
        const size_t dot = name_.rfind('.');
        // A dot starts an extension only after the last slash: rec.mp4 becomes rec-2.mp4, but
        // a.b/rec becomes a.b/rec-2.
        const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        for (int suffix = 1;; ++suffix) {
            named = suffix == 1 ? name_
                                : (hasDot ? name_.substr(0, dot) : name_) + "-" + std::to_string(suffix) +
                                      (hasDot ? name_.substr(dot) : "");
            // link either creates the name or fails with EEXIST in one step, so no separate check
            // for the name can go stale. Another error, or too many names in use, ends the search.
            if (::link(file_->TemporaryPath().c_str(), named.c_str()) == 0) {
                break;
            }
            if (errno != EEXIST || suffix > 10000) {
                error = named + ": cannot write: " + std::strerror(errno);
                return false;
            }
        }
        file_.reset();  // removes the temporary name
    } else if (!file_->Commit(error)) {
        error = name_ + ": cannot write: " + error;
        return false;
    }
    muxer_.reset();
    file_.reset();
    std::string wrote;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        wrote += (wrote.empty() ? "" : ", ") + recording::Counted(frames_[i], "frame", "frames") + " of " +
                 CodecText(tracks_[i].codecType) + " (" + (tracks_[i].video ? "video" : "audio") + ")";
    }
    messages_(named, "wrote " + wrote);
    ++files_;
    return true;
}

}  // namespace zorvel::exporter
