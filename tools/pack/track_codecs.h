// Which packet code carries a track FFmpeg demuxes, and in what form its
// frames go into payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "packet_writer.h"

struct AVCodecParameters;

namespace zorvel::pack {

enum class PayloadForm {
    frame,       // video: one frame a packet, as the filter gives it
    adts,        // AAC: each frame behind an ADTS header (kept, or made from the track's configuration)
    audioFrame,  // AMR: each frame as demuxed (its table-of-contents byte first)
    samples,     // G.711, G.726: the sample bytes, cut into 20 ms frames
};

struct TrackCodec {
    const char *code = "";       // the packet's codec code
    bool audio = false;
    PayloadForm form = PayloadForm::frame;
    std::string filter;          // FFmpeg bitstream filter the frames go through, or empty
    bool rateBlock = false;      // audio: write the sample rate and channels
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    size_t frameBytes = 0;       // samples: bytes of a 20 ms frame
    uint64_t bytesPerSecond = 0; // samples
    // AAC: the configuration an ADTS header states.
    uint8_t aacObjectType = 2, aacRateIndex = 0, aacChannels = 0;
};

// The codec of a track, or nothing with `why` naming the codec no packet
// can carry ("track codec vp9").
std::optional<TrackCodec> CodecOfTrack(const AVCodecParameters &parameters, std::string &why);

// An AAC frame with its ADTS header: as it came when it has one, else with
// one made from the track's configuration.
zorvel::writer::Bytes WithAdtsHeader(const TrackCodec &codec, std::span<const uint8_t> frame);

}  // namespace zorvel::pack
