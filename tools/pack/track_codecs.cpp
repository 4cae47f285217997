/*
 * Works out from FFmpeg's parameters how a track is carried in packets, and puts ADTS headers on
 * AAC frames. CodecOfTrack settles the video codecs first; whatever is left is treated as audio,
 * given a default rate and channel count where the track has none, and then matched by codec.
 * WithAdtsHeader builds its header from the AAC fields that CodecOfTrack stored in the TrackCodec,
 * so it needs the one returned for the same track.
 */
#include "track_codecs.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace zorvel::pack {
namespace {

// A rate's position here is the index that ADTS and the AudioSpecificConfig use for it, 44100
// being 4, so the order must stay as it is.
constexpr uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};

std::string CodecName(AVCodecID id) {
    const char *name = avcodec_get_name(id);
    return name != nullptr ? name : "unknown";
}

bool HasAdtsHeader(std::span<const uint8_t> frame) {
    // The mask 0xF6 drops the MPEG version bit and the CRC flag, so F0, F1, F8 and F9 all pass as
    // the second byte.
    if (frame.size() < 7 || frame[0] != 0xFF || (frame[1] & 0xF6) != 0xF0) {
        return false;
    }
    // The 13-bit length counts the header too. Requiring it to equal the frame's size keeps raw
    // AAC that merely begins like a sync word from passing as framed.
    const size_t length = (size_t{frame[3] & 0x03u} << 11) | (size_t{frame[4]} << 3) | (frame[5] >> 5);
    return length == frame.size();
}

// The AAC configuration: from the AudioSpecificConfig, else from the rate
// and channels; false for one an ADTS header cannot state.
bool AacConfiguration(const AVCodecParameters &parameters, TrackCodec &codec, std::string &why) {
    const int channels = parameters.ch_layout.nb_channels;
    if (parameters.extradata_size >= 2) {
        const uint8_t *config = parameters.extradata;
        // Five bits of type, four of rate index, four of channels: 0x12 0x10 gives type 2, index 4
        // (44100 Hz) and 2 channels. The escape values, type 31 and index 15, fall to the range
        // checks below.
        codec.aacObjectType = config[0] >> 3;
        codec.aacRateIndex = static_cast<uint8_t>(((config[0] & 0x07) << 1) | (config[1] >> 7));
        codec.aacChannels = (config[1] >> 3) & 0x0F;
    } else {
        // FFmpeg numbers AAC profiles one below the object type; a negative, unknown profile is
        // taken as type 2, AAC-LC.
        codec.aacObjectType = static_cast<uint8_t>(parameters.profile >= 0 ? parameters.profile + 1 : 2);
        // 15 is outside the table and stays when no rate matches, which the check below then
        // refuses.
        codec.aacRateIndex = 15;
        for (uint8_t i = 0; i < std::size(kAacRates); ++i) {
            if (kAacRates[i] == static_cast<uint32_t>(parameters.sample_rate)) {
                codec.aacRateIndex = i;
            }
        }
        codec.aacChannels = static_cast<uint8_t>(channels);
    }
    if (codec.aacObjectType < 1 || codec.aacObjectType > 4) {
        why = "AAC of audio object type " + std::to_string(codec.aacObjectType) +
              " (an ADTS header states types 1 to 4 only)";
        return false;
    }
    if (codec.aacRateIndex > 12 || codec.aacChannels > 7) {
        why = "AAC at a sample rate or channel layout an ADTS header cannot state";
        return false;
    }
    return true;
}

// A 20 ms frame of samples must fit the audio block's 16-bit frame size.
std::optional<TrackCodec> FitsFrame(const TrackCodec &codec, const AVCodecParameters &parameters, std::string &why) {
    if (codec.frameBytes > 0xFFFF) {
        why = CodecName(parameters.codec_id) + " of " + std::to_string(codec.channels) + " channels at " +
              std::to_string(codec.sampleRate) + " Hz (a 20 ms frame of " + std::to_string(codec.frameBytes) +
              " bytes is above the 65535 an audio packet states)";
        return std::nullopt;
    }
    return codec;
}

}  // namespace

