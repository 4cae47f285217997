/*
 * Lays the inputs end to end on one timeline and turns their encoded frames into packets. RunPack
 * opens the output and gives one InputPacker per input the same PacketSink; frames pass an
 * optional bitstream filter, audio is gathered into groups, and the sink stamps packets and adds
 * the scripted events. Times stay in milliseconds after the recording's start until the sink adds
 * that start, which must be set before the first packet. Two globals tie in callbacks: gStop
 * carries a signal to the read loop, gDamage collects FFmpeg's error messages for the current
 * input. Committing the output is the last step.
 */
#include "media_packer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "events_script.h"
#include "recording_output.h"
#include "track_codecs.h"
#include "utc_time.h"

namespace zorvel::pack {
namespace {

using zorvel::writer::Bytes;
using zorvel::writer::PacketWriter;
using zorvel::writer::TimeStamping;

// Set by the signal handler and polled by the interrupt callback, the read loop and RunPack. A
// handler may write this type while the interrupted code reads it.
volatile std::sig_atomic_t gStop = 0;

// The temporary file, for a second signal to remove.
char gTemporary[4096] = {};

// The first signal stops the reading; a second one ends the tool at once,
// leaving nothing behind.
void OnStopSignal(int signal) {
    // A handler can interrupt the program at any point, so this branch keeps to a plain array and
    // to calls POSIX permits in handlers.
    if (gStop) {
        if (gTemporary[0] != '\0') {
            ::unlink(gTemporary);
        }
        // With the default action restored, the raised signal ends the process as soon as this
        // handler returns; until then it is blocked. No destructor runs on that way out, hence the
        // unlink first.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    gStop = 1;
}

// SIGINT and SIGTERM end the reading; what was taken in is written. A signal
// ignored when the tool started (nohup) stays ignored.
void CatchStopSignals() {
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        sigaction(signal, nullptr, &old);
        if (old.sa_handler != SIG_IGN) {
            // The flags stay zero, without SA_RESTART, so a blocked system call returns EINTR and
            // the interrupt callback gets its turn. The empty mask lets SIGTERM in while SIGINT is
            // being handled; both kinds count towards the second signal.
            struct sigaction action {};
            action.sa_handler = OnStopSignal;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    }
}

// av_strerror fills the buffer with a generic text even for a code it does not know.
std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own messages of damage while an input is read: they go to the
// report and make the run one of damaged input.
struct DamageLog {
    // While this is null, OnFfmpegLog ignores messages and `count` stands still.
    std::FILE *err = nullptr;
    std::string input;
    // Goes on counting past the printing limit; Pack reads it at the end to decide whether the
    // input was damaged.
    unsigned count = 0;
};
DamageLog gDamage;

void OnFfmpegLog(void *, int level, const char *format, va_list arguments) {
    // FFmpeg's level numbers grow as messages get less severe, so this drops warnings and below.
    // The test is needed here because av_log_set_level is applied by FFmpeg's default callback,
    // not by a custom one.
    if (level > AV_LOG_ERROR || gDamage.err == nullptr) {
        return;
    }
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    // With 25 messages, 20 are printed, the 21st gives the notice below and `count` ends at 25. A
    // message without a final newline, such as one cut at 1023 characters, gets one.
    if (++gDamage.count <= 20) {
        std::fprintf(gDamage.err, "zorvel-pack: %s: %s%s", gDamage.input.c_str(), line,
                     line[0] != '\0' && line[std::strlen(line) - 1] == '\n' ? "" : "\n");
    } else if (gDamage.count == 21) {
        std::fprintf(gDamage.err, "zorvel-pack: %s: more messages of FFmpeg left out\n", gDamage.input.c_str());
    }
}

// FFmpeg's free functions take the pointer's address so that they can null it; the parameter's
// address serves, since unique_ptr does not use the pointer again.
struct BsfDeleter {
    void operator()(AVBSFContext *context) const { av_bsf_free(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
// avformat_close_input closes the input as well as freeing the context, so this suits a context
// that was opened successfully.
struct InputDeleter {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

// Writes packets, putting the scripted documents in front of the first
// packet at or after their time, and the scripted elements into video packets.
class PacketSink {
public:
    // Without a start, start_ is a placeholder 0 and SetStart must come before the first Put, or
    // times would count from 1970. The script and its documents are held by pointer, so the script
    // must outlive the sink.
    PacketSink(RecordingOutput &output, const EventsScript *script, std::optional<int64_t> start, ZoneChoice zone,
               std::FILE *err)
        : output_(output), script_(script), start_(start.value_or(0)), hasStart_(start.has_value()), zone_(zone),
          err_(err) {
        if (script_ != nullptr) {
            documents_ = script_->Documents();
        }
    }

    // `relative`: milliseconds after the recording's start.
    bool Put(PacketWriter &writer, int64_t relative, bool video) {
        if (!DocumentsBefore(relative)) {
            return false;
        }
        // Elements have to be added before the header is serialised below. Audio packets get none.
        if (video && script_ != nullptr) {
            AddElements(writer, script_->At(relative));
        }
        if (!Stamp(writer, start_ + relative)) {
            return false;
        }
        videoPackets_ += video ? 1 : 0;
        // Cleared only now because DocumentsBefore serialises its packets into the same buffer.
        buffer_.clear();
        // Only the header goes through buffer_; the payload is written from its own span, so its
        // bytes must stay alive until the second Write returns.
        const std::span<const uint8_t> payload = writer.AppendHeaderTo(buffer_);
        ++packets_;
        return output_.Write(buffer_) && output_.Write(payload);
    }

    bool HasStart() const { return hasStart_; }
    void SetStart(int64_t start) {
        start_ = start;
        hasStart_ = true;
    }

    // The documents left, after everything else.
    bool Finish() { return DocumentsBefore(INT64_MAX); }
    bool WroteVideo() const { return videoPackets_ > 0; }
    uint64_t Packets() const { return packets_; }

    // A time the header cannot hold stopped the run.
    bool TimeRefused() const { return timeRefused_; }

private:
    // The header's timestamp is 32 bits of seconds since 1970 as the packet
    // writes its time (UTC or local): a time outside them is refused, never
    // written wrapped around.
    bool Stamp(PacketWriter &writer, int64_t utcMilliseconds) {
        const TimeStamping stamping = Stamping(utcMilliseconds);
        int64_t shown = utcMilliseconds;
        if (stamping.form == TimeStamping::Form::unnamedLocal) {
            shown += int64_t{stamping.offsetSeconds} * 1000;
        } else if (stamping.form == TimeStamping::Form::namedZone) {
            // The daylight hour is kept apart from the standard offset: 3600 seconds with daylight
            // saving shows a time 7200 seconds ahead of UTC.
            shown += (int64_t{stamping.offsetSeconds} + (stamping.daylightSaving ? 3600 : 0)) * 1000;
        }
        // The shown time is tested, not the UTC one. At 1970-01-01T00:30 UTC an offset of -3600
        // gives -1800 seconds and is refused; the last millisecond accepted is 4294967295999.
        if (shown < 0 || shown >= (int64_t{1} << 32) * 1000) {
            // Rounds down for negative times too: -1 ms becomes -1 s and -1001 ms becomes -2 s.
            // Plain division would turn -1 ms into 0 and print a time that lies inside the range.
            const int64_t seconds = utcMilliseconds >= 0 ? utcMilliseconds / 1000 : -((-utcMilliseconds + 999) / 1000);
            std::fprintf(err_,
                         "zorvel-pack: a packet at %s is outside the times a packet's header holds (1970-01-01T00:00:00 "
                         "to 2106-02-07T06:28:15, as it writes the time: UTC or local); choose another --start\n",
                         zorvel::choices::IsoUtc(seconds).c_str());
            timeRefused_ = true;
            return false;
        }
        // The packet gets the UTC time along with its stamping; `shown` serves the range test
        // alone.
        writer.At(utcMilliseconds, stamping);
        return true;
    }

    // Asked anew for each packet, so with the host's zone the offset follows a daylight saving
    // change in the middle of a recording.
    TimeStamping Stamping(int64_t utcMilliseconds) const {
        switch (zone_.kind) {
            case ZoneChoice::Kind::utc: return {};
            case ZoneChoice::Kind::named:
                return {TimeStamping::Form::namedZone, zone_.standardOffset, zone_.daylightSaving};
            case ZoneChoice::Kind::host: {
                const std::time_t seconds = static_cast<std::time_t>(utcMilliseconds / 1000);
                std::tm local{};
                localtime_r(&seconds, &local);
                // tm_gmtoff already includes daylight saving, so the flag stays false and no hour
                // is added twice.
                return {TimeStamping::Form::unnamedLocal, static_cast<int32_t>(local.tm_gmtoff), false};
            }
        }
        return {};
    }

    // Windows are set one by one under their index. The other elements are joined in a fixed order
    // and handed over in a single Tlv call, which is skipped when there are none.
    static void AddElements(PacketWriter &writer, const EventsScript::Elements &elements) {
        for (unsigned i = 0; i < 3; ++i) {
            if (elements.windows[i]) {
                writer.Window(i, *elements.windows[i]);
            }
        }
        Bytes area;
        if (elements.temperatureAlert) {
            const Bytes element = zorvel::writer::TemperatureElement(*elements.temperatureAlert);
            area.insert(area.end(), element.begin(), element.end());
        }
        if (elements.outputs) {
            const Bytes element = zorvel::writer::DigitalOutputsElement(*elements.outputs);
            area.insert(area.end(), element.begin(), element.end());
        }
        // All polygons become records inside one element, not an element each.
        if (!elements.polygons.empty()) {
            std::vector<Bytes> records;
            for (const ScriptPolygon &polygon : elements.polygons) {
                records.push_back(zorvel::writer::PolygonRecord(polygon.id, polygon.alert, polygon.level, polygon.points));
            }
            const Bytes element = zorvel::writer::PolygonElement(records);
            area.insert(area.end(), element.begin(), element.end());
        }
        if (!area.empty()) {
            writer.Tlv(std::move(area));
        }
    }

    // next_ only moves forward, so a document is written once even when `relative` steps back
    // between packets, as it does for video in decode order. The loop stops at the first document
    // not yet due, so documents_ must be sorted by `from`. With documents at 0 and 5000, a packet
    // at 40 releases the first and one at 5010 the second.
    bool DocumentsBefore(int64_t relative) {
        while (next_ < documents_.size() && documents_[next_]->from <= relative) {
            const ScriptEvent &event = *documents_[next_++];
            const std::span<const uint8_t> text(reinterpret_cast<const uint8_t *>(event.document->data()),
                                                event.document->size());
            PacketWriter writer;
            writer.Codec(event.jsonDocument ? "metj" : "metx").PayloadView(text);
            // Stamped with the document's own time, not that of the packet that released it: 5000
            // in a case where the packet is at 5010. Finish depends on this, as its INT64_MAX is
            // no real time.
            if (!Stamp(writer, start_ + event.from)) {
                return false;
            }
            buffer_.clear();
            writer.AppendTo(buffer_);
            ++packets_;
            if (!output_.Write(buffer_)) {
                return false;
            }
        }
        return true;
    }

    RecordingOutput &output_;
    const EventsScript *script_;
    int64_t start_;
    bool hasStart_;
    ZoneChoice zone_;
    std::FILE *err_;
    bool timeRefused_ = false;
    std::vector<const ScriptEvent *> documents_;
    size_t next_ = 0;
    Bytes buffer_;
    uint64_t packets_ = 0, videoPackets_ = 0;
};

int64_t NowMilliseconds() {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// One track of an input on its way into packets.
struct Track {
    TrackCodec codec;
    // The base of the packets TakePacket sees: the filter's output base if the track has a filter,
    // else the stream's.
    AVRational timeBase{1, 1000};
    std::unique_ptr<AVBSFContext, BsfDeleter> filter;
    // Audio: the frames of the packet being gathered.
    Bytes audio;
    // The length of each frame inside `audio`, in order. Empty means that no audio packet is being
    // gathered.
    std::vector<uint16_t> sizes;
    int64_t audioStart = 0;        // milliseconds of the first gathered frame
    // Sample codecs: bytes carried over into the next 20 ms frame, and the
    // time of the next sample.
    uint64_t samplesTaken = 0;
    int64_t sampleAnchor = 0;
    bool anchored = false;
    Bytes samples;
    int64_t end = 0;  // milliseconds after the input's zero where its last frame ends
    // Video is stamped with its presentation times, as a camera stamps each
    // frame with its capture time and sends the frames in decode order.
    // Frames out of presentation order (B-frames): a decode time never
    // stands in for a missing presentation time.
    bool video = false;
    bool reordered = false;
};

class InputPacker {
public:
    InputPacker(const PackOptions &options, PacketSink &sink, std::FILE *err)
        : options_(options), sink_(sink), err_(err) {}

    // Packs one input whose time zero lies `offset` ms after the recording's
    // start; `end` receives where it ends. Returns an exit status.
    int Pack(const std::string &path, int64_t offset, int64_t &end);

private:
    bool Emit(Track &track, std::span<const uint8_t> payload, int64_t relative);
    bool AudioFrame(Track &track, std::span<const uint8_t> frame, int64_t relative);
    bool FlushAudio(Track &track);
    bool TakePacket(Track &track, const AVPacket &packet);
    int64_t Relative(const Track &track, const AVPacket &packet) const;

    const PackOptions &options_;
    PacketSink &sink_;
    std::FILE *err_;
    int64_t offset_ = 0, zero_ = 0;  // zero_: the input's first time, in microseconds
    // Set when the sink refuses a packet, be it for a failed write or for a time the header cannot
    // hold; Pack then returns kPackFailed.
    bool writeFailed_ = false;
};

// Gives milliseconds after the input's zero, or -1 if the packet has no usable time. The value -1
// is free for this because earlier times are clamped to 0. Video prefers pts and audio dts, each
// falling back on the other except for reordered video.
int64_t InputPacker::Relative(const Track &track, const AVPacket &packet) const {
    const int64_t first = track.video ? packet.pts : packet.dts;
    const int64_t other = track.video ? (track.reordered ? AV_NOPTS_VALUE : packet.dts) : packet.pts;
    const int64_t stamp = first != AV_NOPTS_VALUE ? first : other;
    if (stamp == AV_NOPTS_VALUE) {
        return -1;
    }
    // With a time base of 1/90000, a stamp of 183600 is 2040000 microseconds; less a zero_ of
    // 2000000 that leaves 40000, so 40 ms.
    const int64_t micro = av_rescale_q(stamp, track.timeBase, AVRational{1, 1000000}) - zero_;
    return micro < 0 ? 0 : micro / 1000;  // nothing before the input's start
}

bool InputPacker::Emit(Track &track, std::span<const uint8_t> payload, int64_t relative) {
    PacketWriter writer;
    writer.Codec(track.codec.code).PayloadView(payload);
    if (track.codec.audio) {
        // The sizes must still describe the payload here, so FlushAudio empties them only after
        // this call.
        writer.Frames(track.sizes);
        if (track.codec.rateBlock) {
            writer.RateBlock(track.codec.sampleRate, track.codec.channels);
        }
    }
    // offset_ moves the time from this input's zero to the recording's: 40 ms into an input that
    // begins at 60000 becomes 60040.
    if (!sink_.Put(writer, offset_ + relative, !track.codec.audio)) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool InputPacker::FlushAudio(Track &track) {
    // Nothing gathered counts as success, so Pack can call this for video tracks as well.
    if (track.sizes.empty()) {
        return true;
    }
    // Has to come before the clearing: the payload is a span over track.audio, and Emit reads
    // track.sizes.
    const bool written = Emit(track, track.audio, track.audioStart);
    track.audio.clear();
    track.sizes.clear();
    return written;
}

// Gathers frames until there are audioFrames of them, then flushes. With the default of 2, a frame
// at 0 ms waits, the one at 20 ms completes the packet, and the packet carries the time 0.
bool InputPacker::AudioFrame(Track &track, std::span<const uint8_t> frame, int64_t relative) {
    if (track.sizes.empty()) {
        track.audioStart = relative;
    }
    track.audio.insert(track.audio.end(), frame.begin(), frame.end());
    track.sizes.push_back(static_cast<uint16_t>(frame.size()));
    return track.sizes.size() < options_.audioFrames || FlushAudio(track);
}

bool InputPacker::TakePacket(Track &track, const AVPacket &packet) {
    int64_t relative = Relative(track, packet);
    if (relative < 0) {
        relative = track.end;  // no time: right after the track's last frame
    }
    const int64_t duration =
        packet.duration > 0 ? av_rescale_q(packet.duration, track.timeBase, AVRational{1, 1000}) : 0;
    // The maximum is needed because frames may come in decode order: after one at 120 ms lasting
    // 40, a frame at 40 ms must not pull the end back from 160.
    track.end = std::max(track.end, relative + duration);
    const std::span<const uint8_t> data(packet.data, static_cast<size_t>(packet.size));
    switch (track.codec.form) {
        case PayloadForm::frame: return Emit(track, data, relative);
        case PayloadForm::adts: {
            const Bytes framed = WithAdtsHeader(track.codec, data);
            // Measured with the ADTS header included, since sizes are kept in 16 bits and 65536
            // would be stored as 0. Returning true drops this frame but lets the reading go on.
            if (framed.size() > 0xFFFF) {
                std::fprintf(err_, "zorvel-pack: an AAC frame of %zu bytes is too long for a packet; left out\n",
                             framed.size());
                return true;
            }
            return AudioFrame(track, framed, relative);
        }
        case PayloadForm::audioFrame: return AudioFrame(track, data, relative);
        case PayloadForm::samples: {
            // Cut into 20 ms frames as cameras do, timed from the samples.
            if (!track.anchored || (track.samples.empty() && track.sizes.empty())) {
                track.sampleAnchor = relative;
                track.samplesTaken = 0;
                track.anchored = true;
            }
            track.samples.insert(track.samples.end(), data.begin(), data.end());
            const size_t frameBytes = track.codec.frameBytes;
            size_t at = 0;
            for (; track.samples.size() - at >= frameBytes; at += frameBytes) {
                // samplesTaken counts bytes. At 8000 bytes a second and 160-byte frames, a
                // 400-byte packet at 100 ms gives frames at 100 and 120 and leaves 80 bytes; the
                // next frame gets 100 + 320 * 1000 / 8000 = 140.
                const int64_t time =
                    track.sampleAnchor + static_cast<int64_t>(track.samplesTaken * 1000 / track.codec.bytesPerSecond);
                track.samplesTaken += frameBytes;
                if (!AudioFrame(track, std::span<const uint8_t>(track.samples).subspan(at, frameBytes), time)) {
                    return false;
                }
            }
            // Bytes short of a whole frame stay for the next packet, or for the end of Pack.
            // AudioFrame has appended the others to track.audio, so they can go.
            track.samples.erase(track.samples.begin(), track.samples.begin() + static_cast<std::ptrdiff_t>(at));
            return true;
        }
    }
    return true;
}

int InputPacker::Pack(const std::string &path, int64_t offset, int64_t &end) {
    offset_ = offset;
    gDamage = DamageLog{err_, path, 0};
    // Allocated here rather than by avformat_open_input, because the interrupt callback must be in
    // place before the opening, which can block too.
    AVFormatContext *opened = avformat_alloc_context();
    if (opened == nullptr) {
        std::fprintf(err_, "zorvel-pack: out of memory\n");
        return kPackFailed;
    }
    // A signal ends a read that waits for input (a pipe, a network stream).
    opened->interrupt_callback.callback = [](void *) -> int { return gStop ? 1 : 0; };
    // "-" is standard input, as for the other tools.
    const std::string url = path == "-" ? "pipe:0" : path;
    // On failure avformat_open_input frees the context itself, so `input` takes ownership only
    // after success.
    if (const int code = avformat_open_input(&opened, url.c_str(), nullptr, nullptr); code < 0) {
        gDamage.err = nullptr;
        std::fprintf(err_, "zorvel-pack: %s: cannot be read as media (%s)\n", path.c_str(), ErrorText(code).c_str());
        return kPackFailed;
    }
    std::unique_ptr<AVFormatContext, InputDeleter> input(opened);
    if (const int code = avformat_find_stream_info(input.get(), nullptr); code < 0) {
        gDamage.err = nullptr;
        std::fprintf(err_, "zorvel-pack: %s: cannot be read as media (%s)\n", path.c_str(), ErrorText(code).c_str());
        return kPackFailed;
    }
    // Later inputs find the start already set and simply follow on. A creation_time that does not
    // parse also falls back to the present time.
    if (!sink_.HasStart()) {  // the first input's creation time, else now
        std::optional<int64_t> created;
        if (const AVDictionaryEntry *tag = av_dict_get(input->metadata, "creation_time", nullptr, 0)) {
            if (const auto instant = zorvel::choices::ParseUtcInstant(tag->value)) {
                created = instant->milliseconds;
            }
        }
        sink_.SetStart(created ? *created : NowMilliseconds());
    }
    // One zero for all tracks of the input keeps their distance in time, so sound and picture stay
    // in step.
    zero_ = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    // Indexed by stream number; a track left out keeps a null slot, by which the read loop knows
    // to drop its packets.
    std::vector<std::unique_ptr<Track>> tracks(input->nb_streams);
    bool any = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream *stream = input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // Cover art is listed as a video stream, so its type alone would let it through.
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) ||
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            std::fprintf(err_, "zorvel-pack: %s: track %u (%s) is neither video nor audio; left out\n", path.c_str(),
                         i, av_get_media_type_string(type) ? av_get_media_type_string(type) : "unknown");
            continue;
        }
        std::string why;
        const std::optional<TrackCodec> codec = CodecOfTrack(*stream->codecpar, why);
        if (!codec) {
            if (options_.skipUnsupported) {
                std::fprintf(err_, "zorvel-pack: %s: track %u: %s; left out (--skip-unsupported)\n", path.c_str(),
                             i, why.c_str());
                continue;
            }
            std::fprintf(err_, "zorvel-pack: %s: track %u: %s; no packet can carry it (--skip-unsupported leaves it out)\n",
                         path.c_str(), i, why.c_str());
            gDamage.err = nullptr;
            return kPackFailed;
        }
        auto track = std::make_unique<Track>();
        track->codec = *codec;
        track->timeBase = stream->time_base;
        track->video = type == AVMEDIA_TYPE_VIDEO;
        track->reordered = track->video && stream->codecpar->video_delay > 0;
        if (!codec->filter.empty()) {
            const AVBitStreamFilter *filter = av_bsf_get_by_name(codec->filter.c_str());
            AVBSFContext *context = nullptr;
            if (filter == nullptr || av_bsf_alloc(filter, &context) < 0) {
                std::fprintf(err_, "zorvel-pack: FFmpeg here lacks the %s filter\n", codec->filter.c_str());
                gDamage.err = nullptr;
                return kPackFailed;
            }
            // Owned by the track from here on, so the failure return below frees it.
            track->filter.reset(context);
            // Parameters and time base must be set before av_bsf_init, which settles the output
            // time base read afterwards.
            avcodec_parameters_copy(context->par_in, stream->codecpar);
            context->time_base_in = stream->time_base;
            // dump_extra puts the codec's extradata into packets; at keyframes, a decoder can
            // start from any of them.
            if (codec->filter == "dump_extra") {
                av_opt_set(context->priv_data, "freq", "keyframe", 0);
            }
            if (av_bsf_init(context) < 0) {
                std::fprintf(err_, "zorvel-pack: %s: track %u: the %s filter refuses it\n", path.c_str(), i,
                             codec->filter.c_str());
                gDamage.err = nullptr;
                return kPackFailed;
            }
            track->timeBase = context->time_base_out;
        }
        tracks[i] = std::move(track);
        any = true;
    }
    // Not a failure in itself: the input is still read, its packets are dropped, and RunPack goes
    // on to the next one.
    if (!any) {
        std::fprintf(err_, "zorvel-pack: %s: no track to pack\n", path.c_str());
    }

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> filtered(av_packet_alloc());
    bool damaged = false;
    uint64_t read = 0;
    // One packet sent to a filter can yield none, one or several, so this loops until the filter
    // has no more to give. False means that a packet could not be written.
    auto drain = [&](Track &track) {
        while (av_bsf_receive_packet(track.filter.get(), filtered.get()) == 0) {
            const bool taken = TakePacket(track, *filtered);
            av_packet_unref(filtered.get());
            if (!taken) {
                return false;
            }
        }
        return true;
    };
    for (;;) {
        // After a signal the reads fail at once; what FFmpeg holds already still comes out.
        const int code = av_read_frame(input.get(), packet.get());
        if (code == AVERROR_EOF) {
            break;
        }
        if (code < 0) {
            if (code == AVERROR(EAGAIN)) {
                continue;
            }
            // An interrupted read comes back as an ordinary error, and gStop tells the two apart.
            // The loop is left rather than the function, so what the tracks have gathered is still
            // flushed.
            if (gStop) {
                std::fprintf(err_, "zorvel-pack: %s: stopped by a signal after %llu frames; what was read is packed\n",
                             path.c_str(), static_cast<unsigned long long>(read));
                damaged = true;
                break;
            }
            std::fprintf(err_, "zorvel-pack: %s: reading stopped after %llu frames, near byte %lld (%s); the rest is "
                               "not packed\n",
                         path.c_str(), static_cast<unsigned long long>(read),
                         static_cast<long long>(input->pb ? avio_tell(input->pb) : -1), ErrorText(code).c_str());
            damaged = true;
            break;
        }
        // Frames of tracks left out count too, so the numbers in messages are positions among all
        // frames read.
        ++read;
        // A stream can turn up during the reading with an index beyond `tracks`, which was sized
        // earlier; its packets are dropped.
        Track *track = packet->stream_index < static_cast<int>(tracks.size()) ? tracks[packet->stream_index].get()
                                                                              : nullptr;
        if (track == nullptr) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            std::fprintf(err_, "zorvel-pack: %s: FFmpeg marks frame %llu of track %d damaged; packed as read\n",
                         path.c_str(), static_cast<unsigned long long>(read), packet->stream_index);
            damaged = true;
        }
        bool taken = true;
        if (track->filter) {
            // On success the filter takes over the packet's contents. On failure they stay with
            // the caller and must be released here.
            if (av_bsf_send_packet(track->filter.get(), packet.get()) < 0) {
                std::fprintf(err_, "zorvel-pack: %s: the %s filter refuses frame %llu; left out\n", path.c_str(),
                             track->codec.filter.c_str(), static_cast<unsigned long long>(read));
                damaged = true;
                av_packet_unref(packet.get());
            } else {
                taken = drain(*track);
            }
        } else {
            taken = TakePacket(*track, *packet);
            av_packet_unref(packet.get());
        }
        if (!taken) {
            break;
        }
    }
    // The order matters: the filter's last packets can add samples, the leftover samples form one
    // more frame, and only then is the gathered audio flushed.
    for (auto &track : tracks) {
        if (!track || writeFailed_) {
            continue;
        }
        // A null packet tells the filter that the input has ended, so it gives out what it held
        // back. A failed write inside drain is remembered in writeFailed_.
        if (track->filter && av_bsf_send_packet(track->filter.get(), nullptr) == 0) {
            drain(*track);
        }
        if (track->codec.form == PayloadForm::samples && !track->samples.empty()) {
            // The last, shorter frame.
            const int64_t time = track->sampleAnchor +
                                 static_cast<int64_t>(track->samplesTaken * 1000 / track->codec.bytesPerSecond);
            const Bytes rest = std::move(track->samples);
            track->samples.clear();
            if (track->sizes.empty()) {
                track->audioStart = time;
            }
            track->audio.insert(track->audio.end(), rest.begin(), rest.end());
            track->sizes.push_back(static_cast<uint16_t>(rest.size()));
        }
        FlushAudio(*track);
        // The longest track decides where the next input begins, so no input overlaps the one
        // before.
        end = std::max(end, offset + track->end);
    }
    // Messages logged while the input is being closed are ignored from here; `count` keeps its
    // value for the test below.
    gDamage.err = nullptr;
    if (writeFailed_) {
        return kPackFailed;
    }
    if (gDamage.count > 0) {
        std::fprintf(err_, "zorvel-pack: %s: FFmpeg found damage (%u messages); what it read is packed\n",
                     path.c_str(), gDamage.count);
        damaged = true;
    }
    // Damage does not stop the packing; it only changes the status.
    return damaged ? kPackDamaged : kPackWhole;
}

}  // namespace

int RunPack(const PackOptions &options, std::FILE *err) {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(OnFfmpegLog);
    // Read before the output is opened, so a bad script ends the run without a temporary file
    // having been made.
    std::optional<EventsScript> script;
    if (!options.eventsFile.empty()) {
        std::string error;
        script = ReadEventsScript(options.eventsFile, error);
        if (!script) {
            std::fprintf(err, "zorvel-pack: %s\n", error.c_str());
            return kPackFailed;
        }
    }
    RecordingOutput output;
    std::string error;
    if (!output.Open(options.output, error)) {
        std::fprintf(err, "zorvel-pack: %s\n", error.c_str());
        return kPackFailed;
    }
    // Filled in before the handlers are installed, because a second signal needs the path at once.
    std::snprintf(gTemporary, sizeof gTemporary, "%s", output.TemporaryPath().c_str());
    CatchStopSignals();
    PacketSink sink(output, script ? &*script : nullptr, options.startMilliseconds, options.zone, err);
    int status = kPackWhole;
    int64_t offset = 0;
    for (const std::string &path : options.inputs) {
        // A fresh packer per input resets the zero time and the failure flag; the sink lives on
        // with the start time, the next document and the packet counts.
        InputPacker packer(options, sink, err);
        int64_t end = offset;
        const int result = packer.Pack(path, offset, end);
        if (result == kPackFailed) {
            // Reported here only if the output failed; the other failures were described where
            // they arose.
            if (output.Failed()) {
                std::fprintf(err, "zorvel-pack: %s: cannot be written (%s)\n", options.output.c_str(),
                             std::strerror(errno));
            }
            return kPackFailed;  // the temporary file goes with `output`: nothing under the name
        }
        // The statuses rise with severity, so the maximum keeps the worst.
        status = std::max(status, result);
        offset = end;
        // The remaining inputs are skipped, but the documents are still written and the output
        // committed.
        if (gStop) {
            break;
        }
    }
    // A warning only: elements travel in video packets, while documents have packets of their own.
    if (script && !sink.WroteVideo() &&
        std::any_of(script->events.begin(), script->events.end(), [](const ScriptEvent &event) {
            return !event.windows.empty() || !event.polygons.empty() || event.temperatureAlert || event.outputs;
        })) {
        std::fprintf(err, "zorvel-pack: the recording has no video packet to carry the script's alerts; only its "
                          "documents are written\n");
    }
    // Writes the documents timed after the last packet, so it must follow all inputs and precede
    // the commit.
    if (!sink.Finish()) {
        // A refused time has already been explained by the sink, and errno would not describe it.
        if (!sink.TimeRefused()) {
            std::fprintf(err, "zorvel-pack: %s: cannot be written (%s)\n", options.output.c_str(), std::strerror(errno));
        }
        return kPackFailed;
    }
    if (sink.Packets() == 0) {
        // An empty recording would pass for a sound one: leave nothing under the name.
        std::fprintf(err, "zorvel-pack: %s: nothing to pack: no frame of the input went into a packet\n",
                     options.output.c_str());
        return kPackDamaged;
    }
    // Part of the recording may still be buffered, so a write error can first show here.
    if (!output.Commit(error)) {
        std::fprintf(err, "zorvel-pack: %s\n", error.empty() ? (options.output + ": cannot be written").c_str()
                                                              : error.c_str());
        return kPackFailed;
    }
    return status;
}

}  // namespace zorvel::pack
