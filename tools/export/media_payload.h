// What zorvel-export takes a packet's payload to be, and the checks that
// refuse payloads that are not what their codec code says.
//   video, one frame a packet: h264/h265 an Annex B byte stream or NAL units
//     behind 4-byte lengths (turned into Annex B); jpeg one JPEG image (from
//     its start marker to its end marker, zero bytes after it allowed);
//     mp4v and h263 their elementary stream, from a start code on.
//   audio, the N frames whose sizes the audio block gives, back to back from
//     the payload's first byte (bytes after the last one are padding): aac
//     raw frames or frames with an ADTS header; G711, PCMA and G726 samples
//     (G726 at 32 kbit/s, 4 bits a sample, 8000 Hz without a rate block); SAMR and GAMR AMR-NB frames in
//     their storage form (a table-of-contents byte, then the speech bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvel::exporter {

// Why a video payload is refused, or empty when it is taken.
std::string CheckVideoPayload(uint32_t codecType, std::span<const uint8_t> payload);

// One audio frame of a packet: where it starts in the payload, its bytes
// (an ADTS header left out) and how many samples it lasts.
struct AudioFrame {
    size_t offset = 0;
    size_t size = 0;
    uint32_t samples = 0;
};

// The AAC configuration an ADTS header gives (AudioSpecificConfig fields).
struct AacConfig {
    uint8_t objectType = 2;        // 2: AAC LC
    uint8_t sampleRateIndex = 0;
    uint8_t channelConfiguration = 0;
};

// The AudioSpecificConfig of the configuration (2 bytes).
std::vector<uint8_t> AudioSpecificConfig(const AacConfig &config);
// The configuration of raw frames at a sample rate and channel count, as
// AAC LC; null for a rate AAC has no index for.
std::optional<AacConfig> AacConfigFor(uint32_t sampleRate, uint32_t channels);
// The sample rate of an index of the AAC table, 0 for none.
uint32_t AacSampleRate(uint8_t index);

// Splits an audio payload into the frames of `sizes`. Returns why the
// payload is refused, or empty. For AAC, `adts` receives the configuration
// of the first frame with an ADTS header.
std::string SplitAudioPayload(uint32_t codecType, std::span<const uint8_t> payload,
                              std::span<const uint32_t> sizes, uint32_t channels, std::vector<AudioFrame> &frames,
                              std::optional<AacConfig> &adts);

}  // namespace zorvel::exporter
