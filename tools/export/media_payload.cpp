/*
 * Checks payloads against the form their codec code promises and cuts audio payloads into frames.
 * A check answers with a text: empty means taken, anything else is the reason for the refusal.
 * Video gets a look at its markers or first unit only, while SplitAudioPayload walks the sizes,
 * measures each frame in samples and picks up the AAC configuration from an ADTS header. Without
 * such a header, AacConfigFor can build the configuration from rate and channels, and
 * AudioSpecificConfig packs either one into bytes.
 */
#include "media_payload.h"

#include <zorvel.h>

#include "nal_units.h"

namespace zorvel::exporter {
namespace {

// The position in the table is the index that AAC headers carry, so the order must not change:
// 44100 is index 4. A 4-bit index of 13 to 15 has no entry.
constexpr uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};

// AMR-NB storage form: speech bytes after the table-of-contents byte, by
// frame type (0 to 7 the modes, 8 comfort noise, 15 no data).
constexpr int kAmrSpeechBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, -1, -1, -1, -1, -1, -1, 0};

std::string CheckJpeg(std::span<const uint8_t> payload) {
    if (payload.size() < 4 || payload[0] != 0xFF || payload[1] != 0xD8) {
        return "no JPEG start-of-image marker";
    }
    size_t end = payload.size();
    while (end > 2 && payload[end - 1] == 0) {
        --end;
    }
    // FF D8 followed by zeros is trimmed down to 2 bytes and refused here; FF D8 FF D9 is the
    // shortest payload that passes.
    if (end < 4 || payload[end - 2] != 0xFF || payload[end - 1] != 0xD9) {
        return "JPEG image without its end-of-image marker (cut short)";
    }
    return "";
}

// The ADTS header length of a frame that carries one, else 0.
size_t AdtsHeader(std::span<const uint8_t> frame) {
    // The mask leaves out the version bit (0x08) and the CRC bit (0x01), so a second byte of F0,
    // F1, F8 or F9 passes.
    if (frame.size() < 7 || frame[0] != 0xFF || (frame[1] & 0xF6) != 0xF0) {
        return 0;
    }
    // The 13-bit length is spread over three bytes as 2, 8 and 3 bits: 80 2E 60 gives 0 + 368 + 3
    // = 371.
    const size_t length = (size_t{frame[3] & 0x03u} << 11) | (size_t{frame[4]} << 3) | (frame[5] >> 5);
    const size_t header = (frame[1] & 0x01) ? 7 : 9;  // protection absent: no CRC
    // The length has to match the frame exactly, so a raw frame that happens to begin with the
    // same bits is not stripped.
    return length == frame.size() && length > header ? header : 0;
}

}  // namespace

std::string CheckVideoPayload(uint32_t codecType, std::span<const uint8_t> payload) {
    if (payload.empty()) {
        return "empty payload";
    }
    switch (codecType) {
        case CodecH264:
        case CodecH265: {
            // The form and the first unit's header; the units after it are
            // the decoder's business (a full walk would read every byte).
            const recording::NalForm form = recording::DetectNalForm(payload);
            // Stays false when a form was recognised but holds no unit, which is refused too. The
            // callback returns false to stop after the first unit.
            bool first = false;
            if (form != recording::NalForm::none) {
                (void)recording::ForEachNalUnit(payload, form, [&](std::span<const uint8_t>) {
                    first = true;
                    return false;
                });
            }
            return first ? "" : "neither an Annex B byte stream nor NAL units behind 4-byte lengths";
        }
        case CodecJpeg: return CheckJpeg(payload);
        case CodecMp4v:
            return payload.size() >= 4 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1
                       ? ""
                       : "no MPEG-4 start code at the first byte";
        case CodecH263:
            // The start code is 22 bits long, so the two low bits of the third byte are free: 80
            // to 83 pass.
            return payload.size() >= 4 && payload[0] == 0 && payload[1] == 0 && (payload[2] & 0xFC) == 0x80
                       ? ""
                       : "no H.263 picture start code at the first byte";
        default: return "";
    }
}