std::optional<TrackCodec> CodecOfTrack(const AVCodecParameters &parameters, std::string &why) {
    TrackCodec codec;
    const int channels = parameters.ch_layout.nb_channels > 0 ? parameters.ch_layout.nb_channels : 1;
    switch (parameters.codec_id) {
        case AV_CODEC_ID_H264: codec.code = "h264"; codec.filter = "h264_mp4toannexb"; return codec;
        case AV_CODEC_ID_HEVC: codec.code = "h265"; codec.filter = "hevc_mp4toannexb"; return codec;
        case AV_CODEC_ID_MJPEG: codec.code = "jpeg"; return codec;
        // The configuration (VOL header) in front of every key frame, as cameras send it.
        case AV_CODEC_ID_MPEG4: codec.code = "mp4v"; codec.filter = "dump_extra"; return codec;
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_H263P: codec.code = "h263"; return codec;
        default: break;
    }
    codec.audio = true;
    codec.sampleRate = parameters.sample_rate > 0 ? static_cast<uint32_t>(parameters.sample_rate) : 8000;
    codec.channels = static_cast<uint8_t>(channels);
    codec.rateBlock = codec.sampleRate != 8000 || channels != 1;
    // Tested on the int, since the cast above has already wrapped a count such as 300 to 44.
    if (channels > 255 || codec.sampleRate > 0xFFFFFF) {
        why = CodecName(parameters.codec_id) + " of " + std::to_string(channels) + " channels at " +
              std::to_string(codec.sampleRate) + " Hz";
        return std::nullopt;
    }
    switch (parameters.codec_id) {
        case AV_CODEC_ID_AAC:
            codec.code = "aac ";
            codec.form = PayloadForm::adts;
            codec.rateBlock = true;
            if (!AacConfiguration(parameters, codec, why)) {
                return std::nullopt;
            }
            return codec;
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_PCM_ALAW:
            codec.code = parameters.codec_id == AV_CODEC_ID_PCM_MULAW ? "G711" : "PCMA";
            codec.form = PayloadForm::samples;
            // 44100 Hz stereo gives 88200 bytes a second and frames of 1764. The frame size rounds
            // down, so at 11025 Hz mono its 220 bytes last slightly under 20 ms.
            codec.bytesPerSecond = uint64_t{codec.sampleRate} * codec.channels;
            // Whole samples of every channel, at least one (a rate below 50 Hz).
            codec.frameBytes = std::max<size_t>(codec.sampleRate / 50, 1) * codec.channels;
            return FitsFrame(codec, parameters, why);
        case AV_CODEC_ID_ADPCM_G726:
            // Readers take G.726 at 4 bits a sample (32 kbit/s at 8000 Hz).
            if (parameters.bits_per_coded_sample != 4 || codec.channels != 1) {
                why = "G.726 at " + std::to_string(parameters.bits_per_coded_sample) + " bits a sample and " +
                      std::to_string(channels) + " channels (packets carry 4 bits a sample, one channel)";
                return std::nullopt;
            }
            codec.code = "G726";
            codec.form = PayloadForm::samples;
            // Two samples share a byte: 8000 Hz gives 4000 bytes a second and 80 a frame. The
            // lower bounds of 1 keep very low rates from giving zero.
            codec.bytesPerSecond = std::max<uint64_t>(codec.sampleRate / 2, 1);
            codec.frameBytes = std::max<size_t>(codec.bytesPerSecond / 50, 1);
            return FitsFrame(codec, parameters, why);
        case AV_CODEC_ID_AMR_NB:
            codec.code = "SAMR";
            codec.form = PayloadForm::audioFrame;
            codec.rateBlock = false;  // AMR-NB is 8000 Hz, one channel
            return codec;
        default: break;
    }
    why = "codec " + CodecName(parameters.codec_id);
    return std::nullopt;
}

zorvel::writer::Bytes WithAdtsHeader(const TrackCodec &codec, std::span<const uint8_t> frame) {
    if (HasAdtsHeader(frame)) {
        return {frame.begin(), frame.end()};
    }
    const size_t length = frame.size() + 7;
    // For 200 bytes of type 2, index 4, 2 channels, the length is 207 and the bytes after 0xF1 are
    // 50 80 19 FF FC. The ones filling the last two bytes state a buffer fullness of 0x7FF, and
    // the final two zero bits a single AAC block.
    zorvel::writer::Bytes out{
        0xFF,
        0xF1,  // MPEG-4, layer 0, no CRC
        static_cast<uint8_t>(((codec.aacObjectType - 1) << 6) | (codec.aacRateIndex << 2) | (codec.aacChannels >> 2)),
        static_cast<uint8_t>(((codec.aacChannels & 3) << 6) | ((length >> 11) & 0x03)),
        static_cast<uint8_t>(length >> 3),
        static_cast<uint8_t>(((length & 7) << 5) | 0x1F),
        0xFC,
    };
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

}  // namespace zorvel::pack
