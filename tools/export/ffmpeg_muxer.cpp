/*
 * Drives one libavformat output from opening to closing. Open ties a file descriptor to a muxer
 * through custom write and seek callbacks, AddTrack describes the streams, Start writes the
 * header, Write passes frames on, and Finish writes the trailer and closes the descriptor; the
 * calls have to come in that order. Audio that needs conversion goes through its track's
 * AacConversion on the way, other frames go straight to the muxer. The write callback stores its
 * first errno in the shared state, and the methods check it after their FFmpeg calls, so that a
 * failing output surfaces as an exception.
 */
#include "ffmpeg_muxer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <zorvel.h>

#include "aac_conversion.h"
#include "export_fault.h"
#include "output_file.h"

namespace zorvel::exporter {
namespace {

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// AV_CODEC_ID_NONE marks a type without a counterpart here: AddTrack refuses it, while
// PictureSizeKnown lets it pass so that the refusal comes from there.
AVCodecID CodecId(uint32_t codecType) {
    switch (codecType) {
        case CodecJpeg: return AV_CODEC_ID_MJPEG;
        case CodecH263: return AV_CODEC_ID_H263;
        case CodecMp4v: return AV_CODEC_ID_MPEG4;
        case CodecH264: return AV_CODEC_ID_H264;
        case CodecH265: return AV_CODEC_ID_HEVC;
        case CodecAac: return AV_CODEC_ID_AAC;
        case CodecG711: return AV_CODEC_ID_PCM_MULAW;
        case CodecPcma: return AV_CODEC_ID_PCM_ALAW;
        case CodecG726: return AV_CODEC_ID_ADPCM_G726;
        case CodecSamr:
        case CodecGamr: return AV_CODEC_ID_AMR_NB;
        default: return AV_CODEC_ID_NONE;
    }
}

// Bytes of a frame with the zero padding FFmpeg's readers may look into.
std::vector<uint8_t> Padded(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> copy(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    return copy;
}

// The parameter sets (or MPEG-4 configuration) of a key frame, as FFmpeg's
// extract_extradata filter finds them.
std::vector<uint8_t> ExtractExtradata(AVCodecID id, std::span<const uint8_t> frame) {
    // The result stays empty when the filter is missing, a step fails or the frame holds no
    // parameter sets; callers take that as having no extradata.
    std::vector<uint8_t> extradata;
    const AVBitStreamFilter *filter = av_bsf_get_by_name("extract_extradata");
    AVBSFContext *context = nullptr;
    AVPacket *packet = av_packet_alloc();
    if (filter != nullptr && packet != nullptr && av_bsf_alloc(filter, &context) == 0) {
        // The filter chooses how to parse by codec, so the id has to be set before av_bsf_init.
        context->par_in->codec_id = id;
        if (av_bsf_init(context) == 0 && av_new_packet(packet, static_cast<int>(frame.size())) == 0) {
            std::memcpy(packet->data, frame.data(), frame.size());
            // Sending moves the packet's contents into the filter and leaves the packet blank, so
            // the same one can receive the result.
            if (av_bsf_send_packet(context, packet) == 0 && av_bsf_receive_packet(context, packet) == 0) {
                size_t size = 0;
                const uint8_t *data = av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, &size);
                if (data != nullptr) {
                    extradata.assign(data, data + size);
                }
            }
        }
    }
    av_packet_free(&packet);
    av_bsf_free(&context);
    return extradata;
}

// The picture size of a key frame, from decoding it.
void PictureSize(AVCodecID id, std::span<const uint8_t> frame, const std::vector<uint8_t> &extradata,
                 AVCodecParameters &parameters) {
    // Width and height are written only when a size was found. Otherwise they keep the values they
    // had, which is 0 for newly allocated parameters and is what PictureSizeKnown tests for.
    const AVCodec *codec = avcodec_find_decoder(id);
    AVCodecContext *context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    if (context != nullptr && packet != nullptr && picture != nullptr) {
        context->thread_count = 1;
        if (!extradata.empty()) {
            // Allocated with FFmpeg's allocator because avcodec_free_context frees it along with
            // the context; the zeroed tail is the padding its readers need.
            context->extradata = static_cast<uint8_t *>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (context->extradata != nullptr) {
                std::memcpy(context->extradata, extradata.data(), extradata.size());
                context->extradata_size = static_cast<int>(extradata.size());
            }
        }
        std::vector<uint8_t> padded = Padded(frame);
        // The packet borrows the padded copy. Its size leaves the padding out, so the decoder does
        // not take those zeros for frame data.
        packet->data = padded.data();
        packet->size = static_cast<int>(frame.size());
        packet->flags = AV_PKT_FLAG_KEY;
        // The empty packet sent after the frame drains the decoder. Without it, a decoder that
        // holds pictures back for reordering could keep the only one it was given.
        if (avcodec_open2(context, codec, nullptr) == 0 && avcodec_send_packet(context, packet) == 0) {
            (void)avcodec_send_packet(context, nullptr);
            if (avcodec_receive_frame(context, picture) == 0) {
                parameters.width = picture->width;
                parameters.height = picture->height;
            } else if (context->width > 0) {
                parameters.width = context->width;
                parameters.height = context->height;
            }
        }
        // The borrowed bytes go away with the vector at the end of this block, before the packet
        // is freed.
        packet->data = nullptr;
        packet->size = 0;
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

bool SetExtradata(AVCodecParameters &parameters, const std::vector<uint8_t> &bytes) {
    // Having no extradata is not an error; false means only that memory ran out.
    if (bytes.empty()) {
        return true;
    }
    // The codec parameters own this block and release it with FFmpeg's own free, so it cannot come
    // from new or a vector.
    parameters.extradata = static_cast<uint8_t *>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (parameters.extradata == nullptr) {
        return false;
    }
    std::memcpy(parameters.extradata, bytes.data(), bytes.size());
    parameters.extradata_size = static_cast<int>(bytes.size());
    return true;
}

// The file descriptor FFmpeg's output goes to, through a buffer of 1 MiB,
// and the first error a write met there.
struct Output {
    int fd = -1;
    int error = 0;
};

int WriteToFile(void *opaque, uint8_t *bytes, int count) {
    Output &output = *static_cast<Output *>(opaque);
    int done = 0;
    // write may take fewer bytes than asked, for instance on a pipe, so the loop goes on from
    // where it stopped. A call interrupted by a signal is repeated and not counted as a failure.
    while (done < count) {
        const ssize_t wrote = ::write(output.fd, bytes + done, static_cast<size_t>(count - done));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Only the first errno is kept: FFmpeg may go on writing after a failure, and later
            // errors would hide the cause.
            if (output.error == 0) {
                output.error = errno;
            }
            return AVERROR(errno);
        }
        done += static_cast<int>(wrote);
    }
    return done;
}

int64_t SeekInFile(void *opaque, int64_t offset, int whence) {
    const int fd = static_cast<Output *>(opaque)->fd;
    // FFmpeg asks for the file's size through the same callback. The position is put back
    // afterwards, or the next write would land at the end.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is a flag of FFmpeg's own that lseek does not know, so it is masked out of
    // whence.
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

constexpr int kIoBuffer = 1 << 20;

}  // namespace

// Holds everything one output owns, so that dropping the muxer at any point, a half-failed Open
// included, releases it. The destructor does not flush: bytes still in the I/O buffer are lost
// unless Flush or Finish ran before.
struct FfmpegMuxer::State {
    AVFormatContext *format = nullptr;
    AVIOContext *io = nullptr;
    AVPacket *packet = nullptr;
    Output out;
    std::string shown;  // the output, for messages
    const OutputForm *form = nullptr;
    bool mp4Family = false;  // .mp4 or .mov
    struct Track {
        AVRational timeBase{};  // of the frames handed over
        std::unique_ptr<AacConversion> toAac;
    };
    std::vector<Track> tracks;
    bool started = false;
    MuxerOptions options;
    uint64_t frames = 0;  // frames the muxer took

    // The first write error ends the export: the file cannot be whole.
    void ThrowOnWriteError() const {
        if (out.error != 0) {
            throw ExportFault(ExportFault::Kind::output, shown, std::string("cannot write: ") + std::strerror(out.error));
        }
    }
    // An AAC packet of a conversion into its stream.
    void WriteConverted(int track, AVPacket &aac) {
        // The conversion stamps packets in its own time base, while the muxer expects that of the
        // stream, which writing the header may have changed.
        aac.stream_index = track;
        av_packet_rescale_ts(&aac, tracks[static_cast<size_t>(track)].toAac->TimeBase(),
                             format->streams[track]->time_base);
        const int status = av_write_frame(format, &aac);
        ThrowOnWriteError();
        if (status == AVERROR(ENOMEM)) {
            throw std::bad_alloc();
        }
    }

    ~State() {
        if (format != nullptr) {
            avformat_free_context(format);
        }
        if (io != nullptr) {
            // The buffer is freed through the context, not through the pointer given to it,
            // because libavformat may have replaced it with another; avio_context_free does not
            // free it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        av_packet_free(&packet);
        if (out.fd >= 0) {
            ::close(out.fd);
        }
    }
};

std::unique_ptr<FfmpegMuxer> FfmpegMuxer::Open(const OutputForm &form, const std::string &path, std::string &error) {
    return Open(form, path, MuxerOptions{}, error);
}

std::unique_ptr<FfmpegMuxer> FfmpegMuxer::Open(const OutputForm &form, const std::string &path,
                                               const MuxerOptions &options, std::string &error) {
    // The log level belongs to the whole process, not to this muxer.
    av_log_set_level(AV_LOG_ERROR);
    std::unique_ptr<FfmpegMuxer> muxer(new FfmpegMuxer);
    muxer->state_ = std::make_unique<State>();
    State &state = *muxer->state_;
    state.options = options;
    // Messages name the output the user asked for, not the temporary path the bytes go to.
    state.shown = OutputFile::OutputOf(path);
    state.form = &form;
    state.mp4Family = std::strcmp(form.muxer, "mp4") == 0 || std::strcmp(form.muxer, "mov") == 0;
    // There is no O_CREAT: a path that does not exist is an error here, and what an existing file
    // held is cut off.
    state.out.fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (state.out.fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    const int made = avformat_alloc_output_context2(&state.format, nullptr, form.muxer, nullptr);
    uint8_t *buffer = static_cast<uint8_t *>(av_malloc(kIoBuffer));
    state.packet = av_packet_alloc();
    // The three results are checked together. Until an I/O context takes the buffer it has no
    // owner, so it is freed by hand; the rest goes with the state.
    if (made < 0 || buffer == nullptr || state.packet == nullptr) {
        av_free(buffer);
        error = made < 0 ? ErrorText(made) : "out of memory";
        return nullptr;
    }
    // The callbacks get the address of state.out. It stays valid because the state lives on the
    // heap and does not move when the muxer's pointer is handed on.
    state.io = avio_alloc_context(buffer, kIoBuffer, 1, &state.out, nullptr, WriteToFile, SeekInFile);
    if (state.io == nullptr) {
        av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    // A pipe or a terminal: the muxer writes straight on, never back.
    if (::lseek(state.out.fd, 0, SEEK_CUR) < 0) {
        state.io->seekable = 0;
    }
    state.format->pb = state.io;
    // The same recording gives the same bytes: no random identifiers.
    state.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    return muxer;
}

FfmpegMuxer::~FfmpegMuxer() = default;

bool FfmpegMuxer::PictureSizeKnown(uint32_t codecType, std::span<const uint8_t> keyFrame) {
    const AVCodecID id = CodecId(codecType);
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    if (id == AV_CODEC_ID_NONE || parameters == nullptr) {
        avcodec_parameters_free(&parameters);
        return true;  // the muxer says what it refuses
    }
    std::vector<uint8_t> extradata;
    // These codecs keep their picture size in parameter sets or a configuration header, which is
    // handed to the decoder as extradata; for JPEG and H.263 the frame alone has to do.
    if (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_MPEG4) {
        extradata = ExtractExtradata(id, keyFrame);
    }
    PictureSize(id, keyFrame, extradata, *parameters);
    const bool known = parameters->width > 0 && parameters->height > 0;
    avcodec_parameters_free(&parameters);
    return known;
}

// Success pushes exactly one entry to state.tracks, in step with the stream just created, so the
// index returned serves for both lists. After a failure the stream stays without an entry, and the
// muxer should be given up.
int FfmpegMuxer::AddTrack(const TrackSetup &setup, std::string &error) {
    State &state = *state_;
    const AVCodecID id = CodecId(setup.codecType);
    AVStream *stream = avformat_new_stream(state.format, nullptr);
    if (stream == nullptr || id == AV_CODEC_ID_NONE) {
        error = stream == nullptr ? "out of memory" : "no FFmpeg codec for it";
        return -1;
    }
    AVCodecParameters &parameters = *stream->codecpar;
    parameters.codec_id = id;
    if (setup.video) {
        parameters.codec_type = AVMEDIA_TYPE_VIDEO;
        std::vector<uint8_t> extradata;
        if (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_MPEG4) {
            extradata = ExtractExtradata(id, setup.firstKeyFrame);
        }
        PictureSize(id, setup.firstKeyFrame, extradata, parameters);
        // hev1 (parameter sets also in the frames) is what FFmpeg picks;
        // hvc1 is the tag players that refuse hev1 take.
        if (id == AV_CODEC_ID_HEVC && state.mp4Family) {
            parameters.codec_tag = MKTAG('h', 'v', 'c', '1');
        }
        if (!SetExtradata(parameters, extradata)) {
            error = "out of memory";
            return -1;
        }
        parameters.format = AV_PIX_FMT_YUV420P;
        // Tells the muxer that presentation times may differ from decode times by this many
        // frames.
        parameters.video_delay = setup.videoDelay;
        stream->time_base = AVRational{1, 1000};
    } else if (state.form->ConvertsToAac(setup.codecType, AudioChoice::automatic)) {
        std::unique_ptr<AacConversion> conversion =
            AacConversion::Open(setup.codecType, setup.sampleRate, setup.channels, error);
        if (!conversion) {
            return -1;
        }
        if (!conversion->CopyParameters(parameters)) {
            error = "out of memory";
            return -1;
        }
        // Two time bases are in play: the stream runs in the conversion's, while the track keeps
        // 1/sampleRate, the unit in which frames are handed over.
        stream->time_base = conversion->TimeBase();
        state.tracks.push_back({AVRational{1, static_cast<int>(setup.sampleRate)}, std::move(conversion)});
        return stream->index;
    } else {
        parameters.codec_type = AVMEDIA_TYPE_AUDIO;
        parameters.sample_rate = static_cast<int>(setup.sampleRate);
        // A channel count of 0 means it is not known, and the track is then set up as mono.
        av_channel_layout_default(&parameters.ch_layout, static_cast<int>(setup.channels == 0 ? 1 : setup.channels));
        switch (id) {
            case AV_CODEC_ID_PCM_MULAW:
            case AV_CODEC_ID_PCM_ALAW:
                // G.711 stores each sample in one byte, so 8000 Hz mono gives a bit rate of 8 *
                // 8000 * 1 = 64000 and a block of 1 byte.
                parameters.bits_per_coded_sample = 8;
                parameters.block_align = parameters.ch_layout.nb_channels;
                parameters.bit_rate = int64_t{8} * setup.sampleRate * parameters.ch_layout.nb_channels;
                break;
            case AV_CODEC_ID_ADPCM_G726:
                // Four bits a sample: 8000 Hz mono gives 32000 bit/s.
                parameters.bits_per_coded_sample = 4;
                parameters.block_align = 1;
                parameters.bit_rate = int64_t{4} * setup.sampleRate * parameters.ch_layout.nb_channels;
                break;
            // Frame sizes are counted in samples for each channel; 160 samples at AMR's 8000 Hz
            // are 20 ms.
            case AV_CODEC_ID_AAC: parameters.frame_size = 1024; break;
            case AV_CODEC_ID_AMR_NB: parameters.frame_size = 160; break;
            default: break;
        }
        // Without a configuration, nothing is set and the call succeeds.
        if (!SetExtradata(parameters, setup.aacConfig)) {
            error = "out of memory";
            return -1;
        }
        stream->time_base = AVRational{1, static_cast<int>(setup.sampleRate)};
    }
    // The time base is copied because avformat_write_header may replace the stream's own; Write
    // needs the one the caller's times are in.
    state.tracks.push_back({stream->time_base, nullptr});
    return stream->index;
}

// The creation time becomes metadata of the file, so it has to be set before the header is
// written. Seconds and milliseconds are split: 61500 ms gives second 61 and the suffix .500.
bool FfmpegMuxer::Start(int64_t creationMilliseconds, std::string &error) {
    State &state = *state_;
    const time_t seconds = static_cast<time_t>(creationMilliseconds / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char when[64];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(creationMilliseconds % 1000));
    av_dict_set(&state.format->metadata, "creation_time", when, 0);
    // Matroska's per-cluster CRC32s cost more than the rest of the export;
    // the container does not need them.
    AVDictionary *settings = nullptr;
    if (std::strcmp(state.format->oformat->name, "matroska") == 0) {
        av_dict_set(&settings, "write_crc32", "0", 0);
    }
    if (state.options.fragmented && state.mp4Family) {
        av_dict_set(&settings, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        // Fragments have no edit list: by default the muxer would shift every
        // track by the first packet's time and set each track's first sample
        // to 0, and an AAC track whose priming then ends before 0 (its audio
        // began before the video) fails an assertion in libavformat's mov
        // muxer, aborting the export. Shifting only times below 0 keeps
        // every track's samples in order.
        state.format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_MAKE_NON_NEGATIVE;
    }
    const int status = avformat_write_header(state.format, &settings);
    // avformat_write_header leaves the options it did not use in the dictionary, which still has
    // to be freed.
    av_dict_free(&settings);
    state.ThrowOnWriteError();
    if (status < 0) {
        error = ErrorText(status);
        return false;
    }
    // Flush and Finish look at this, since libavformat accepts neither a flush nor a trailer
    // before the header.
    state.started = true;
    return true;
}

bool FfmpegMuxer::Write(int track, std::span<const uint8_t> frame, int64_t pts, int64_t duration, bool key,
                        std::string &error) {
    return Write(track, frame, pts, pts, duration, key, error);
}

bool FfmpegMuxer::Write(int track, std::span<const uint8_t> frame, int64_t pts, int64_t dts, int64_t duration,
                        bool key, std::string &error) {
    State &state = *state_;
    State::Track &into = state.tracks[static_cast<size_t>(track)];
    // A converted track takes only the bytes and the pts; dts, duration and key are not used, as
    // the AAC packets bring their own.
    if (into.toAac) {
        const int status =
            into.toAac->Push(frame, pts, [&](AVPacket &packet) { state.WriteConverted(track, packet); });
        if (status == AVERROR(ENOMEM)) {
            throw std::bad_alloc();
        }
        if (status < 0) {
            error = "converting to AAC: " + ErrorText(status);
            return false;
        }
        // Counts the frame taken in, whether or not the conversion has given out a packet for it
        // yet.
        ++state.frames;
        return true;
    }
    AVPacket &packet = *state.packet;
    // One packet serves all frames, so whatever the last call left in it is cleared first.
    av_packet_unref(&packet);
    // The frame's own bytes: a muxer that keeps a packet makes its own copy.
    packet.data = const_cast<uint8_t *>(frame.data());
    packet.size = static_cast<int>(frame.size());
    packet.stream_index = track;
    packet.pts = pts;
    packet.dts = dts;
    packet.duration = duration;
    packet.flags = key ? AV_PKT_FLAG_KEY : 0;
    // Converts pts, dts and duration together. If the muxer had chosen 1/90000 for a video stream,
    // 40 ms would become 3600.
    av_packet_rescale_ts(&packet, into.timeBase, state.format->streams[track]->time_base);
    const int status = av_write_frame(state.format, &packet);
    // The bytes belong to the caller and may be gone after this call, so the shared packet must
    // not keep pointing at them.
    packet.data = nullptr;
    packet.size = 0;
    // Checked before the status, so that a failed output is thrown with its errno and not returned
    // as a frame the muxer refused.
    state.ThrowOnWriteError();
    if (status == AVERROR(ENOMEM)) {
        throw std::bad_alloc();
    }
    if (status < 0) {
        error = ErrorText(status);
        return false;
    }
    ++state.frames;
    return true;
}

bool FfmpegMuxer::Flush(std::string &error) {
    State &state = *state_;
    int status = 0;
    // A null packet asks the muxer to let go of what it holds. Only formats with AVFMT_ALLOW_FLUSH
    // take one; for others just the I/O buffer below is emptied.
    if (state.started && (state.format->oformat->flags & AVFMT_ALLOW_FLUSH) != 0) {
        status = av_write_frame(state.format, nullptr);
    }
    avio_flush(state.io);
    state.ThrowOnWriteError();
    // An error recorded in the I/O context counts even if the muxer's own call reported success.
    if (status >= 0 && state.io->error < 0) {
        status = state.io->error;
    }
    if (status < 0) {
        error = ErrorText(status);
        return false;
    }
    return true;
}

bool FfmpegMuxer::Finish(std::string &error) {
    State &state = *state_;
    // The encoders may still hold samples. They have to come out before the trailer, after which
    // the file takes no more packets.
    for (size_t i = 0; i < state.tracks.size(); ++i) {
        if (AacConversion *conversion = state.tracks[i].toAac.get()) {
            const int track = static_cast<int>(i);
            const int status = conversion->Finish([&](AVPacket &packet) { state.WriteConverted(track, packet); });
            if (status < 0) {
                error = "converting to AAC: " + ErrorText(status);
                return false;
            }
        }
    }
    // Tested before the trailer, so a file without frames is not completed. The count is of frames
    // handed over and accepted, not of packets written.
    if (state.frames == 0) {
        throw ExportFault(ExportFault::Kind::nothing, state.shown,
                          "nothing to write: no video or audio frame went into it");
    }
    int status = state.started ? av_write_trailer(state.format) : 0;
    avio_flush(state.io);
    state.ThrowOnWriteError();
    if (status >= 0 && state.io->error < 0) {
        status = state.io->error;
    }
    if (status < 0) {
        error = ErrorText(status);
        return false;
    }
    const int fd = state.out.fd;
    // The state gives up the descriptor before close is called, so its destructor does not close
    // it a second time, even when the error below is thrown.
    state.out.fd = -1;
    // Some file systems report a failed write only at close, so the result is treated like any
    // other write error.
    if (::close(fd) != 0) {
        state.out.error = errno;
        state.ThrowOnWriteError();
    }
    return true;
}

}  // namespace zorvel::exporter
