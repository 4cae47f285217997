#include "export_run.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include <zorvel.hpp>

#include "document_files.h"
#include "export_progress.h"
#include "ffmpeg_muxer.h"
#include "input_bytes.h"
#include "key_frame.h"
#include "media_payload.h"
#include "nal_units.h"
#include "output_file.h"
#include "output_forms.h"
#include "packet_choices.h"

namespace zorvel::exporter {
namespace {

constexpr int64_t kDefaultFrameMilliseconds = 40;

struct Track {
    uint32_t codecType = 0;
    bool video = false;
    bool holdable = false;           // the form can hold it (and, elementary, it is the one track)
    uint64_t packets = 0;            // packets of the codec that passed the choices
    uint32_t firstInput = 0;
    uint64_t firstOffset = 0;
    // Video.
    bool started = false;            // its first key frame was taken
    std::vector<uint8_t> firstKeyFrame;
    // Audio.
    uint32_t sampleRate = 0, channels = 0;
    std::optional<AacConfig> aac;
    int64_t nextSample = std::numeric_limits<int64_t>::min();  // where the last packet's frames end
    // Both: the last packet time taken, in milliseconds.
    int64_t lastMilliseconds = std::numeric_limits<int64_t>::min();
    uint64_t frames = 0, beforeKeyFrame = 0, backwards = 0, refused = 0;
    int stream = -1;
};

struct Frame {
    uint32_t input = 0;
    uint32_t track = 0;
    uint64_t packetOffset = 0;       // of the packet in its input, for messages
    uint64_t offset = 0;             // of the frame's bytes in its input
    uint32_t size = 0;
    bool key = false;
    bool toAnnexB = false;           // NAL units behind lengths
    int64_t pts = 0;                 // video: UTC milliseconds; audio: UTC samples
    int64_t duration = 0;            // in the same unit
    int64_t order = 0;               // UTC microseconds, for interleaving
};

std::string Plural(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The sample of a UTC time in milliseconds at a rate, counted since 1970:
// seconds and milliseconds apart, since a rate block may say up to 2^24 Hz.
int64_t SampleAt(int64_t milliseconds, uint32_t sampleRate) {
    return milliseconds / 1000 * sampleRate + milliseconds % 1000 * sampleRate / 1000;
}

// A codec's code for messages: "aac" without the space of its code.
std::string CodecText(uint32_t codecType) {
    std::string name(codec_name(codecType));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

std::string ClassName(bool video) { return video ? "video" : "audio"; }

class Export {
public:
    Export(const ExportOptions &options, std::FILE *messages)
        : options_(options), messages_(messages), progress_(messages),
          form_(options.output.empty() ? nullptr : FormOf(options.output)) {}

    int Run();

private:
    void Message(const std::string &name, const std::string &text) {
        progress_.Clear();
        std::fprintf(messages_, "zorvel-export: %s: %s\n", name.c_str(), text.c_str());
    }
    bool Survey(uint32_t input, const std::string &name, std::span<const uint8_t> bytes);
    void OnPacket(uint32_t input, const std::string &name, std::span<const uint8_t> bytes, uint64_t offset,
                  uint64_t size);
    Track &TrackOf(uint32_t codecType, uint32_t mediaClass, uint32_t input, uint64_t offset);
    void TakeVideo(Track &track, uint32_t trackIndex, uint32_t input, const std::string &name, uint64_t offset,
                   std::span<const uint8_t> payload, uint64_t payloadOffset, int64_t milliseconds);
    void TakeAudio(Track &track, uint32_t trackIndex, uint32_t input, const std::string &name, uint64_t offset,
                   const uint8_t *prefix, std::span<const uint8_t> payload, uint64_t payloadOffset,
                   int64_t milliseconds);
    // A damage message within --since and --until: dated by the last packet
    // with a time before it, as the inspector dates its damage lines.
    bool DamageShown() const {
        return !options_.filter.choices.HasWindow() || !lastDated_ || options_.filter.choices.InWindow(*lastDated_);
    }
    void Refuse(Track &track, const std::string &name, uint64_t offset, const std::string &why) {
        ++track.refused;
        damaged_ = true;
        Message(name, CodecText(track.codecType) + " " + ClassName(track.video) +
                          " packet at offset " + std::to_string(offset) + " refused: " + why);
    }
    int Write();
    std::string LeftOutText() const;

    const ExportOptions &options_;
    std::FILE *messages_;
    Progress progress_;
    const OutputForm *form_;
    std::vector<std::unique_ptr<InputBytes>> inputs_;
    std::vector<std::string> names_;
    std::vector<Track> tracks_;
    std::vector<Frame> frames_;
    DocumentFiles documents_;
    bool writeDocuments_ = false;
    bool damaged_ = false;
    bool failed_ = false;
    uint64_t malformed_ = 0, skippedBytes_ = 0, skippedRanges_ = 0, truncated_ = 0, damagedPackets_ = 0;
    std::set<std::pair<uint32_t, uint64_t>> cutPackets_;  // input and offset of packets found damaged
    // The inspector's decode of each packet, with its time rule.
    inspect::Packet packet_;
    inspect::DecodedPacket decoded_;
    uint64_t surveyed_ = 0, total_ = 0;
    std::optional<int64_t> lastDated_;  // UTC milliseconds of the last packet that decoded
};

Track &Export::TrackOf(uint32_t codecType, uint32_t mediaClass, uint32_t input, uint64_t offset) {
    for (Track &track : tracks_) {
        if (track.codecType == codecType) {
            return track;
        }
    }
    Track track;
    track.codecType = codecType;
    track.video = mediaClass == ZORVEL_MEDIA_VIDEO;
    track.firstInput = input;
    track.firstOffset = offset;
    track.holdable = form_ != nullptr && form_->Takes(codecType, options_.audio);
    if (form_ != nullptr && form_->ConvertsToAac(codecType, options_.audio)) {
        Message(options_.output, CodecText(codecType) + " audio goes in as AAC (" + std::string(form_->extension) +
                                     " cannot hold it; --audio copy refuses it instead)");
    }
    if (track.holdable && form_->elementary) {
        // An elementary stream holds one track: the first codec it can hold.
        track.holdable = std::none_of(tracks_.begin(), tracks_.end(), [](const Track &t) { return t.holdable; });
    }
    tracks_.push_back(std::move(track));
    return tracks_.back();
}

void Export::TakeVideo(Track &track, uint32_t trackIndex, uint32_t input, const std::string &name, uint64_t offset,
                       std::span<const uint8_t> payload, uint64_t payloadOffset, int64_t milliseconds) {
    const std::string problem = CheckVideoPayload(track.codecType, payload);
    if (!problem.empty()) {
        Refuse(track, name, offset, problem);
        return;
    }
    const bool key = media::IsKeyFrame(track.codecType, payload).value_or(false);
    if (!track.started && !key) {
        ++track.beforeKeyFrame;
        return;
    }
    // Two frames of one time would have one decoding time: the later one goes too.
    if (milliseconds <= track.lastMilliseconds) {
        ++track.backwards;
        return;
    }
    const bool nalUnits = track.codecType == CodecH264 || track.codecType == CodecH265;
    const bool toAnnexB = nalUnits && media::DetectNalForm(payload) == media::NalForm::length_prefixed;
    if (!track.started) {
        track.started = true;
        if (toAnnexB) {
            media::AppendAnnexB(payload, track.firstKeyFrame);
        } else {
            track.firstKeyFrame.assign(payload.begin(), payload.end());
        }
    }
    track.lastMilliseconds = milliseconds;
    ++track.frames;
    Frame frame;
    frame.input = input;
    frame.track = trackIndex;
    frame.packetOffset = offset;
    frame.offset = payloadOffset;
    frame.size = static_cast<uint32_t>(payload.size());
    frame.key = key;
    frame.toAnnexB = toAnnexB;
    frame.pts = milliseconds;
    frame.order = milliseconds * 1000;
    frames_.push_back(frame);
}

void Export::TakeAudio(Track &track, uint32_t trackIndex, uint32_t input, const std::string &name, uint64_t offset,
                       const uint8_t *prefix, std::span<const uint8_t> payload, uint64_t payloadOffset,
                       int64_t milliseconds) {
    const PacketInfo &base = decoded_.record.base;
    if (milliseconds < track.lastMilliseconds) {
        ++track.backwards;
        return;
    }
    std::array<uint32_t, 256> sizes{};
    Zorvel_GetEveryAudioInfo(prefix, sizes.data());
    const uint32_t count = std::min<uint32_t>(base.frameCount, 256);
    std::vector<AudioFrame> pieces;
    std::optional<AacConfig> adts;
    const std::string problem = SplitAudioPayload(track.codecType, payload, std::span(sizes.data(), count),
                                                  base.channels, pieces, adts);
    if (!problem.empty()) {
        Refuse(track, name, offset, problem);
        return;
    }
    if (track.sampleRate == 0) {
        track.sampleRate = base.sampleRate;
        track.channels = base.channels == 0 ? 1 : base.channels;
        // G.726 has no default in the codec table: without a rate block it
        // is the 8000 Hz of the standard.
        if (track.codecType == CodecG726 && track.sampleRate == 0) {
            track.sampleRate = 8000;
        }
        if (track.codecType == CodecAac) {
            track.aac = adts ? adts : AacConfigFor(base.sampleRate, base.channels);
            if (!track.aac) {
                track.sampleRate = 0;
                Refuse(track, name, offset,
                       "AAC at " + std::to_string(base.sampleRate) + " Hz and " + std::to_string(base.channels) +
                           " channels has no configuration");
                return;
            }
            if (adts) {
                track.sampleRate = AacSampleRate(adts->sampleRateIndex);
                track.channels = adts->channelConfiguration;
            }
        }
        if (track.sampleRate == 0) {
            Refuse(track, name, offset, "a sample rate of 0");
            return;
        }
    }
    track.lastMilliseconds = milliseconds;
    // A packet that begins before the previous one's frames end follows them.
    int64_t at = std::max(SampleAt(milliseconds, track.sampleRate), track.nextSample);
    for (const AudioFrame &piece : pieces) {
        Frame frame;
        frame.input = input;
        frame.track = trackIndex;
        frame.packetOffset = offset;
        frame.offset = payloadOffset + piece.offset;
        frame.size = static_cast<uint32_t>(piece.size);
        frame.key = true;
        frame.pts = at;
        frame.duration = piece.samples;
        // In two steps: samples since 1970 times a million overflow.
        frame.order = at / track.sampleRate * 1000000 + at % track.sampleRate * 1000000 / track.sampleRate;
        frames_.push_back(frame);
        at += piece.samples;
        ++track.frames;
    }
    track.nextSample = at;
}

void Export::OnPacket(uint32_t input, const std::string &name, std::span<const uint8_t> bytes, uint64_t offset,
                      uint64_t size) {
    // A packet the input holds whole is taken from the input's bytes, also
    // when the reader handed out only its first bytes (one above
    // --max-packet). One the input ends inside (the reader hands out the
    // first bytes of a long one before its end arrives) is left to the
    // truncated end that follows it.
    if (offset > bytes.size() || size > bytes.size() - offset) {
        return;
    }
    const uint8_t *whole = bytes.data() + offset;
    packet_.Assign(offset, whole, static_cast<size_t>(size));
    inspect::Decode(packet_, options_.rule, decoded_);
    if (decoded_.status == ZORVEL_OK) {
        lastDated_ = choices::PacketMilliseconds(decoded_.time.utc, decoded_.record.base.milliseconds);
    } else {
        // Damage whether or not the choices show it, as for the inspector;
        // a malformed packet has no class, codec or time a choice could pick.
        ++malformed_;
        damaged_ = true;
        if (!options_.filter.Any()) {
            Message(name, "malformed packet at offset " + std::to_string(offset) + ": " +
                              Zorvel_ReasonText(decoded_.reason) + " (" + Zorvel_ReasonName(decoded_.reason) + ")");
        }
        return;
    }
    if (!options_.filter.Passes(decoded_)) {
        return;
    }
    const PacketInfo &base = decoded_.record.base;
    const uint64_t payloadOffset = offset + base.headerLength;
    const std::span<const uint8_t> payload(bytes.data() + payloadOffset, base.payloadLength);
    const int64_t milliseconds = int64_t{decoded_.time.utc} * 1000 + base.milliseconds;
    if (decoded_.mediaClass == ZORVEL_MEDIA_METADATA) {
        if (writeDocuments_) {
            std::string error;
            if (!documents_.Write(base.codecType, milliseconds, payload, error)) {
                Message("--documents", error);
                failed_ = true;
                writeDocuments_ = false;
            }
        }
        return;
    }
    if (decoded_.mediaClass != ZORVEL_MEDIA_VIDEO && decoded_.mediaClass != ZORVEL_MEDIA_AUDIO) {
        return;
    }
    if (options_.output.empty()) {
        return;
    }
    Track &track = TrackOf(base.codecType, decoded_.mediaClass, input, offset);
    ++track.packets;
    if (!track.holdable) {
        return;
    }
    const uint32_t index = static_cast<uint32_t>(&track - tracks_.data());
    if (track.video) {
        TakeVideo(track, index, input, name, offset, payload, payloadOffset, milliseconds);
    } else {
        TakeAudio(track, index, input, name, offset, packet_.prefix.data(), payload, payloadOffset, milliseconds);
    }
}

bool Export::Survey(uint32_t input, const std::string &name, std::span<const uint8_t> bytes) {
    ReaderOptions settings;
    settings.max_packet_size = options_.maxPacket;
    PacketReader reader(settings);
    // The whole mapped input at once, in place: the reader copies nothing
    // and writes nothing into bytes no parse changed (none here: packets are
    // decoded from copies), so the mapping stays read-only.
    size_t fed = 0;
    auto feedMore = [&] {
        if (fed == bytes.size()) {
            reader.finish();
            return true;
        }
        if (reader.feed_in_place(const_cast<uint8_t *>(bytes.data()), bytes.size()) != Status::ok) {
            Message(name, "out of memory");
            failed_ = true;
            return false;
        }
        fed = bytes.size();
        return true;
    };
    const std::string reading = "reading " + name;
    for (bool more = true; more;) {
        more = fed < bytes.size();
        if (!feedMore()) {
            return false;
        }
        while (auto event = reader.next()) {
            switch (event->kind) {
                case StreamEvent::Kind::packet:
                    OnPacket(input, name, bytes, event->offset, event->size);
                    break;
                case StreamEvent::Kind::skipped: {
                    ++skippedRanges_;
                    skippedBytes_ += event->size;
                    damaged_ = true;
                    std::string text = "skipped " + Plural(event->size, "byte", "bytes") + " at offset " +
                                       std::to_string(event->offset);
                    if (event->reason > ZORVEL_REASON_NONE) {
                        text += std::string(": ") + Zorvel_ReasonText(event->reason);
                    }
                    if (DamageShown()) {
                        Message(name, text);
                    }
                    break;
                }
                case StreamEvent::Kind::truncated:
                    ++truncated_;
                    damaged_ = true;
                    if (DamageShown()) {
                        Message(name, "truncated packet at offset " + std::to_string(event->offset) + ": " +
                                          std::to_string(event->missing) + " bytes missing");
                    }
                    break;
                case StreamEvent::Kind::damaged:
                    // Its length word claimed the start of the next packet: its
                    // frames do not go out.
                    ++damagedPackets_;
                    damaged_ = true;
                    cutPackets_.insert({input, event->offset});
                    if (DamageShown()) {
                        Message(name, "damaged packet at offset " + std::to_string(event->offset) +
                                          ": it covers " + std::to_string(event->size) +
                                          " bytes, its length word claimed " + std::to_string(event->claimed));
                    }
                    break;
            }
            progress_.Update(reading, surveyed_ + event->offset, total_);
        }
    }
    surveyed_ += bytes.size();
    return true;
}

std::string Export::LeftOutText() const {
    std::vector<std::string> parts;
    for (const Track &track : tracks_) {
        const std::string codec = CodecText(track.codecType);
        if (track.beforeKeyFrame > 0) {
            parts.push_back(Plural(track.beforeKeyFrame, "frame", "frames") + " of " + codec +
                            " before its first key frame");
        }
        if (track.backwards > 0) {
            parts.push_back(Plural(track.backwards, "packet", "packets") + " of " + codec +
                            " whose time ran backwards");
        }
        if (track.refused > 0) {
            parts.push_back(Plural(track.refused, "refused packet", "refused packets") + " of " + codec);
        }
        if (!track.holdable) {
            parts.push_back(Plural(track.packets, "packet", "packets") + " of " + codec + " that " +
                            std::string(form_ != nullptr ? form_->extension : "") + " cannot hold");
        }
    }
    if (malformed_ > 0) {
        parts.push_back(Plural(malformed_, "malformed packet", "malformed packets"));
    }
    if (skippedRanges_ > 0) {
        parts.push_back(Plural(skippedBytes_, "skipped byte", "skipped bytes") + " in " +
                        Plural(skippedRanges_, "range", "ranges"));
    }
    if (truncated_ > 0) {
        parts.push_back(Plural(truncated_, "truncated packet", "truncated packets"));
    }
    if (damagedPackets_ > 0) {
        parts.push_back(Plural(damagedPackets_, "packet", "packets") + " whose length word claimed the next");
    }
    std::string text;
    for (const std::string &part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

int Export::Write() {
    OutputFile file;
    std::string error;
    if (!file.Create(options_.output, error)) {
        Message(options_.output, "cannot write: " + error);
        return kExportFailed;
    }
    std::unique_ptr<FfmpegMuxer> muxer = FfmpegMuxer::Open(*form_, file.TemporaryPath(), error);
    if (!muxer) {
        Message(options_.output, "cannot write: " + error);
        return kExportFailed;
    }
    // Tracks in the order their codecs first appeared, video first.
    std::vector<uint32_t> order;
    for (bool video : {true, false}) {
        for (uint32_t i = 0; i < tracks_.size(); ++i) {
            if (tracks_[i].video == video && tracks_[i].holdable && tracks_[i].frames > 0) {
                order.push_back(i);
            }
        }
    }
    for (uint32_t i : order) {
        Track &track = tracks_[i];
        TrackSetup setup;
        setup.codecType = track.codecType;
        setup.video = track.video;
        setup.firstKeyFrame = std::move(track.firstKeyFrame);
        setup.sampleRate = track.sampleRate;
        setup.channels = track.channels;
        if (track.aac) {
            setup.aacConfig = AudioSpecificConfig(*track.aac);
        }
        track.stream = muxer->AddTrack(setup, error);
        if (track.stream < 0) {
            Message(options_.output, CodecText(track.codecType) + ": " + error);
            return kExportFailed;
        }
    }
    // Times from the first exported frame; video frames last until the next.
    int64_t originMilliseconds = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> lastIndex(tracks_.size(), -1);
    for (size_t i = 0; i < frames_.size(); ++i) {
        Frame &frame = frames_[i];
        const Track &track = tracks_[frame.track];
        originMilliseconds = std::min(originMilliseconds, track.video ? frame.pts : frame.order / 1000);
        if (track.video) {
            int64_t &last = lastIndex[frame.track];
            if (last >= 0) {
                frames_[static_cast<size_t>(last)].duration = frame.pts - frames_[static_cast<size_t>(last)].pts;
            }
            last = static_cast<int64_t>(i);
        }
    }
    std::vector<int64_t> previousDuration(tracks_.size(), kDefaultFrameMilliseconds);
    for (Frame &frame : frames_) {
        if (tracks_[frame.track].video) {
            if (frame.duration == 0) {
                frame.duration = previousDuration[frame.track];
            }
            previousDuration[frame.track] = frame.duration;
        }
    }
    std::stable_sort(frames_.begin(), frames_.end(),
                     [](const Frame &a, const Frame &b) { return a.order < b.order; });
    if (!muxer->Start(originMilliseconds, error)) {
        Message(options_.output, "cannot write: " + error);
        return kExportFailed;
    }
    std::vector<uint8_t> converted;
    std::vector<int64_t> originSample(tracks_.size());
    for (uint32_t i : order) {
        originSample[i] = SampleAt(originMilliseconds, tracks_[i].sampleRate);
    }
    uint64_t written = 0;
    const std::string writing = "writing " + options_.output;
    for (const Frame &frame : frames_) {
        Track &track = tracks_[frame.track];
        if (!cutPackets_.empty() && cutPackets_.count({frame.input, frame.packetOffset}) != 0) {
            --track.frames;
            continue;
        }
        std::span<const uint8_t> bytes = inputs_[frame.input]->Bytes().subspan(frame.offset, frame.size);
        if (frame.toAnnexB) {
            converted.clear();
            media::AppendAnnexB(bytes, converted);
            bytes = converted;
        }
        const int64_t pts = frame.pts - (track.video ? originMilliseconds : originSample[frame.track]);
        if (!muxer->Write(track.stream, bytes, pts, frame.duration, frame.key, error)) {
            --track.frames;
            Refuse(track, names_[frame.input], frame.packetOffset, "by the muxer: " + error);
        }
        progress_.Update(writing, ++written, frames_.size());
    }
    if (!muxer->Finish(error) || !file.Commit(error)) {
        Message(options_.output, "cannot write: " + error);
        return kExportFailed;
    }
    progress_.Clear();
    std::string wrote;
    for (uint32_t i : order) {
        const Track &track = tracks_[i];
        wrote += (wrote.empty() ? "" : ", ") + Plural(track.frames, "frame", "frames") + " of " +
                 CodecText(track.codecType) + " (" + ClassName(track.video) + ")";
    }
    Message(options_.output, "wrote " + wrote);
    return kExportWhole;
}

int Export::Run() {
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
    for (const std::string &path : options_.inputs) {
        std::string error;
        std::unique_ptr<InputBytes> input = InputBytes::Open(path, error);
        names_.push_back(path == "-" ? "standard input" : path);
        if (!input) {
            Message(names_.back(), error);
            return kExportFailed;
        }
        total_ += input->Bytes().size();
        inputs_.push_back(std::move(input));
    }
    progress_.SetTotal(total_);
    for (uint32_t i = 0; i < inputs_.size(); ++i) {
        Survey(i, names_[i], inputs_[i]->Bytes());
    }
    int status = kExportWhole;
    if (!options_.output.empty()) {
        bool refused = false;
        for (const Track &track : tracks_) {
            if (track.holdable || options_.skipUnsupported) {
                continue;
            }
            refused = true;
            const std::string codec = CodecText(track.codecType);
            const std::string forms = FormsHolding(track.codecType);
            std::string text = std::string(form_->extension) + " cannot hold " + codec + " " +
                               ClassName(track.video) + " (first at offset " + std::to_string(track.firstOffset) +
                               " of " + names_[track.firstInput] + ")";
            if (form_->Holds(track.codecType)) {
                text = "a " + std::string(form_->extension) + " file holds one track: " + codec + " " +
                       ClassName(track.video) + " (first at offset " + std::to_string(track.firstOffset) + " of " +
                       names_[track.firstInput] + ") would be a second; choose one with --codec";
            } else {
                text += forms.empty() ? "; no form can" : "; forms that can: " + forms;
                if (form_->ConvertsToAac(track.codecType, AudioChoice::automatic)) {
                    text += "; without --audio copy it goes in as AAC";
                }
            }
            Message(options_.output, text + "; or leave it out with --skip-unsupported");
        }
        if (refused) {
            return kExportFailed;
        }
        const bool any = std::any_of(tracks_.begin(), tracks_.end(),
                                     [](const Track &track) { return track.holdable && track.frames > 0; });
        if (!any) {
            const std::string leftOut = LeftOutText();
            Message(options_.output, "nothing to write: no video or audio frame to export" +
                                         (leftOut.empty() ? std::string() : " (left out: " + leftOut + ")"));
            return kExportDamaged;
        }
        status = Write();
        if (status != kExportWhole) {
            return status;
        }
    }
    if (writeDocuments_ || !options_.documents.empty()) {
        Message(options_.documents, "wrote " + Plural(documents_.Written(), "document", "documents"));
    }
    const std::string leftOut = LeftOutText();
    if (!leftOut.empty()) {
        Message(options_.output.empty() ? names_.front() : options_.output, "left out " + leftOut);
    }
    if (failed_) {
        return kExportFailed;
    }
    return damaged_ ? kExportDamaged : kExportWhole;
}

}  // namespace

int RunExport(const ExportOptions &options, std::FILE *messages) {
    Export run(options, messages);
    return run.Run();
}

}  // namespace zorvel::exporter
