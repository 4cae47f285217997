/*
 * Turns G.711 and G.726 audio into AAC with FFmpeg. Open builds the whole chain; then each Push
 * decodes one frame, resamples it to planar float and adds it to a FIFO, from which EncodeWhole
 * cuts frames of the encoder's size for the sink. Finish comes once, after the last Push, and
 * flushes every stage. Two clocks run side by side: `expected_` counts samples at the input rate
 * and `fifoPts_` at the output rate.
 */
#include "aac_conversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <zorvel.h>

namespace zorvel::exporter {
namespace {

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

// Bits a second for each channel: 4 a sample up to 64 kbit/s (32 kbit/s at
// 8000 Hz), the bits speech at these rates needs and no more.
int64_t BitRate(uint32_t rate, int channels) { return std::min<int64_t>(64000, int64_t{4} * rate) * channels; }

const AVCodec *AacEncoder() { return avcodec_find_encoder_by_name("aac"); }

// The rate AAC is encoded at: the source's when AAC has it, else the next
// one above (the highest when none is).
uint32_t AacRate(uint32_t rate) {
    const AVCodec *codec = AacEncoder();
    uint32_t best = 0, highest = 0;
    for (const int *r = codec != nullptr ? codec->supported_samplerates : nullptr; r != nullptr && *r != 0; ++r) {
        const uint32_t candidate = static_cast<uint32_t>(*r);
        highest = std::max(highest, candidate);
        // The rates may be listed in any order. For 10000 Hz, 12000 may be taken first, and 11025
        // then replaces it as the nearer one.
        if (candidate >= rate && (best == 0 || candidate < best)) {
            best = candidate;
        }
    }
    return best != 0 ? best : highest;
}

}  // namespace

std::unique_ptr<AacConversion> AacConversion::Open(uint32_t codecType, uint32_t sampleRate, uint32_t channels,
                                                   std::string &error) {
    // Any other codec becomes AV_CODEC_ID_NONE, for which no decoder is found, so it ends in the
    // error below.
    const AVCodecID id = codecType == CodecG711   ? AV_CODEC_ID_PCM_MULAW
                         : codecType == CodecPcma ? AV_CODEC_ID_PCM_ALAW
                         : codecType == CodecG726 ? AV_CODEC_ID_ADPCM_G726
                                                  : AV_CODEC_ID_NONE;
    const AVCodec *decoder = avcodec_find_decoder(id);
    if (decoder == nullptr || AacEncoder() == nullptr) {
        error = "this FFmpeg has no decoder for it or no AAC encoder";
        return nullptr;
    }
    // Owned from here on, so the destructor frees what is already set up when a later step returns
    // or throws.
    std::unique_ptr<AacConversion> conversion(new AacConversion);
    AacConversion &c = *conversion;
    c.inRate_ = sampleRate;
    c.channels_ = channels == 0 ? 1 : static_cast<int>(channels);
    c.outRate_ = AacRate(sampleRate);
    c.decoder_ = avcodec_alloc_context3(decoder);
    // 4096 samples is only the starting size: av_audio_fifo_write enlarges the FIFO when it needs
    // to.
    c.fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, c.channels_, 4096);
    c.packet_ = av_packet_alloc();
    c.decoded_ = av_frame_alloc();
    if (c.decoder_ == nullptr || c.fifo_ == nullptr || c.packet_ == nullptr || c.decoded_ == nullptr) {
        throw std::bad_alloc();
    }
    c.decoder_->sample_rate = static_cast<int>(sampleRate);
    av_channel_layout_default(&c.decoder_->ch_layout, c.channels_);
    // The decoder takes the width of a code from this field as it opens, so it must be set before
    // then. At 8000 Hz, 4 bits a sample make 32000 bit/s.
    if (id == AV_CODEC_ID_ADPCM_G726) {
        c.decoder_->bits_per_coded_sample = 4;  // 32 kbit/s
    }
    int status = avcodec_open2(c.decoder_, decoder, nullptr);
    if (status < 0) {
        error = "its decoder refuses " + std::to_string(sampleRate) + " Hz and " + std::to_string(c.channels_) +
                " channels: " + ErrorText(status);
        return nullptr;
    }
    if ((status = c.OpenEncoder()) < 0) {
        error = "the AAC encoder refuses " + std::to_string(c.outRate_) + " Hz and " + std::to_string(c.channels_) +
                " channels: " + ErrorText(status);
        return nullptr;
    }
    // Must follow both opens: the decoder's sample format is settled when it opens, and the layout
    // is read from the encoder.
    status = swr_alloc_set_opts2(&c.resampler_, &c.encoder_->ch_layout, AV_SAMPLE_FMT_FLTP,
                                 static_cast<int>(c.outRate_), &c.decoder_->ch_layout, c.decoder_->sample_fmt,
                                 static_cast<int>(sampleRate), 0, nullptr);
    if (status < 0 || (status = swr_init(c.resampler_)) < 0) {
        error = "no resampler for it: " + ErrorText(status);
        return nullptr;
    }
    return conversion;
}