std::vector<uint8_t> AudioSpecificConfig(const AacConfig &config) {
    // Packs 5 bits of object type, 4 of rate index and 4 of channels, then 3 zero bits. Type 2,
    // index 3 and 2 channels give 11 90: the lowest index bit moves into the second byte.
    return {static_cast<uint8_t>((config.objectType << 3) | (config.sampleRateIndex >> 1)),
            static_cast<uint8_t>(((config.sampleRateIndex & 1) << 7) | (config.channelConfiguration << 3))};
}

std::optional<AacConfig> AacConfigFor(uint32_t sampleRate, uint32_t channels) {
    for (uint8_t i = 0; i < std::size(kAacRates); ++i) {
        if (kAacRates[i] == sampleRate && channels >= 1 && channels <= 7) {
            return AacConfig{2, i, static_cast<uint8_t>(channels)};
        }
    }
    return std::nullopt;
}

uint32_t AacSampleRate(uint8_t index) { return index < std::size(kAacRates) ? kAacRates[index] : 0; }

std::string SplitAudioPayload(uint32_t codecType, std::span<const uint8_t> payload,
                              std::span<const uint32_t> sizes, uint32_t channels, std::vector<AudioFrame> &frames,
                              std::optional<AacConfig> &adts) {
    frames.clear();
    // A channel count of 0 is taken as mono, which also keeps the divisions below from dividing by
    // zero.
    const uint32_t perSample = channels == 0 ? 1 : channels;
    size_t at = 0;
    for (uint32_t size : sizes) {
        if (size == 0) {
            return "an audio frame of 0 bytes";
        }
        // at never exceeds the payload size, so the subtraction cannot wrap. With 60 of 100 bytes
        // used, a size of 50 is refused because 40 are left. Frames found before a refusal stay in
        // the vector, so the returned text has to be looked at first.
        if (size > payload.size() - at) {
            return "frame sizes of " + std::to_string(at + size) + " bytes or more in a payload of " +
                   std::to_string(payload.size());
        }
        const std::span<const uint8_t> frame = payload.subspan(at, size);
        AudioFrame out{at, size, 0};
        switch (codecType) {
            case CodecAac: {
                if (const size_t header = AdtsHeader(frame)) {
                    if (!adts) {
                        // Header bytes 50 80 at positions 2 and 3 give type 2, index 4 and 2
                        // channels. The channel count straddles the two bytes.
                        adts = AacConfig{static_cast<uint8_t>((frame[2] >> 6) + 1),
                                         static_cast<uint8_t>((frame[2] >> 2) & 0x0F),
                                         static_cast<uint8_t>(((frame[2] & 1) << 2) | (frame[3] >> 6))};
                    }
                    out.offset += header;
                    out.size -= header;
                }
                out.samples = 1024;
                break;
            }
            case CodecG711:
            case CodecPcma: out.samples = size / perSample; break;
            // Two samples a byte: 160 bytes of mono last 320 samples.
            case CodecG726: out.samples = size * 2 / perSample; break;
            case CodecSamr:
            case CodecGamr: {
                // The first byte exists because size 0 was refused above. 3C gives type 7, so 31
                // speech bytes and a frame of 32.
                const int speech = kAmrSpeechBytes[(frame[0] >> 3) & 0x0F];
                if (speech < 0 || size != static_cast<uint32_t>(speech) + 1) {
                    return "an AMR frame of " + std::to_string(size) + " bytes whose table-of-contents byte says " +
                           (speech < 0 ? std::string("no frame type") : std::to_string(speech + 1));
                }
                out.samples = 160;
                break;
            }
            default: out.samples = size / perSample; break;
        }
        if (out.samples == 0) {
            // Fewer bytes than its channels (a damaged channel count): it
            // would take no time, and a file's times must go forward.
            return "an audio frame of " + std::to_string(size) + " bytes, less than one sample of its " +
                   std::to_string(perSample) + " channels";
        }
        frames.push_back(out);
        at += size;
    }
    return "";
}

}  // namespace zorvel::exporter
