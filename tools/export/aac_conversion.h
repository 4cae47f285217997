// Turns G.711 (mu-law, A-law) and G.726 audio into AAC for forms that
// cannot hold it (.mp4, and G.726 in .mov): libavcodec's decoder, then
// libswresample to the planar float samples (and, for a rate AAC has no
// index for, the next rate it has) that libavcodec's own AAC encoder takes.
//
// Times stay the source's: frames that follow each other are one stream;
// a gap of up to a second is filled with silence, a longer one restarts the
// encoder at the new time, so the gap stays a gap in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
struct SwrContext;
struct AVAudioFifo;
}

namespace zorvel::exporter {

class AacConversion {
public:
    // The source's codec (CodecG711, CodecPcma or CodecG726), rate and
    // channels. Null with `error` when it cannot be converted.
    static std::unique_ptr<AacConversion> Open(uint32_t codecType, uint32_t sampleRate, uint32_t channels,
                                               std::string &error);
    ~AacConversion();

    // The AAC stream's parameters (with its AudioSpecificConfig and priming).
    bool CopyParameters(AVCodecParameters &parameters) const;
    // The time base of the packets it hands out: 1 / the AAC rate.
    AVRational TimeBase() const;
    uint32_t Rate() const { return outRate_; }

    // Receives each AAC packet as it is made, times in TimeBase().
    using Sink = std::function<void(AVPacket &)>;
    // One frame of source samples starting at `pts` (in source samples).
    // A negative FFmpeg status when the decoder or encoder fails.
    int Push(std::span<const uint8_t> frame, int64_t pts, const Sink &sink);
    // Encodes what is left and drains the encoder.
    int Finish(const Sink &sink);

private:
    AacConversion() = default;
    int OpenEncoder();
    int Encode(AVFrame *frame, const Sink &sink);
    int EncodeWhole(const Sink &sink, bool all);
    int Drain(const Sink &sink);
    int AddSilence(int64_t samples);

    AVCodecContext *decoder_ = nullptr;
    AVCodecContext *encoder_ = nullptr;
    SwrContext *resampler_ = nullptr;
    AVAudioFifo *fifo_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *decoded_ = nullptr;
    uint32_t inRate_ = 0, outRate_ = 0;
    int channels_ = 1;
    bool started_ = false;
    int64_t expected_ = 0;   // the source sample the next frame should start at
    int64_t fifoPts_ = 0;    // the AAC-rate time of the first sample waiting in the FIFO
    int64_t lastEnd_ = INT64_MIN;  // where the last packet handed out ends
};

}  // namespace zorvel::exporter