AacConversion::~AacConversion() {
    avcodec_free_context(&decoder_);
    avcodec_free_context(&encoder_);
    swr_free(&resampler_);
    if (fifo_ != nullptr) {
        av_audio_fifo_free(fifo_);
    }
    av_packet_free(&packet_);
    av_frame_free(&decoded_);
}

int AacConversion::OpenEncoder() {
    // Push calls this again after a long gap, since an encoder that has been flushed takes no more
    // frames. The old context goes first.
    avcodec_free_context(&encoder_);
    const AVCodec *codec = AacEncoder();
    encoder_ = avcodec_alloc_context3(codec);
    if (encoder_ == nullptr) {
        throw std::bad_alloc();
    }
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = static_cast<int>(outRate_);
    av_channel_layout_default(&encoder_->ch_layout, channels_);
    encoder_->bit_rate = BitRate(outRate_, channels_);
    // One tick is one output sample, so timestamps and sample counts add up without conversion.
    encoder_->time_base = AVRational{1, static_cast<int>(outRate_)};
    // The configuration goes into the container; the same samples give the
    // same bytes.
    encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    encoder_->thread_count = 1;
    // The fast coder: a third of the default's time, ample for a camera's
    // speech at these rates.
    AVDictionary *settings = nullptr;
    av_dict_set(&settings, "aac_coder", "fast", 0);
    const int status = avcodec_open2(encoder_, codec, &settings);
    // avcodec_open2 leaves the entries it did not use in the dictionary, which stays ours to free.
    av_dict_free(&settings);
    return status;
}

// Usable as soon as Open has succeeded: with the global header flag, the encoder produces its
// configuration while opening, before any packet.
bool AacConversion::CopyParameters(AVCodecParameters &parameters) const {
    return avcodec_parameters_from_context(&parameters, encoder_) >= 0;
}

AVRational AacConversion::TimeBase() const { return AVRational{1, static_cast<int>(outRate_)}; }

// Sends one frame and passes on every packet that is ready, which may be none or several. A null
// frame begins the flush. The codes for "needs more input" and "fully flushed" both end the loop
// normally and are returned as 0.
int AacConversion::Encode(AVFrame *frame, const Sink &sink) {
    int status = avcodec_send_frame(encoder_, frame);
    if (status < 0) {
        return status;
    }
    while ((status = avcodec_receive_packet(encoder_, packet_)) == 0) {
        // Kept for Push, which must not start a new stream before this point.
        lastEnd_ = packet_->pts + packet_->duration;
        // The packet is emptied right after the call, so the sink has to write or copy it before
        // returning.
        sink(*packet_);
        av_packet_unref(packet_);
    }
    return status == AVERROR(EAGAIN) || status == AVERROR_EOF ? 0 : status;
}

// Frames of the encoder's size from the FIFO; with `all` the rest too, as a
// shorter last frame.
int AacConversion::EncodeWhole(const Sink &sink, bool all) {
    const int size = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    // With 2500 samples waiting and a size of 1024, two frames go out and 452 samples stay for
    // later; with `all`, those 452 form a third frame.
    while (av_audio_fifo_size(fifo_) >= size || (all && av_audio_fifo_size(fifo_) > 0)) {
        std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
        if (!frame) {
            throw std::bad_alloc();
        }
        frame->nb_samples = std::min(size, av_audio_fifo_size(fifo_));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = static_cast<int>(outRate_);
        int status = av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
        if (status < 0 || (status = av_frame_get_buffer(frame.get(), 0)) < 0) {
            return status;
        }
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void **>(frame->data), frame->nb_samples) != frame->nb_samples) {
            return AVERROR_BUG;
        }
        // `fifoPts_` is the time of the oldest sample in the FIFO, so it moves on by exactly what
        // was taken out.
        frame->pts = fifoPts_;
        fifoPts_ += frame->nb_samples;
        if ((status = Encode(frame.get(), sink)) < 0) {
            return status;
        }
    }
    return 0;
}

// `samples` counts at the output rate, because the zeros go straight into the FIFO without passing
// the resampler. They are written in blocks: 5000 samples go as 4096 and then 904.
int AacConversion::AddSilence(int64_t samples) {
    std::vector<float> zeros(static_cast<size_t>(std::min<int64_t>(samples, 4096)), 0.0f);
    // All channels point at the same zeros, which are only read.
    std::vector<void *> planes(static_cast<size_t>(channels_), zeros.data());
    for (int64_t left = samples; left > 0;) {
        const int now = static_cast<int>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
        if (av_audio_fifo_write(fifo_, planes.data(), now) != now) {
            return AVERROR(ENOMEM);
        }
        left -= now;
    }
    return 0;
}

// Afterwards the encoder is finished: more audio needs OpenEncoder and a restarted resampler, as
// in Push.
int AacConversion::Drain(const Sink &sink) {
    // What the resampler still holds, then the last short frame, then the
    // encoder's delayed packets.
    const int held = swr_get_out_samples(resampler_, 0);
    if (held > 0) {
        std::vector<std::vector<float>> planes(static_cast<size_t>(channels_), std::vector<float>(static_cast<size_t>(held)));
        std::vector<uint8_t *> out;
        for (std::vector<float> &plane : planes) {
            out.push_back(reinterpret_cast<uint8_t *>(plane.data()));
        }
        // Null input makes the resampler give up its delayed samples. `held` is an upper bound, so
        // only the `got` samples returned are stored.
        const int got = swr_convert(resampler_, out.data(), held, nullptr, 0);
        if (got > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void **>(out.data()), got) != got) {
            return AVERROR(ENOMEM);
        }
    }
    const int status = EncodeWhole(sink, true);
    return status < 0 ? status : Encode(nullptr, sink);
}

// `pts` is the frame's start in input samples, compared with `expected_`, where the previous frame
// ended. At 8000 Hz with `expected_` at 160, a frame at 560 gets 400 samples of silence before it,
// one at 8160 still gets silence, and one at 8161 starts a new stream. A frame at or before
// `expected_` is appended as it is.
int AacConversion::Push(std::span<const uint8_t> frame, int64_t pts, const Sink &sink) {
    int status = 0;
    if (!started_) {
        started_ = true;
        expected_ = pts;
        fifoPts_ = av_rescale(pts, outRate_, inRate_);
    } else if (pts > expected_ && pts - expected_ > int64_t{inRate_}) {
        // A long gap: the stream so far ends, a new one starts at `pts`
        // (after the last packet's end, which the encoder's priming precedes).
        if ((status = Drain(sink)) < 0 || (status = OpenEncoder()) < 0) {
            return status;
        }
        swr_close(resampler_);
        if ((status = swr_init(resampler_)) < 0) {
            return status;
        }
        av_audio_fifo_reset(fifo_);
        expected_ = pts;
        // With `lastEnd_` at 20000 and a padding of 1024, the first frame starts no earlier than
        // 21024, so its first packet, 1024 earlier, does not overlap the old stream.
        fifoPts_ = std::max(av_rescale(pts, outRate_, inRate_), lastEnd_ + encoder_->initial_padding);
    } else if (pts > expected_) {
        // The gap is measured at the input rate but filled at the output rate: 400 samples at
        // 10000 Hz become 441 at 11025 Hz.
        if ((status = AddSilence(av_rescale(pts - expected_, outRate_, inRate_))) < 0) {
            return status;
        }
        expected_ = pts;
    }
    // Decoders may read a little past the end: a padded copy.
    std::vector<uint8_t> padded(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), frame.data(), frame.size());
    packet_->data = padded.data();
    packet_->size = static_cast<int>(frame.size());
    status = avcodec_send_packet(decoder_, packet_);
    // `packet_` only borrowed the local buffer. It is cleared at once, because Encode reuses it
    // for output and the buffer is gone when Push returns.
    packet_->data = nullptr;
    packet_->size = 0;
    if (status < 0) {
        return status;
    }
    while ((status = avcodec_receive_frame(decoder_, decoded_)) == 0) {
        // An upper bound that includes samples held from earlier calls. The planes get at least
        // one sample so that each has a real address.
        const int room = swr_get_out_samples(resampler_, decoded_->nb_samples);
        std::vector<std::vector<float>> planes(static_cast<size_t>(channels_),
                                               std::vector<float>(static_cast<size_t>(std::max(room, 1))));
        std::vector<uint8_t *> out;
        for (std::vector<float> &plane : planes) {
            out.push_back(reinterpret_cast<uint8_t *>(plane.data()));
        }
        const int got = swr_convert(resampler_, out.data(), room, const_cast<const uint8_t **>(decoded_->extended_data),
                                    decoded_->nb_samples);
        // Counts decoded samples, not the resampled `got`, because `pts` is in input samples.
        expected_ += decoded_->nb_samples;
        // Released before the checks below, so an early return leaves no frame data behind.
        av_frame_unref(decoded_);
        if (got < 0) {
            return got;
        }
        if (av_audio_fifo_write(fifo_, reinterpret_cast<void **>(out.data()), got) != got) {
            return AVERROR(ENOMEM);
        }
    }
    // Wanting the next packet is the normal way out of the loop; other codes are real errors.
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
        return status;
    }
    // A remainder shorter than one encoder frame stays in the FIFO for the next Push or for
    // Finish.
    return EncodeWhole(sink, false);
}

// If nothing was ever pushed, the encoder is not flushed and the sink is not called.
int AacConversion::Finish(const Sink &sink) { return started_ ? Drain(sink) : 0; }

}  // namespace zorvel::exporter
